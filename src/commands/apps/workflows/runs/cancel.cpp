/*
 * Cancels one run in a fixed order: find the worker, get consent, send the request, report the
 * outcome. A run that had already finished counts as success, and only the wording and the kind of
 * message tell it apart.
 */
#include "commands/apps/workflows/runs/cancel.h"

#include "commands/shared/confirm/confirm.h"
#include "output.h"
#include "status.h"
#include "util/display_text.h"
#include "util/text_table.h"

namespace vlx::apps::workflows::runs {

// A run that finished earlier as "failed" gives "Workflow run <ID> already finished with status
// failed"; "cancelled" has its own sentence. The ID and status go through safe_display_text
// because they come from the server.
std::string cancel_result_message(const CancelWorkflowRunResponse& response) {
    std::string run_id = safe_display_text(response.run.run_id);
    if (!response.already_finished) return "Cancelled workflow run " + run_id;
    if (response.run.status == "cancelled") return "Workflow run " + run_id + " was already cancelled";
    return "Workflow run " + run_id + " already finished with status " + safe_display_text(response.run.status);
}

Result<bool> confirm_cancel_workflow_run(std::string_view run_id) {
    return shared::confirm::confirm_or_require_yes(
        false, "Cancel workflow run " + std::string(run_id) + "?",
        CliError::other("Cancelling workflow run " + std::string(run_id) + " requires confirmation.",
                        "Use --yes to cancel without confirmation in a non-interactive environment."));
}

Status run_cancel(const CancelArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(AppWorkerClient app, app_worker_client(args.worker_id, ctx));
    if (!args.yes) {
        VLX_TRY_ASSIGN(bool confirmed, confirm_cancel_workflow_run(args.run_id));
        // Declining is no error: the command ends successfully and no request is sent.
        if (!confirmed) return {};
    }
    VLX_TRY_ASSIGN(CancelWorkflowRunResponse response,
                   app.client.cancel_workflow_run(app.worker_id, args.run_id, std::nullopt));
    switch (args.output.mode()) {
        case OutputMode::Json: return print_json(response, "Failed to serialize cancelled workflow run");
        // The line holds the ID and the status the server returned; it does not tell a fresh
        // cancellation from an earlier end.
        case OutputMode::Plain: {
            std::string out;
            append_plain_line(out, {response.run.run_id, response.run.status});
            return write_stdout_exact(Exact::PlainLines, out);
        }
        case OutputMode::Human: break;
    }
    if (response.already_finished) {
        print_warning(cancel_result_message(response));
    } else {
        print_success(cancel_result_message(response));
    }
    return {};
}

}  // namespace vlx::apps::workflows::runs
