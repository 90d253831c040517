// `vlx vellix-as-code state show`: what a saved state holds.
#pragma once

#include "commands/context.h"
#include "commands/vellix_as_code/state/args.h"
#include "config/environment.h"
#include "config/resolution.h"
#include "error.h"

namespace vlx::vellix_as_code::state {

Status run_show(const ShowArgs& args, const CommandContext& ctx);

}  // namespace vlx::vellix_as_code::state
