#include "commands/kelt/catalog/catalog.h"

#include "commands/shared/kelt_caches.h"
#include "commands/shared/kelt_table_rows.h"
#include "config/resolution.h"

namespace vlx::kelt::catalog {

Result<std::vector<CatalogItemSummary>> list(const std::vector<std::string>& kinds, bool include_archived,
                                             const std::optional<std::string>& vellix_version,
                                             const CommandContext& context) {
    std::vector<CatalogItemSummary> items;
    std::optional<std::string> cursor;
    for (std::size_t page = 1;; ++page) {
        VLX_TRY_ASSIGN(CatalogListResponse response,
                       kelt_tools::list_catalog({vellix_version, context}, {kinds, include_archived, cursor}));
        std::move(response.items.begin(), response.items.end(), std::back_inserter(items));
        if (!response.has_more) break;
        if (!response.next_cursor)
            return CliError::api("Kelt catalog response indicated more pages without a nextCursor");
        if (page >= PAGE_LIMIT) return CliError::api("Kelt catalog listing exceeded 1000 pages");
        cursor = std::move(response.next_cursor);
    }
    if (auto workspace = resolve_workspace(context.environment, context.project_config)) {
        write_catalog_cache(context.environment, workspace->id, items, !kinds.empty());
    }
    return items;
}

Status print(StdoutLock& out, std::span<const CatalogItemSummary> items, OutputMode mode) {
    if (mode == OutputMode::Json) {
        return write_json(out, std::vector<CatalogItemSummary>(items.begin(), items.end()),
                          "Failed to serialize Kelt catalog list");
    }
    if (mode == OutputMode::Human && items.empty()) {
        return styled_stderr().write_all("No catalog items found.\n");
    }
    Rows rows;
    catalog_item_rows(items, rows);
    return print_table(out, {"KIND", "NAME", "PHYSICAL", "ROWS", "STATUS", "ID"}, rows, mode);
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
