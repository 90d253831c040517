// `vlx experiments disable`: switching an experiment off in config.json.
#pragma once

#include "commands/context.h"
#include "commands/experiments/args.h"
#include "error.h"

namespace vlx::experiments {

// `vlx experiments disable <name>`: checks the name, removes every entry
// equal to it and saves config.json (also when nothing was removed), then
// prints the success line.
Status run_disable(const DisableArgs& args, const CommandContext& ctx);

}  // namespace vlx::experiments
