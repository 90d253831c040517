/*
 * Fetches one page of a worker's runs and prints it as JSON, plain lines or a table. run_list
 * resolves the worker, gets the client, sends the request and then picks a writer by output mode.
 * Both writers decode runs by index from the raw list, so a run that cannot be decoded surfaces as
 * an error while its row is made. The table's colouring depends on a row being made before its
 * finished line is written.
 */
#include "commands/workers/runs/list.h"

#include "commands/shared/printing/list_output.h"
#include "commands/shared/workers/project_worker.h"
#include "commands/workers/printing.h"
#include "output.h"
#include "util/display_text.h"
#include "util/text_table.h"

namespace vlx::workers::runs {

namespace {

// A run without an exit code shows "-", which keeps it apart from one that ended with 0.
std::string exit_code_text(const Run& run) { return run.exit_code ? std::to_string(*run.exit_code) : "-"; }

// A missing exit code does not count as a failure, so such a run is not coloured.
bool failed(const Run& run) { return run.exit_code && *run.exit_code != 0; }

}  // namespace

Status run_list(const ListArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(std::string worker_id, shared::workers::resolve_worker_id(args.worker_id, ctx.project_config,
                                                                             shared::workers::WORKERS_ID_HINTS));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    VLX_TRY_ASSIGN(ListRunsResponse response,
                   client.list_runs(worker_id, args.pagination.page_size, args.pagination.cursor));
    OutputMode mode = args.output.mode();
    // JSON returns before the empty check, so an empty page still gives a JSON document instead of
    // the notice.
    if (mode == OutputMode::Json) return print_json(response, "Failed to serialize runs");
    if (response.runs.empty()) {
        print_empty_notice(mode, "No runs found for this worker.");
        return {};
    }
    if (mode == OutputMode::Plain) {
        VLX_TRY(write_runs_plain(response.runs));
    } else {
        VLX_TRY(write_runs_table(response.runs));
    }
    if (response.next_cursor) {
        // Goes to standard error, so standard output carries nothing but the rows.
        std::string hint =
            "\nMore runs available. Use --cursor " + safe_display_text(*response.next_cursor) + " to continue.\n";
        write_stderr(hint);
    }
    return {};
}

Status write_runs_table(const json::RawList<Run>& runs) {
    TextTable table({"RUN ID", "NAME", "ACTOR", "EXIT CODE", "STARTED AT", "ENDED AT"});
    // Whether each run failed, learnt when its row is made; line 0 is the header, line i + 1
    // belongs to run i. Cells hold no line feeds.
    std::vector<bool> failed_runs(runs.size(), false);
    auto row = [&](std::size_t i) -> Result<std::vector<std::string>> {
        VLX_TRY_ASSIGN(Run run, runs.at(i));
        failed_runs[i] = failed(run);
        return std::vector<std::string>{run.run_id,          run.name,       std::string(text_or_dash(run.actor_name)),
                                        exit_code_text(run), run.started_at, run.ended_at.value_or("-")};
    };
    ColorStream stream = ColorStream::open(StdStream::Out);
    std::string partial;  // the start of a line whose end has not come yet
    std::size_t line = 0;
    VLX_TRY(table.write_rows_to(runs.size(), row, [&](std::string_view piece) -> Status {
        HumanText out;
        while (!piece.empty()) {
            // Pieces may break anywhere in a line: "ab" followed by "c\nd" completes the line
            // "abc" and leaves "d" in partial for the next piece.
            std::size_t end = piece.find('\n');
            if (end == std::string_view::npos) {
                partial += piece;
                break;
            }
            partial += piece.substr(0, end);
            out += line > 0 && failed_runs[line - 1] ? styled(Style::Red, partial) : HumanText(partial);
            out += "\n";
            partial.clear();
            ++line;
            piece.remove_prefix(end + 1);
        }
        return out.empty() ? Status{} : stream.write_all(out);
    }));
    return {};
}

Status write_runs_plain(const json::RawList<Run>& runs) {
    return shared::printing::write_plain_lines(runs.size(), [&](std::string& out, std::size_t i) -> Status {
        VLX_TRY_ASSIGN(Run run, runs.at(i));
        append_tab_line(out, {run.run_id, run.name, text_or_dash(run.actor_name), exit_code_text(run), run.started_at,
                              run.ended_at ? std::string_view(*run.ended_at) : std::string_view("-")});
        return {};
    });
}

}  // namespace vlx::workers::runs
