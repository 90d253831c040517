// `vlx apps setup`: has the service create or update the resources of the
// app's latest deployment for its worker.
#pragma once

#include "commands/apps/args.h"
#include "commands/context.h"
#include "commands/shared/project_worker.h"
#include "error.h"

namespace vlx {

Status run_apps_setup(const AppsSetupArgs& args, const CommandContext& ctx);

}  // namespace vlx
