// `vlx datasources`: runs one subcommand.
#pragma once

#include "commands/datasources/args.h"
#include "commands/shared/data_sources/data_source_ids.h"
#include "error.h"

namespace vlx::datasources {

Status run(const Args& args, const CommandContext& ctx);

// Success when the `kelt` experiment is enabled; otherwise the error of loading the
// experiments, or "This command is part of the Kelt alpha." with the way to enable it.
Status kelt_experiment_gate();

}  // namespace vlx::datasources
