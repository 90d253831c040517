// `vlx kelt cluster sizes`: the size tiers a cluster can take.
#pragma once

#include "commands/kelt/cluster/args.h"
#include "commands/kelt/records.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "output.h"
#include "records/kelt/cluster.h"

namespace vlx::kelt::cluster {

Status run_sizes(const SizesArgs& args, const CommandContext& context);

Status print_sizes(StdoutLock& out, const json::RawList<ClusterSizeTier>& sizes, OutputMode mode);

}  // namespace vlx::kelt::cluster
