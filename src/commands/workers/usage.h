// `vlx workers usage`: a worker's AI-credit usage of the current period, or
// that of the first ten workers of the workspace with --all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/workers/args.h"
#include "commands/workers/setup.h"
#include "error.h"
#include "records/usage.h"

namespace vlx::workers {

// With --all, the usage of at most this many workers is fetched.
inline constexpr std::size_t USAGE_ALL_LIMIT = 10;

// 12 for 12.0, "0.50" for 0.5, "3.14" for 3.14159.
std::string usage_credits_text(double credits);
// Bytes in MiB with two decimals and " MB": 1572864 gives "1.50 MB".
std::string usage_megabytes(std::uint64_t bytes);

// The nine labelled lines of one worker.
std::string usage_details(const GetWorkerUsageResponse& usage);
// ID, NAME, EST. CREDITS, EXECUTIONS, WINDOW; the two counts right-aligned.
std::string usage_table(const std::vector<GetWorkerUsageResponse>& usages);
// workerId, name, spaceId, credits, executions, days: one tab-separated line each.
std::string usage_plain_lines(const std::vector<GetWorkerUsageResponse>& usages);

Status run_usage(const UsageArgs& args, const CommandContext& ctx);

}  // namespace vlx::workers
