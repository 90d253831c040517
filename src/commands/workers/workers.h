// `vlx workers`: checks that the project file belongs to the active
// environment and runs exactly one subcommand body.
#pragma once

#include <string_view>

#include "commands/workers/args.h"
#include "commands/workers/setup.h"
#include "error.h"

namespace vlx {

// Runs the chosen subcommand and returns its result unchanged.
Status run_workers_command(WorkersCommand& command, const CommandContext& ctx);

}  // namespace vlx
