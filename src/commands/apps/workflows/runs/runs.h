// `vlx apps workflows runs`: the runs of the app's workflows (list, get),
// their logs (followed across attempts), their attempts, and cancellation.
#pragma once

#include "commands/apps/args.h"
#include "commands/context.h"
#include "error.h"

namespace vlx {

// Resolves the worker, then the credentials and client, then runs the subcommand.
Status run_workflow_runs_command(const WorkflowRunsCommand& command, const CommandContext& ctx);

}  // namespace vlx
