// `vlx kelt cluster`: provision the workspace's Kelt cluster (optionally waiting until it and
// its read-only role are ready), show its status, list the size tiers. Every answer that names
// the tiers refreshes the completion cache of `--size`.
#pragma once

#include <string>

#include "commands/kelt/cluster/args.h"
#include "commands/kelt/records.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "output.h"
#include "records/kelt/cluster.h"

namespace vlx::kelt::cluster {

Status print_status(StdoutLock& out, const ClusterStatus& status, OutputMode mode);
// print_status on a stdout lock of its own.
Status print_with(const ClusterStatus& status, OutputMode mode);

// The wire name of a cluster status.
std::string status_word(WorkspaceStorageStatus status);

Status run(const Args& command, const CommandContext& context);

}  // namespace vlx::kelt::cluster
