#include "commands/apps/workflows/runs/runs.h"

#include <variant>

#include "commands/apps/workflows/common.h"
#include "commands/apps/workflows/runs/attempts.h"
#include "commands/apps/workflows/runs/cancel.h"
#include "commands/apps/workflows/runs/list.h"
#include "commands/apps/workflows/runs/logs.h"
#include "util/overloaded.h"

namespace vlx {

Status run_workflow_runs_command(const WorkflowRunsCommand& command, const CommandContext& ctx) {
    const std::optional<std::string>& worker_id =
        std::visit([](const auto& args) -> const std::optional<std::string>& { return args.worker_id; }, command.command);
    VLX_TRY_ASSIGN(AppWorkerClient app, app_worker_client(worker_id, ctx));
    return std::visit(
        Overloaded{
            [&](const WorkflowRunsListArgs& args) { return run_workflow_runs_list(args, app, ctx); },
            [&](const WorkflowRunGetArgs& args) { return run_workflow_run_get(args, app, ctx); },
            [&](const WorkflowRunLogsArgs& args) { return run_workflow_run_logs(args, app, ctx); },
            [&](const WorkflowRunAttemptsArgs& args) { return run_workflow_run_attempts(args, app, ctx); },
            [&](const WorkflowRunCancelArgs& args) { return run_workflow_run_cancel(args, app); },
        },
        command.command);
}

}  // namespace vlx
