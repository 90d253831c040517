/*
 * Fetches the whole catalog before printing anything: run() turns the chosen kinds into wire
 * names, list() follows the cursors page by page and then updates the cache, and print() writes
 * the collected items in the chosen mode. An error on a page ends the command before the cache or
 * standard output is touched.
 */
#include "commands/kelt/catalog/catalog.h"

#include "commands/shared/kelt/caches.h"
#include "commands/shared/kelt/table_rows.h"
#include "config/resolution.h"

namespace vlx::kelt::catalog {

Result<json::RawList<CatalogItemSummary>> list(const std::vector<std::string>& kinds, bool include_archived,
                                               const std::optional<std::string>& vellix_version,
                                               const CommandContext& context) {
    json::RawList<CatalogItemSummary> items;
    std::optional<std::string> cursor;
    for (std::size_t page = 1;; ++page) {
        VLX_TRY_ASSIGN(CatalogListResponse response,
                       shared::kelt::list_catalog({vellix_version, context}, {kinds, include_archived, cursor}));
        // Only the items are moved out, because has_more and next_cursor are still read below.
        shared::kelt::join_page(items, std::move(response.items), page == 1, !response.has_more);
        if (!response.has_more) break;
        if (!response.next_cursor)
            return CliError::api("Kelt catalog response indicated more pages without a nextCursor");
        // Tested after has_more, so a listing that ends on page 1000 succeeds and page 1001 is not
        // requested.
        if (page >= PAGE_LIMIT) return CliError::api("Kelt catalog listing exceeded 1000 pages");
        cursor = std::move(response.next_cursor);
    }
    // Without a resolved workspace there is no id to file the cache under, so it is skipped and
    // the listing still succeeds.
    if (auto workspace = resolve_workspace(context.environment, context.project_config)) {
        shared::kelt::write_catalog_cache(context.environment, workspace->id, items, !kinds.empty());
    }
    return items;
}

Status print(StdoutLock& out, const json::RawList<CatalogItemSummary>& items, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, items, "Failed to serialize Kelt catalog list");
    if (mode == OutputMode::Human && items.empty()) {
        return styled_stderr().write_all("No catalog items found.\n");
    }
    return shared::kelt::print_table_rows(
        out, {"KIND", "NAME", "PHYSICAL", "ROWS", "STATUS", "ID"}, items.size(),
        [&items](std::size_t i) -> Result<shared::kelt::Row> {
            // Reading a single item can fail, and the error then becomes the result of its row.
            VLX_TRY_ASSIGN(CatalogItemSummary item, items.at(i));
            return shared::kelt::catalog_item_row(item);
        },
        mode);
}

Status run(const Args& command, const CommandContext& context) {
    const ListArgs& args = command.listing();
    std::vector<std::string> kinds;
    kinds.reserve(args.kinds.size());
    for (CatalogKind kind : args.kinds) kinds.emplace_back(wire_name(kind));
    VLX_TRY_ASSIGN(auto items, list(kinds, args.include_archived, args.vellix_version, context));
    OutputMode mode = args.output.mode();
    StdoutLock out;
    return print(out, items, mode);
}

}  // namespace vlx::kelt::catalog
