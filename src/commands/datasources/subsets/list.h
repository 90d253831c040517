// `vlx datasources subsets list`: each view's Kelt subset of a synced data source and the state
// of its sync, one Kelt tool call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "commands/context.h"
#include "commands/datasources/subsets/args.h"
#include "error.h"
#include "output.h"
#include "records/kelt/datasources.h"

namespace vlx::datasources::subsets {

// Milliseconds since the epoch as "YYYY-MM-DDTHH:MM:SSZ"; "never" for none or a time that cannot
// be written.
std::string sync_time(std::optional<std::int64_t> millis);

Status print(StdoutLock& out, const records::kelt::DataSourceSubsets& subsets, OutputMode mode);

Status run_list(const ListArgs& args, const CommandContext& ctx);

}  // namespace vlx::datasources::subsets
