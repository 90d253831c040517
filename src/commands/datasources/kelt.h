// The Kelt-backed data-source commands: create-from-kelt, sync (with its wait) and detach, each
// one Kelt tool call (the subsets listing is in subsets/).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "commands/datasources/args.h"
#include "commands/shared/data_sources/data_source_ids.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "output.h"
#include "records/kelt/datasources.h"

namespace vlx::datasources {

// A sync still under way: a run was asked for and has not started, or the state is "running"
// or "neverRun" (exactly).
bool sync_is_pending(const records::kelt::SyncDataSourceStatus& status);

// Polls the sync status (without triggering a run) every `interval` while the status in
// hand is pending. The first status that is not, or none when `deadline` came first;
// `last_state` holds the newest state seen.
Result<std::optional<records::kelt::SyncDataSourceStatus>> poll_sync(
    const std::string& data_source_id, records::kelt::SyncDataSourceStatus current, std::chrono::milliseconds interval,
    const std::optional<std::string>& vellix_version, const CommandContext& context, std::string& last_state,
    std::chrono::steady_clock::time_point deadline);

Status print_created_database(StdoutLock& out, const records::kelt::CreatedDatabase& database, OutputMode mode);
Status print_sync_status(StdoutLock& out, const records::kelt::SyncDataSourceStatus& status, OutputMode mode);

Status run_create_from_kelt(const CreateFromKeltArgs& args, const CommandContext& ctx);
Status run_sync(const SyncArgs& args, const CommandContext& ctx);
Status run_detach(const DetachArgs& args, const CommandContext& ctx);

}  // namespace vlx::datasources
