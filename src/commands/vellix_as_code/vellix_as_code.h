// `vlx vellix-as-code`: runs the chosen subcommand.
#pragma once

#include "commands/vellix_as_code/args.h"
#include "config/environment.h"
#include "config/resolution.h"
#include "error.h"

namespace vlx {

Status run_vellix_as_code_command(const VacArgs& args, Environment environment,
                                  const ExplicitConfigPath& workers_config, bool verbose, bool unsafe_verbose);

}  // namespace vlx
