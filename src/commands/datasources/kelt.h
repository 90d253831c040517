// The Kelt-backed data-source commands: create-from-kelt, sync (with its wait) and detach, each
// one Kelt tool call (the subsets listing is in subsets/), and the call they share.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "commands/datasources/args.h"
#include "commands/kelt/run_tool.h"
#include "commands/shared/data_source_ids.h"
#include "error.h"
#include "output.h"
#include "records/kelt/datasources.h"

namespace vlx::datasources {

// One Kelt tool call through the shared client of the untyped call, its result decoded as T
// (a failure to decode is `parse_message`).
template <class T>
Result<T> call_kelt_tool(const std::optional<std::string>& version, const CommandContext& ctx, std::string_view tool,
                         nlohmann::json input, std::string_view parse_message) {
    VLX_TRY_ASSIGN(nlohmann::json value, kelt::run_tool::call_tool(version, ctx, tool, std::move(input)));
    return kelt::run_tool::decode_result<T>(value, parse_message);
}

// A sync still under way: a run was asked for and has not started, or the state is "running"
// or "neverRun" (exactly).
bool sync_is_pending(const kelt::SyncDataSourceStatus& status);

// Polls kelt_sync_data_source (without triggering a run) every `interval` while the status in
// hand is pending. The first status that is not, or none when `deadline` came first;
// `last_state` holds the newest state seen.
Result<std::optional<kelt::SyncDataSourceStatus>> poll_sync(const std::string& data_source_id,
                                                            kelt::SyncDataSourceStatus current,
                                                            std::chrono::milliseconds interval,
                                                            const std::optional<std::string>& vellix_version,
                                                            const CommandContext& context, std::string& last_state,
                                                            std::chrono::steady_clock::time_point deadline);

Status print_created_database(StdoutLock& out, const kelt::CreatedDatabase& database, OutputMode mode);
Status print_sync_status(StdoutLock& out, const kelt::SyncDataSourceStatus& status, OutputMode mode);

Status run_create_from_kelt(const CreateFromKeltArgs& args, const CommandContext& ctx);
Status run_sync(const SyncArgs& args, const CommandContext& ctx);
Status run_detach(const DetachArgs& args, const CommandContext& ctx);

}  // namespace vlx::datasources
