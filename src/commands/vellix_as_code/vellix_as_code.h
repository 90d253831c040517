// `vlx vellix-as-code`: runs the chosen subcommand.
#pragma once

#include "commands/context.h"
#include "commands/vellix_as_code/args.h"
#include "config/environment.h"
#include "config/resolution.h"
#include "error.h"

namespace vlx {

Status run_vellix_as_code_command(const VacArgs& args, const CommandContext& ctx);

}  // namespace vlx
