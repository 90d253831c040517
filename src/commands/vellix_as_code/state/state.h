// `vlx vellix-as-code list`, `state list`, `state show` and `state rm`: the
// saved states on this machine. None of them contacts the service.
#pragma once

#include "commands/vellix_as_code/args.h"
#include "config/environment.h"
#include "config/resolution.h"
#include "error.h"

namespace vlx {

Status run_vellix_as_code_state_list(Environment environment, const ExplicitConfigPath& workers_config,
                                     const StateListArgs& args);
Status run_vellix_as_code_state_show(Environment environment, const ExplicitConfigPath& workers_config,
                                     const StateShowArgs& args);
Status run_vellix_as_code_state_rm(Environment environment, const ExplicitConfigPath& workers_config,
                                   const StateRmArgs& args);

}  // namespace vlx
