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

Status run_list(Environment environment, const ProjectConfig& workers_config, const ListArgs& args);
Status run_show(Environment environment, const ProjectConfig& workers_config, const ShowArgs& args);
Status run_rm(Environment environment, const ProjectConfig& workers_config, const RmArgs& args);

}  // namespace vlx::vellix_as_code::state
