#include "commands/kelt/catalog/catalog.h"

#include "commands/kelt/caches.h"
#include "commands/kelt/table_rows.h"
#include "commands/shared/ids.h"
#include "config/paths.h"
#include "config/resolution.h"
#include "util/file_read.h"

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
        write_cache(context.environment, workspace->id, items, !kinds.empty());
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

std::vector<CachedCatalogItem> to_cached_items(std::span<const CatalogItemSummary> items) {
    std::vector<CachedCatalogItem> out;
    out.reserve(items.size());
    for (const auto& item : items) out.push_back({item.id, item.name, item.title, item.kind});
    return out;
}

std::optional<std::filesystem::path> cache_path(Environment environment, std::string_view workspace_id) {
    auto workspace = ids::canonical_uuid(workspace_id);
    if (!workspace) return std::nullopt;
    auto dir = cache_dir();
    if (!dir || dir->empty()) return std::nullopt;
    return *dir / "kelt" / ("catalog-" + std::string(environment.as_str()) + "-" + *workspace + ".json");
}

std::vector<CachedCatalogItem> read_cache(Environment environment, std::string_view workspace_id) {
    auto path = cache_path(environment, workspace_id);
    if (!path) return {};
    auto text = read_file_or_nothing(*path);
    if (!text) return {};
    auto entries = json::deserialize<std::vector<CachedCatalogItem>>(*text);
    if (!entries) return {};
    return std::move(entries).value();
}

void write_cache(Environment environment, std::string_view workspace_id, std::span<const CatalogItemSummary> items,
                 bool restricted) {
    auto path = cache_path(environment, workspace_id);
    if (!path) return;
    std::vector<CachedCatalogItem> fresh = to_cached_items(items);
    std::vector<CachedCatalogItem> entries;
    if (restricted) {
        entries = read_cache(environment, workspace_id);
        for (CachedCatalogItem& item : fresh) {
            auto same = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.id == item.id; });
            if (same != entries.end()) {
                *same = std::move(item);
            } else {
                entries.push_back(std::move(item));
            }
        }
    } else {
        entries = std::move(fresh);
    }
    auto text = json::serialize(entries, json::Layout::Compact);
    if (!text) return;
    write_cache_file(*path, *text);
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
