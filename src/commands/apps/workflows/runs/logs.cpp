/*
 * Prints a workflow run's log text: one attempt once or, when following, the latest attempt's text
 * as it grows until the run ends. run_logs makes the client and picks the path; follow_logs polls
 * the service and passes each whole answer through render_new_logs, which uses a LogFollowState to
 * cut it down to the part not yet printed. Log text goes to stdout and progress notices to stderr,
 * so piped output holds no notices.
 */
#include "commands/apps/workflows/runs/logs.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <thread>

#include "commands/apps/workflows/runs/list.h"
#include "commands/shared/completion/completion_cache.h"
#include "output.h"
#include "util/utf8.h"

namespace vlx::apps::workflows::runs {

namespace {

std::string attempt_header(const GetWorkflowRunLogsResponse& answer) {
    return "== Attempt " + std::to_string(answer.attempt_number) + " (" + answer.attempt_run_id + ") ==\n";
}

bool is_final_status(std::string_view status) {
    return status == "success" || status == "error" || status == "cancelled";
}

void notice(const HumanText& text) { write_stderr(text + "\n"); }

Status follow_logs(const LogsArgs& args, AppWorkerClient& app) {
    bool human = args.output.mode() == OutputMode::Human;
    LogFollowState state;
    state.header = human;
    const std::chrono::milliseconds first = workflow_poll_start();
    // Quiet polls double the pause up to this limit, so the steps are 1, 2, 4, 8, 10, 10 times the
    // first one. New text puts the pause back to the first step.
    const std::chrono::milliseconds longest = first * 10;
    std::chrono::milliseconds interval = first;
    bool waiting_shown = false;
    for (;;) {
        VLX_TRY_ASSIGN(GetWorkflowRunLogsResponse logs,
                       app.client.get_workflow_run_logs(app.worker_id, args.run_id, std::nullopt));
        std::string text = render_new_logs(state, logs);
        if (!text.empty()) {
            // People see the text with tabs and line feeds; scripts get the bytes as logged.
            VLX_TRY(human ? write_stdout(text) : write_stdout_exact(Exact::Document, text));
            interval = first;
        }
        if (logs.log_object_status != "streaming") {
            VLX_TRY_ASSIGN(GetWorkflowRunResponse answer,
                           app.client.get_workflow_run(app.worker_id, args.run_id, std::nullopt));
            const WorkflowRun& run = answer.run;
            // A mismatch means the run has moved on to another attempt than the one just printed.
            // The loop then goes on even if the status is final, so that the next poll can pick up
            // that attempt's text.
            if (run.latest_attempt_run_id == logs.attempt_run_id) {
                if (is_final_status(run.status)) {
                    notice("Run " + HumanText::one_line(run.run_id) + " finished with status " +
                           HumanText::one_line(run.status) + ".");
                    return {};
                }
                if (run.status == "waiting" && !waiting_shown) {
                    notice("Run " + HumanText::one_line(run.run_id) +
                           " is waiting for input, an event, or a timer; still following.");
                    waiting_shown = true;
                }
            }
        }
        std::this_thread::sleep_for(interval);
        interval = std::min(interval * 2, longest);
    }
}

}  // namespace

std::string render_new_logs(LogFollowState& state, const GetWorkflowRunLogsResponse& answer) {
    const std::string& text = answer.logs;
    std::string out;
    if (!state.attempt || *state.attempt != answer.attempt_run_id) {
        if (state.header) {
            if (state.needs_newline) out += '\n';
            out += attempt_header(answer);
        }
        state.attempt = answer.attempt_run_id;
        out += text;
    } else {
        // With 5 bytes printed and a text of 11, bytes 5 to 10 are appended. An offset equal to
        // the size is still in range: append then adds nothing and the poll yields no text.
        std::size_t offset = state.printed;
        bool continuation = offset < text.size() && utf8_is_continuation(text[offset]);
        if (offset > text.size() || continuation) {
            out += text;  // replaced or shortened: the whole text again
        } else {
            out.append(text, offset, std::string::npos);
        }
    }
    state.printed = text.size();
    // An empty poll keeps the old value, because the last byte printed is still the same one and a
    // later attempt's header depends on it.
    if (!out.empty()) state.needs_newline = out.back() != '\n';
    return out;
}

Status run_logs(const LogsArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(AppWorkerClient app, app_worker_client(args.worker_id, ctx));
    if (args.follow) return follow_logs(args, app);
    VLX_TRY_ASSIGN(GetWorkflowRunLogsResponse logs,
                   app.client.get_workflow_run_logs(app.worker_id, args.run_id, args.attempt));
    // Checked before the cache and the output are touched, so a failed check records no ID and
    // prints no log.
    VLX_TRY(check_returned_attempt(args.attempt, logs.attempt_run_id));
    shared::completion::add_ids(shared::completion::Kind::WorkflowAttemptRunIds, ctx.environment, app.worker_id,
                                logs.attempt_run_id);
    switch (args.output.mode()) {
        case OutputMode::Json: return print_json(logs, "Failed to serialize workflow run logs");
        case OutputMode::Plain: return write_stdout_exact(Exact::Document, logs.logs);
        case OutputMode::Human: break;
    }
    return write_stdout(attempt_header(logs) + logs.logs);
}

}  // namespace vlx::apps::workflows::runs
