#include "commands/workers/list.h"

#include "commands/workers/printing.h"
#include "output.h"
#include "util/text_table.h"

namespace vlx::workers {

std::string list_table(const std::vector<Worker>& workers) {
    TextTable table({"ID", "NAME", "CREATED", "UPDATED", "UPDATED BY"});
    for (const Worker& w : workers) {
        table.add_row({w.worker_id, w.name, w.created_at, w.updated_at, std::string(text_or_dash(w.updated_by_name))});
    }
    return table.render();
}

std::string list_plain_lines(const std::vector<Worker>& workers) {
    std::string out;
    for (const Worker& w : workers) {
        append_tab_line(out, {w.worker_id, w.name, w.created_at, w.updated_at, text_or_dash(w.updated_by_name)});
    }
    return out;
}

Status run_list(const ListArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    VLX_TRY_ASSIGN(ListWorkersResponse response, client.list_workers());
    OutputMode mode = args.output.mode();
    if (mode == OutputMode::Json) return print_json(response.workers, "Failed to serialize workers");
    if (response.workers.empty()) {
        print_empty_notice(mode, "No workers found in this workspace.");
        return {};
    }
    if (mode == OutputMode::Plain) return write_stdout_exact(list_plain_lines(response.workers));
    return write_stdout(list_table(response.workers));
}

}  // namespace vlx::workers
