// `vlx experiments enable` and `disable`: switching an experiment on or off
// in config.json.
#pragma once

#include <string_view>

#include "commands/context.h"
#include "commands/experiments/args.h"
#include "commands/shared/experiments/gate.h"
#include "error.h"

namespace vlx::experiments {

// `vlx experiments enable <name>`: checks the name, adds it to the
// `experiments` list of config.json (the file is written only when the name
// is new) and prints the success line.
Status run_enable(const EnableArgs& args, const CommandContext& ctx);
// `vlx experiments disable <name>`: checks the name, removes every entry
// equal to it and saves config.json (also when nothing was removed), then
// prints the success line.
Status run_disable(const DisableArgs& args, const CommandContext& ctx);

// Runs the chosen subcommand: enable or disable.
Status run(const Args& args, const CommandContext& ctx);

}  // namespace vlx::experiments
