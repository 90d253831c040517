// `vlx vellix-as-code state list`, `state show` and `state rm`: the saved
// states on this machine. None of them contacts the service.
#pragma once

#include <string_view>

#include "commands/context.h"
#include "commands/vellix_as_code/state/args.h"
#include "error.h"

namespace vlx::vellix_as_code::state {

// Runs the chosen subcommand: list, show or rm.
Status run(const Args& args, const CommandContext& ctx);

// The error for a state name that has no file in the workspace.
CliError no_such_state(std::string_view name, std::string_view workspace_id);

}  // namespace vlx::vellix_as_code::state
