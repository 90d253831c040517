// `vlx workers create`: registers an empty worker and binds the project file to it.
#pragma once

#include "commands/workers/args.h"
#include "commands/workers/setup.h"
#include "error.h"

namespace vlx {

Status run_workers_create(const WorkerCreateArgs& args, const CommandContext& ctx);

}  // namespace vlx
