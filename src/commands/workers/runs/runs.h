// `vlx workers runs`: a worker's runs (list) and the log of one run (logs).
#pragma once

#include "commands/context.h"
#include "commands/workers/runs/args.h"
#include "error.h"

namespace vlx::workers::runs {

Status run(const Args& command, const CommandContext& ctx);

}  // namespace vlx::workers::runs
