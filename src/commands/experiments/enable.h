// `vlx experiments enable`: switching an experiment on in config.json.
#pragma once

#include "commands/context.h"
#include "commands/experiments/args.h"
#include "error.h"

namespace vlx::experiments {

// `vlx experiments enable <name>`: checks the name, adds it to the
// `experiments` list of config.json (the file is written only when the name
// is new) and prints the success line.
Status run_enable(const EnableArgs& args, const CommandContext& ctx);

}  // namespace vlx::experiments
