// `vlx workers runs logs`: the whole log of one run.
#pragma once

#include "commands/workers/runs/args.h"
#include "commands/workers/setup.h"
#include "error.h"

namespace vlx::workers::runs {

Status run_logs(const LogsArgs& args, const CommandContext& ctx);

}  // namespace vlx::workers::runs
