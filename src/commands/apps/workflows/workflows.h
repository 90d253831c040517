// `vlx apps workflows`: a workflow's settings, its triggers and its runs.
#pragma once

#include <string_view>

#include "commands/apps/workflows/args.h"
#include "commands/context.h"
#include "error.h"

namespace vlx::apps::workflows {

// Runs one `apps workflows` subcommand (`runs` included).
Status run(Args& command, const CommandContext& ctx);

}  // namespace vlx::apps::workflows
