// Records of a worker's sync tasks: status (workersGetSyncStatus), saved state
// (workersSyncStateGet / Reset), force run (workersSyncForceRun) and dry run
// (workersRunCapability with the dry-run body), and the statistics inside.
//
// Times are milliseconds since the Unix epoch held as doubles: any JSON number
// reads, and they are written back as floats ("1700.0").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/raw_value.h"
#include "records/capabilities.h"

namespace vlx {

// Run statistics of one task. Written directly in declaration order (sync
// status output) or through a JSON value, then in key order (sync state
// output); both writers give all sixteen keys, absent ones as null.
struct SyncTaskStats {
    std::optional<double> last_execution_started_at;
    std::optional<double> last_succeeded_at;
    std::optional<double> last_completed_at;
    std::optional<double> last_failed_at;
    std::optional<double> failing_since;
    std::uint64_t consecutive_failure_count = 0;
    std::optional<std::string> last_failure_error_message;
    std::optional<std::string> last_system_error_message;
    json::RawList<double> recent_run_durations_ms;  // kept as text
    std::optional<double> cycle_started_at;
    std::uint64_t total_upserts_processed = 0;
    std::uint64_t total_deletes_processed = 0;
    std::uint64_t cycle_upserts_processed = 0;
    std::uint64_t cycle_deletes_processed = 0;
    std::uint64_t consecutive_empty_response_count = 0;
    std::uint64_t consecutive_has_more_count = 0;

    // The mean of the recent run durations, summed in their order; none without any.
    std::optional<double> mean_run_duration_ms() const;
};

// One check of a task; `status` as the service names it ("error", "warning",
// "initializing", ...). An absent `error` is written as null.
struct SyncTaskStatusCheck {
    std::string slug;
    std::string status;
    std::string description;
    std::optional<std::string> error;
};

// One sync or AI-connector task. `capabilityType` defaults to sync only when
// its key is missing (null is refused); `schedule` is required but may be
// null, and of an object callers read `type` ("interval" with `intervalMs`,
// or "continuous").
struct SyncTaskStatus {
    std::string capability_key;
    CapabilityType capability_type = CapabilityType::Sync;
    std::string status;
    bool executing = false;
    json::RawList<SyncTaskStatusCheck> checks;  // each check kept as text
    std::optional<double> last_healthy_at;
    std::optional<double> erroring_since;
    std::optional<std::string> collection_id;
    std::optional<std::string> ai_connector_id;
    bool disabled = false;
    json::RawValue schedule;  // kept as its text
    SyncTaskStats stats;
    std::optional<double> next_run_at;
};

// Reply of workersGetSyncStatus.
struct GetSyncStatusResponse {
    json::RawList<SyncTaskStatus> sync_tasks;  // each task kept as text, decoded when used
};

// One task as `workers sync status --json` prints it: `_tag` first ("sync" or
// "ai_connector"), the common fields, and last only the ID of the task's kind
// (`collectionId` or `aiConnectorId`), null when absent.
template <int Kind>
struct SyncTaskStatusOutputBody {
    std::string capability_key;
    std::string status;
    bool executing = false;
    json::RawList<SyncTaskStatusCheck> checks;
    std::optional<double> last_healthy_at;
    std::optional<double> erroring_since;
    bool disabled = false;
    json::RawValue schedule;  // kept as its text
    SyncTaskStats stats;
    std::optional<double> next_run_at;
    std::optional<std::string> id;
};

struct SyncTaskStatusOutput {
    using Sync = SyncTaskStatusOutputBody<0>;
    using AiConnector = SyncTaskStatusOutputBody<1>;
    std::variant<Sync, AiConnector> value;
};

// Moves a task into its output form; the ID of the other kind is dropped.
SyncTaskStatusOutput to_output(SyncTaskStatus&& task);

// The saved state of one sync task. `state` is required but may be null; it is
// kept as its text. `workers sync state get --json` prints it as a JSON value
// would be printed, so its keys come out as initializedAt, key, state, stats.
struct SyncStateGetTask {
    std::string key;
    json::RawValue state;
    double initialized_at = 0;
    SyncTaskStats stats;
};

// Reply of workersSyncStateGet.
struct SyncStateGetResponse {
    json::RawList<SyncStateGetTask> tasks;  // each task kept as text, decoded when printed
};

// What `workers sync state get --json` prints: the tasks and the link to the
// database they write into (null without one).
struct SyncStateGetOutput {
    std::optional<std::string> database_link;
    json::RawList<SyncStateGetTask> tasks;
};

// Replies of workersSyncStateReset and workersSyncForceRun; callers take a
// reply that reads as done, whatever `success` says.
struct SyncStateResetResponse {
    bool success = false;
};

struct SyncForceRunResponse {
    bool success = false;
};

// One object a dry run would write; `properties` may be null and is kept as its
// text.
struct SyncDryRunObject {
    std::string key;
    json::RawValue properties;
};

// One page of a dry run. `nextContext` is required but may be null; the array
// form may end before `collectionId`, which is always written (null when
// absent).
struct SyncDryRunResponse {
    bool done = false;
    json::RawValue next_context;              // kept as its text
    json::RawList<SyncDryRunObject> objects;  // each object kept as text, decoded when printed
    std::optional<std::string> collection_id;
};

// Reply of the dry run.
struct SyncDryRunResponseWrapper {
    SyncDryRunResponse result;
};

// Body of workersSyncStateGet, workersSyncStateReset and workersSyncForceRun.
struct CapabilityKeyRequest {
    std::string worker_id;
    std::string capability_key;
};

// Body of the dry run: `context` always written (null without one), `stream`
// always false.
struct SyncDryRunRequest {
    std::string worker_id;
    std::string capability_key;
    nlohmann::json context;
    bool stream = false;
};

VLX_JSON_RECORD(SyncTaskStats);
VLX_JSON_RECORD(SyncTaskStatusCheck);
VLX_JSON_RECORD(SyncTaskStatus);
VLX_JSON_RECORD(GetSyncStatusResponse);
VLX_JSON_UNION(SyncTaskStatusOutput);
VLX_JSON_RECORD(SyncStateGetTask);
VLX_JSON_RECORD(SyncStateGetResponse);
VLX_JSON_RECORD(SyncStateGetOutput);
VLX_JSON_RECORD(SyncStateResetResponse);
VLX_JSON_RECORD(SyncForceRunResponse);
VLX_JSON_RECORD(SyncDryRunObject);
VLX_JSON_RECORD(SyncDryRunResponse);
VLX_JSON_RECORD(SyncDryRunResponseWrapper);
VLX_JSON_RECORD(CapabilityKeyRequest);
VLX_JSON_RECORD(SyncDryRunRequest);

}  // namespace vlx
