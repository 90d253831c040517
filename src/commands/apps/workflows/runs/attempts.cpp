#include "commands/apps/workflows/runs/attempts.h"

#include "commands/shared/completion/completion_cache.h"
#include "output.h"
#include "util/text_table.h"

namespace vlx::apps::workflows::runs {

std::string format_workflow_run_attempts_table(std::span<const WorkflowRunAttempt> attempts) {
    // The two times are one cell: started-at is not padded, ended-at follows it.
    TextTable table({"ATTEMPT", "ATTEMPT RUN ID", "STATUS", "STARTED AT  ENDED AT"});
    for (const WorkflowRunAttempt& attempt : attempts) {
        table.add_row({std::to_string(attempt.attempt_number), attempt.attempt_run_id, attempt.status,
                       attempt.started_at + "  " + attempt.ended_at.value_or("-")});
    }
    return table.render();
}

Status run_attempts(const AttemptsArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(AppWorkerClient app, app_worker_client(args.worker_id, ctx));
    VLX_TRY_ASSIGN(ListWorkflowRunAttemptsResponse response,
                   app.client.list_workflow_run_attempts(app.worker_id, args.run_id, args.pagination.page_size,
                                                         args.pagination.cursor));
    shared::completion::record_attempt_run_ids(ctx.environment, app.worker_id, response.attempts);
    switch (args.output.mode()) {
        case OutputMode::Json: return print_json(response, "Failed to serialize workflow run attempts");
        case OutputMode::Plain: {
            std::string out;
            for (const WorkflowRunAttempt& attempt : response.attempts) {
                append_plain_line(out, {std::to_string(attempt.attempt_number), attempt.attempt_run_id, attempt.status,
                                        attempt.started_at, attempt.ended_at.value_or("-")});
            }
            return write_stdout_exact(out);  // exact: --plain
        }
        case OutputMode::Human: break;
    }
    if (response.attempts.empty()) {
        write_stderr("No attempts found for this run.\n");
    } else {
        VLX_TRY(write_stdout(format_workflow_run_attempts_table(response.attempts)));
    }
    if (response.next_cursor) {
        write_stderr("\nMore attempts are available. Use --cursor " + HumanText::one_line(*response.next_cursor) +
                     " to continue.\n");
    }
    return {};
}

}  // namespace vlx::apps::workflows::runs
