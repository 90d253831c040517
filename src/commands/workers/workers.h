// `vlx workers`: checks that the project file belongs to the active
// environment and runs exactly one subcommand body.
#pragma once

#include <string_view>

#include "commands/workers/args.h"
#include "commands/workers/setup.h"
#include "error.h"

namespace vlx::workers {

// Runs the chosen subcommand and returns its result unchanged.
Status run(Args& command, const CommandContext& ctx);

}  // namespace vlx::workers
