/*
 * Fetches one page of a run's attempts, hands their IDs to the completion cache and then prints
 * the page in the chosen output mode. JSON prints the response as a whole, while the plain and
 * human modes decode the attempts again and lay out their fields. Notes for people go to stderr,
 * so stdout carries only the data.
 */
#include "commands/apps/workflows/runs/attempts.h"

#include "commands/shared/completion/completion_cache.h"
#include "commands/shared/printing/list_output.h"
#include "output.h"
#include "util/text_table.h"

namespace vlx::apps::workflows::runs {

TextTable workflow_run_attempts_table() {
    // The two times are one cell: started-at is not padded, ended-at follows it.
    return TextTable({"ATTEMPT", "ATTEMPT RUN ID", "STATUS", "STARTED AT  ENDED AT"});
}

// The four cells must stay in the order of the table's headings. An attempt that has not ended
// shows "-", as in "<started at>  -".
std::vector<std::string> workflow_run_attempts_row(const WorkflowRunAttempt& attempt) {
    return {std::to_string(attempt.attempt_number), attempt.attempt_run_id, attempt.status,
            attempt.started_at + "  " + attempt.ended_at.value_or("-")};
}

std::string format_workflow_run_attempts_table(std::span<const WorkflowRunAttempt> attempts) {
    TextTable table = workflow_run_attempts_table();
    for (const WorkflowRunAttempt& attempt : attempts) table.add_row(workflow_run_attempts_row(attempt));
    return table.render();
}

Status run_attempts(const AttemptsArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(AppWorkerClient app, app_worker_client(args.worker_id, ctx));
    VLX_TRY_ASSIGN(ListWorkflowRunAttemptsResponse response,
                   app.client.list_workflow_run_attempts(app.worker_id, args.run_id, args.pagination.page_size,
                                                         args.pagination.cursor));
    // The attempts are decoded one at a time, for completion and again as each is printed.
    const json::RawList<WorkflowRunAttempt>& attempts = response.attempts;
    {
        // The block frees the IDs before printing starts. An attempt that cannot be decoded ends
        // the command here, in JSON mode too, before anything is printed.
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < attempts.size(); ++i) {
            VLX_TRY_ASSIGN(WorkflowRunAttempt attempt, attempts.at(i));
            ids.push_back(std::move(attempt.attempt_run_id));
        }
        shared::completion::record_attempt_run_ids(ctx.environment, app.worker_id, ids);
    }
    switch (args.output.mode()) {
        case OutputMode::Json: return print_json(response, "Failed to serialize workflow run attempts");
        case OutputMode::Plain: {
            // Lines are gathered first and written once, so a decoding error halfway leaves no
            // partial list on stdout.
            std::string out;
            for (std::size_t i = 0; i < attempts.size(); ++i) {
                VLX_TRY_ASSIGN(WorkflowRunAttempt attempt, attempts.at(i));
                // Five fields here against four table cells, since scripts get the two times
                // separately.
                append_plain_line(out, {std::to_string(attempt.attempt_number), attempt.attempt_run_id, attempt.status,
                                        attempt.started_at, attempt.ended_at.value_or("-")});
            }
            return write_stdout_exact(Exact::PlainLines, out);
        }
        case OutputMode::Human: break;
    }
    // An empty page is still a success, with nothing on stdout.
    if (attempts.empty()) {
        write_stderr("No attempts found for this run.\n");
    } else {
        VLX_TRY(
            shared::printing::write_table_rows(workflow_run_attempts_table(), attempts, &workflow_run_attempts_row));
    }
    // Only human output gets this far; the other two modes have returned above.
    if (response.next_cursor) {
        write_stderr("\nMore attempts are available. Use --cursor " + HumanText::one_line(*response.next_cursor) +
                     " to continue.\n");
    }
    return {};
}

}  // namespace vlx::apps::workflows::runs
