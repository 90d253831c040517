// The Kelt-backed data-source commands: create-from-kelt, subsets list, sync (with its wait) and
// detach, each one Kelt tool call.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "commands/datasources/args.h"
#include "commands/datasources/data_source_ids.h"
#include "commands/kelt/run_tool.h"
#include "error.h"
#include "output.h"
#include "records/kelt/datasources.h"

namespace vlx {

// A sync still under way: a run was asked for and has not started, or the state is "running"
// or "neverRun" (exactly).
bool sync_is_pending(const kelt::SyncDataSourceStatus& status);

// Polls kelt_sync_data_source (without triggering a run) every `interval` while the status in
// hand is pending. The first status that is not, or none when `deadline` came first;
// `last_state` holds the newest state seen.
Result<std::optional<kelt::SyncDataSourceStatus>> poll_data_source_sync(
    const std::string& data_source_id, kelt::SyncDataSourceStatus current, std::chrono::milliseconds interval,
    const std::optional<std::string>& vellix_version, const CommandContext& context, std::string& last_state,
    std::chrono::steady_clock::time_point deadline);

// Milliseconds since the epoch as "YYYY-MM-DDTHH:MM:SSZ"; "never" for none or a time that cannot
// be written.
std::string subset_sync_time(std::optional<std::int64_t> millis);

Status print_created_database(StdoutLock& out, const kelt::CreatedDatabase& database, OutputMode mode);
Status print_data_source_subsets(StdoutLock& out, const kelt::DataSourceSubsets& subsets, OutputMode mode);
Status print_sync_status(StdoutLock& out, const kelt::SyncDataSourceStatus& status, OutputMode mode);

Status run_create_from_kelt(const CreateFromKeltArgs& args, const CommandContext& ctx);
Status run_list_subsets(const ListSubsetsArgs& args, const CommandContext& ctx);
Status run_sync_data_source(const SyncDataSourceArgs& args, const CommandContext& ctx);
Status run_detach_data_source(const DetachDataSourceArgs& args, const CommandContext& ctx);

}  // namespace vlx
