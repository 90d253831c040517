/*
 * Fetches the workers and writes them as JSON, plain lines or a table. The table and the plain
 * form each hand a per-worker callback to a shared writer, which applies it to the raw list, so
 * the callbacks alone decide which fields appear and in what order.
 */
#include "commands/workers/list.h"

#include "commands/shared/printing/list_output.h"
#include "commands/workers/printing.h"
#include "output.h"
#include "util/text_table.h"

namespace vlx::workers {

namespace {

// The five cells must stay in the order of the five headings in write_list_table, since nothing
// else ties a value to its column.
std::vector<std::string> list_cells(const Worker& w) {
    return {w.worker_id, w.name, w.created_at, w.updated_at, std::string(text_or_dash(w.updated_by_name))};
}

// Serves both plain-line functions, so the string form and the streamed form keep the same fields.
void append_list_line(std::string& out, const Worker& w) {
    append_tab_line(out, {w.worker_id, w.name, w.created_at, w.updated_at, text_or_dash(w.updated_by_name)});
}

}  // namespace

Status write_list_table(const json::RawList<Worker>& workers) {
    TextTable table({"ID", "NAME", "CREATED", "UPDATED", "UPDATED BY"});
    return shared::printing::write_table_rows(table, workers, &list_cells);
}

std::string list_plain_lines(const std::vector<Worker>& workers) {
    std::string out;
    for (const Worker& w : workers) append_list_line(out, w);
    return out;
}

Status write_list_plain_lines(const json::RawList<Worker>& workers) {
    return shared::printing::write_plain_lines(workers, &append_list_line);
}

Status run_list(const ListArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    VLX_TRY_ASSIGN(ListWorkersResponse response, client.list_workers());
    OutputMode mode = args.output.mode();
    // JSON is handled before the empty check, so an empty list is still written as JSON and not
    // replaced by the notice.
    if (mode == OutputMode::Json) return print_json(response.workers, "Failed to serialize workers");
    if (response.workers.empty()) {
        print_empty_notice(mode, "No workers found in this workspace.");
        return {};
    }
    if (mode == OutputMode::Plain) return write_list_plain_lines(response.workers);
    return write_list_table(response.workers);
}

}  // namespace vlx::workers
