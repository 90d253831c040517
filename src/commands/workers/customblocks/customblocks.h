// `vlx workers customblocks`: quickstart, dev, make and sample.
#pragma once

#include "commands/workers/customblocks/args.h"
#include "commands/workers/setup.h"
#include "error.h"

namespace vlx {

// Runs the chosen subcommand and returns its result unchanged.
Status run_custom_blocks_command(const CustomBlocksCommand& command, const CommandContext& ctx);

}  // namespace vlx
