// `vlx workers customblocks`: quickstart, dev, make and sample.
#pragma once

#include "commands/workers/customblocks/args.h"
#include "commands/workers/setup.h"
#include "error.h"

namespace vlx::workers::customblocks {

// Runs the chosen subcommand and returns its result unchanged.
Status run(const Args& command, const CommandContext& ctx);

}  // namespace vlx::workers::customblocks
