// `vlx experiments enable` and `disable`: switching an experiment on or off
// in config.json.
#pragma once

#include "commands/context.h"
#include "commands/experiments/args.h"
#include "error.h"

namespace vlx::experiments {

// Runs the chosen subcommand: enable or disable.
Status run(const Args& args, const CommandContext& ctx);

}  // namespace vlx::experiments
