// `vlx vellix-as-code list`, `state list`, `state show` and `state rm`: the
// saved states on this machine. None of them contacts the service.
#pragma once

#include "commands/context.h"
#include "commands/vellix_as_code/state/args.h"
#include "config/environment.h"
#include "config/resolution.h"
#include "error.h"

namespace vlx::vellix_as_code::state {

// Runs the chosen subcommand: list, show or rm.
Status run(const Args& args, const CommandContext& ctx);

Status run_list(const ListArgs& args, const CommandContext& ctx);
Status run_show(const ShowArgs& args, const CommandContext& ctx);
Status run_rm(const RmArgs& args, const CommandContext& ctx);

}  // namespace vlx::vellix_as_code::state
