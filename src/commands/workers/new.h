// `vlx workers new`: a local worker project from a template.
#pragma once

#include "commands/workers/args.h"
#include "commands/workers/setup.h"
#include "error.h"

namespace vlx::workers {

Status run_new(const NewArgs& args, const CommandContext& ctx);

}  // namespace vlx::workers
