// `vlx workers rename`: a worker's display name.
#pragma once

#include "commands/workers/args.h"
#include "commands/workers/setup.h"
#include "error.h"

namespace vlx {

Status run_workers_rename(const WorkerRenameArgs& args, const CommandContext& ctx);

}  // namespace vlx
