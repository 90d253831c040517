// `vlx apps setup`: has the service create or update the resources of the
// app's latest deployment for its worker.
#pragma once

#include "commands/apps/args.h"
#include "commands/context.h"
#include "commands/shared/workers/project_worker.h"
#include "error.h"

namespace vlx::apps {

Status run_setup(const SetupArgs& args, const CommandContext& ctx);

}  // namespace vlx::apps
