/*
 * Collects the workspace's tables page by page, refreshes the completion cache, then prints them.
 * The list is complete before the cache or the output is touched, so a failed listing leaves both
 * alone. Tables stay as raw text and are decoded row by row in print_list.
 */
#include "commands/kelt/tables/list.h"

#include <string>
#include <unordered_set>

#include "commands/shared/kelt/caches.h"
#include "commands/shared/kelt/table_rows.h"

namespace vlx::kelt::tables {

Status run_list(const ListArgs& args, const PublicApiClient& client, const std::optional<std::string>& workspace) {
    VLX_TRY_ASSIGN(json::RawList<TableSummary> tables, list(client));
    // Comes before the empty check, so an empty listing is handed to the cache too.
    if (workspace) write_cache(*workspace, tables);
    OutputMode mode = args.output.mode();
    // Only Human mode gets this notice, on standard error; Json and Plain go on to print an empty
    // list.
    if (mode == OutputMode::Human && tables.empty()) {
        write_stderr("No Kelt tables found in this workspace.\n");
        return {};
    }
    StdoutLock out;
    return print_list(out, tables, mode);
}

Result<json::RawList<TableSummary>> list(const PublicApiClient& client) {
    json::RawList<TableSummary> tables;
    std::unordered_set<std::string> seen;
    std::optional<std::string> cursor;
    for (std::size_t requested = 0;; ++requested) {
        // Tested before each request: counts 0 to 999 may fetch, so a listing of exactly 1000
        // pages succeeds and one that needs page 1001 fails.
        if (requested >= LIST_PAGE_LIMIT) {
            return CliError::api("Kelt table listing exceeded the " + std::to_string(LIST_PAGE_LIMIT) +
                                 "-page safety bound.");
        }
        VLX_TRY_ASSIGN(TableListResponse page, shared::kelt::list_tables(client, {cursor}));
        // The two flags mark the first and the last page; a single-page listing sets both.
        shared::kelt::join_page(tables, std::move(page.tables), requested == 0, !page.has_more);
        if (!page.has_more) break;
        // An absent cursor is what the first request sends, so going on without one would ask for
        // the start again.
        if (!page.next_cursor || page.next_cursor->empty()) {
            return CliError::api("Kelt returned hasMore without a continuation cursor.");
        }
        // Cursors A, B, A stop at the third page instead of looping. The insert copies the cursor,
        // so it must precede the move below.
        if (!seen.insert(*page.next_cursor).second) return CliError::api("Kelt returned a repeated table-list cursor.");
        cursor = std::move(page.next_cursor);
    }
    return tables;
}

void write_cache(std::string_view workspace_id, const json::RawList<TableSummary>& tables) {
    auto path = shared::kelt::tables_cache_path(workspace_id);
    if (!path) return;
    // The list's text is the compact JSON of its tables.
    shared::kelt::write_cache_file(*path, tables.compact());
}

Status print_list(StdoutLock& out, const json::RawList<TableSummary>& tables, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, tables, "Failed to serialize Kelt tables");
    return shared::kelt::print_table_rows(
        out, shared::kelt::TABLE_SUMMARY_HEADERS, tables.size(),
        [&tables](std::size_t i) -> Result<shared::kelt::Row> {
            // A table that cannot be decoded returns its error through the row callback.
            VLX_TRY_ASSIGN(TableSummary table, tables.at(i));
            return shared::kelt::table_summary_row(table);
        },
        mode);
}

}  // namespace vlx::kelt::tables
