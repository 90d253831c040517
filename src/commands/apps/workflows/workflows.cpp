#include "commands/apps/workflows/workflows.h"

#include <variant>

#include "commands/apps/workflows/list.h"
#include "commands/apps/workflows/runs/runs.h"
#include "commands/apps/workflows/trigger.h"
#include "util/overloaded.h"

namespace vlx {

Status run_workflows_command(WorkflowsCommand& command, const CommandContext& ctx) {
    // The apps dispatcher has already checked the app config's environment.
    return std::visit(
        Overloaded{
            [&](WorkflowsListArgs& args) { return run_workflows_list(args, ctx); },
            [&](WorkflowGetArgs& args) { return run_workflow_get(args, ctx); },
            [&](WorkflowPauseArgs& args) { return run_workflow_set_paused(args, true, ctx); },
            [&](WorkflowResumeArgs& args) { return run_workflow_set_paused(args.args, false, ctx); },
            [&](WorkflowTriggerArgs& args) { return run_workflow_trigger(args, ctx); },
            [&](WorkflowRunsCommand& runs) { return run_workflow_runs_command(runs, ctx); },
        },
        command.command);
}

}  // namespace vlx
