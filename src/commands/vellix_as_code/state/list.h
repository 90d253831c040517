// `vlx vellix-as-code list` and `vlx vellix-as-code state list`: the saved
// states of the current workspace, or of every workspace.
#pragma once

#include "commands/context.h"
#include "commands/vellix_as_code/state/args.h"
#include "config/environment.h"
#include "config/resolution.h"
#include "error.h"

namespace vlx::vellix_as_code::state {

Status run_list(const ListArgs& args, const CommandContext& ctx);

}  // namespace vlx::vellix_as_code::state
