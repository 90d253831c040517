#include "commands/kelt/tables/list.h"

#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

#include "commands/shared/kelt/caches.h"
#include "commands/shared/kelt/table_rows.h"

namespace vlx::kelt::tables {

Status run_list(const ListArgs& args, const PublicApiClient& client, const std::optional<std::string>& workspace) {
    VLX_TRY_ASSIGN(std::vector<TableSummary> tables, list(client));
    if (workspace) write_cache(*workspace, tables);
    OutputMode mode = args.output.mode();
    if (mode == OutputMode::Human && tables.empty()) {
        write_stderr("No Kelt tables found in this workspace.\n");
        return {};
    }
    StdoutLock out;
    return print_list(out, tables, mode);
}

Result<std::vector<TableSummary>> list(const PublicApiClient& client) {
    std::vector<TableSummary> tables;
    std::unordered_set<std::string> seen;
    std::optional<std::string> cursor;
    for (std::size_t requested = 0;; ++requested) {
        if (requested >= LIST_PAGE_LIMIT) {
            return CliError::api("Kelt table listing exceeded the " + std::to_string(LIST_PAGE_LIMIT) +
                                 "-page safety bound.");
        }
        VLX_TRY_ASSIGN(TableListResponse page, shared::kelt::list_tables(client, {cursor}));
        std::move(page.tables.begin(), page.tables.end(), std::back_inserter(tables));
        if (!page.has_more) break;
        if (!page.next_cursor || page.next_cursor->empty()) {
            return CliError::api("Kelt returned hasMore without a continuation cursor.");
        }
        if (!seen.insert(*page.next_cursor).second) return CliError::api("Kelt returned a repeated table-list cursor.");
        cursor = std::move(page.next_cursor);
    }
    return tables;
}

void write_cache(std::string_view workspace_id, std::span<const TableSummary> tables) {
    auto path = shared::kelt::tables_cache_path(workspace_id);
    if (!path) return;
    auto text = json::serialize(std::vector<TableSummary>(tables.begin(), tables.end()), json::Layout::Compact);
    if (!text) return;
    shared::kelt::write_cache_file(*path, *text);
}

Status print_list(StdoutLock& out, std::span<const TableSummary> tables, OutputMode mode) {
    if (mode == OutputMode::Json) {
        return write_json(out, std::vector<TableSummary>(tables.begin(), tables.end()),
                          "Failed to serialize Kelt tables");
    }
    shared::kelt::Rows rows;
    shared::kelt::table_summary_rows(tables, rows);
    return shared::kelt::print_table(out, shared::kelt::TABLE_SUMMARY_HEADERS, rows, mode);
}

}  // namespace vlx::kelt::tables
