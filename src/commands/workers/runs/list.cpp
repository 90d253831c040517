#include "commands/workers/runs/list.h"

#include "commands/shared/workers/project_worker.h"
#include "commands/workers/printing.h"
#include "output.h"
#include "util/display_text.h"
#include "util/text_table.h"

namespace vlx::workers::runs {

namespace {

std::string exit_code_text(const Run& run) { return run.exit_code ? std::to_string(*run.exit_code) : "-"; }

bool failed(const Run& run) { return run.exit_code && *run.exit_code != 0; }

}  // namespace

Status run_list(const ListArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(std::string worker_id, shared::workers::resolve_worker_id(args.worker_id, ctx.project_config,
                                                                             shared::workers::WORKERS_ID_HINTS));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    VLX_TRY_ASSIGN(ListRunsResponse response,
                   client.list_runs(worker_id, args.pagination.page_size, args.pagination.cursor));
    OutputMode mode = args.output.mode();
    if (mode == OutputMode::Json) return print_json(response, "Failed to serialize runs");
    if (response.runs.empty()) {
        print_empty_notice(mode, "No runs found for this worker.");
        return {};
    }
    if (mode == OutputMode::Plain) {
        VLX_TRY(write_stdout_exact(ExactBytes::plain_lines(plain_lines(response.runs))));
    } else {
        VLX_TRY(ColorStream::open(StdStream::Out).write_all(table(response.runs)));
    }
    if (response.next_cursor) {
        std::string hint =
            "\nMore runs available. Use --cursor " + safe_display_text(*response.next_cursor) + " to continue.\n";
        write_stderr(hint);
    }
    return {};
}

HumanText table(const std::vector<Run>& runs) {
    TextTable table({"RUN ID", "NAME", "ACTOR", "EXIT CODE", "STARTED AT", "ENDED AT"});
    for (const Run& run : runs) {
        table.add_row({run.run_id, run.name, std::string(text_or_dash(run.actor_name)), exit_code_text(run),
                       run.started_at, run.ended_at.value_or("-")});
    }
    std::string rendered = table.render();
    // Line 0 is the header; line i + 1 belongs to runs[i]. Cells hold no line feeds.
    HumanText out;
    std::size_t start = 0;
    for (std::size_t line = 0; start < rendered.size(); ++line) {
        std::size_t end = rendered.find('\n', start);
        std::string_view text(rendered.data() + start, end - start);
        out += line > 0 && failed(runs[line - 1]) ? styled(Style::Red, text) : HumanText(text);
        out += "\n";
        start = end + 1;
    }
    return out;
}

std::string plain_lines(const std::vector<Run>& runs) {
    std::string out;
    for (const Run& run : runs) {
        append_tab_line(out, {run.run_id, run.name, text_or_dash(run.actor_name), exit_code_text(run), run.started_at,
                              run.ended_at ? std::string_view(*run.ended_at) : std::string_view("-")});
    }
    return out;
}

}  // namespace vlx::workers::runs
