// `vlx kelt cluster provision`: provision the workspace's Kelt cluster, optionally waiting until
// it and its read-only role are ready.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "commands/kelt/cluster/args.h"
#include "commands/kelt/records.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "records/kelt/cluster.h"

namespace vlx::kelt::cluster {

Status run_provision(const ProvisionArgs& args, const CommandContext& context);

// With `--size` given, an API error naming validation_error (and no hint yet) gets a hint to
// list the sizes; every other error is returned as it is.
CliError with_sizes_hint(CliError error, bool size_given);

// Polls the cluster status every `interval` until `held` is ready with its read role.
// False on time-out; `held` is the last status received either way. A cluster that turns
// failed ends the wait with an Operation error.
Result<bool> wait_until_ready(ClusterStatus& held, const std::optional<std::string>& vellix_version,
                              const CommandContext& context, std::chrono::milliseconds interval,
                              std::chrono::steady_clock::time_point deadline);

}  // namespace vlx::kelt::cluster
