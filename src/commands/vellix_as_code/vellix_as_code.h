// `vlx vellix-as-code`: runs the chosen subcommand.
#pragma once

#include "commands/context.h"
#include "commands/vellix_as_code/args.h"
#include "config/environment.h"
#include "config/resolution.h"
#include "error.h"

namespace vlx::vellix_as_code {

Status run(const Args& args, const CommandContext& ctx);

}  // namespace vlx::vellix_as_code
