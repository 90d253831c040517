// `vlx apps workflows`: a workflow's settings, its triggers and its runs.
#pragma once

#include <string_view>

#include "commands/apps/args.h"
#include "commands/context.h"
#include "error.h"

namespace vlx {

// Runs one `apps workflows` subcommand (`runs` included).
Status run_workflows_command(WorkflowsCommand& command, const CommandContext& ctx);

}  // namespace vlx
