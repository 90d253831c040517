// `vlx apps workflows runs`: the runs of the app's workflows (list, get),
// their logs (followed across attempts), their attempts, and cancellation.
#pragma once

#include "commands/apps/workflows/runs/args.h"
#include "commands/context.h"
#include "error.h"

namespace vlx::apps::workflows::runs {

// Resolves the worker, then the credentials and client, then runs the subcommand.
Status run(const Args& command, const CommandContext& ctx);

}  // namespace vlx::apps::workflows::runs
