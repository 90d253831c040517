// `vlx kelt cluster status`: the cluster's status, an error with --check while it is not ready.
#pragma once

#include "commands/kelt/cluster/args.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"

namespace vlx::kelt::cluster {

Status run_status(const StatusArgs& args, const CommandContext& context);

}  // namespace vlx::kelt::cluster
