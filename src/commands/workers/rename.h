// `vlx workers rename`: a worker's display name.
#pragma once

#include "commands/workers/args.h"
#include "commands/workers/setup.h"
#include "error.h"

namespace vlx::workers {

Status run_rename(const RenameArgs& args, const CommandContext& ctx);

}  // namespace vlx::workers
