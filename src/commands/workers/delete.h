// `vlx workers delete`: removes a worker after a confirmation.
#pragma once

#include "commands/workers/args.h"
#include "commands/workers/setup.h"
#include "error.h"

namespace vlx::workers {

Status run_delete(const DeleteArgs& args, const CommandContext& ctx);

}  // namespace vlx::workers
