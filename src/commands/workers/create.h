// `vlx workers create`: registers an empty worker and binds the project file to it.
#pragma once

#include "commands/workers/args.h"
#include "commands/workers/setup.h"
#include "error.h"

namespace vlx::workers {

Status run_create(const CreateArgs& args, const CommandContext& ctx);

}  // namespace vlx::workers
