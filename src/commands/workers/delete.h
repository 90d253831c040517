// `vlx workers delete`: removes a worker after a confirmation.
#pragma once

#include "commands/workers/args.h"
#include "commands/workers/setup.h"
#include "error.h"

namespace vlx {

Status run_workers_delete(const WorkerDeleteArgs& args, const CommandContext& ctx);

}  // namespace vlx
