// `vlx kelt columns optimize`: builds the indexes that make a column fast to filter and sort on
// (or, with --dry-run, shows them), optionally waiting until they are ready.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "commands/kelt/columns/args.h"
#include "commands/kelt/records.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "records/kelt/optimization.h"

namespace vlx::kelt::columns {

Status run_optimize(const OptimizeArgs& args, const PublicApiClient& client,
                    const std::optional<std::string>& vellix_version, const CommandContext& context);

// Polls the column's optimization every `interval` until the column is ready; none on
// time-out. An index in a stalled state ends the wait with an error.
Result<std::optional<ColumnOptimization>> wait_for_optimization(ColumnOptimization current,
                                                                const std::optional<std::string>& vellix_version,
                                                                const CommandContext& context,
                                                                std::chrono::milliseconds interval,
                                                                std::chrono::steady_clock::time_point deadline);

}  // namespace vlx::kelt::columns
