/*
 * Maps the sync records to their JSON keys and turns a decoded task into the form that sync status
 * prints. A task arrives flat, with its kind in `capabilityType` and two optional IDs; to_output
 * picks the matching alternative, output_body moves the fields across, and the tagged union writes
 * the kind as `_tag`. The descriptors are function-local statics, built on first use and kept for
 * later calls.
 */
#include "records/syncs.h"

#include <string_view>
#include <utility>

namespace vlx {

// The direct writer follows this list from top to bottom, so moving a line reorders the statistics
// in the sync status output.
VLX_JSON_RECORD(SyncTaskStats) {
    using R = SyncTaskStats;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("SyncTaskStats",
        json::field("lastExecutionStartedAt", &R::last_execution_started_at),
        json::field("lastSucceededAt", &R::last_succeeded_at),
        json::field("lastCompletedAt", &R::last_completed_at),
        json::field("lastFailedAt", &R::last_failed_at),
        json::field("failingSince", &R::failing_since),
        json::field("consecutiveFailureCount", &R::consecutive_failure_count),
        json::field("lastFailureErrorMessage", &R::last_failure_error_message),
        json::field("lastSystemErrorMessage", &R::last_system_error_message),
        json::field("recentRunDurationsMs", &R::recent_run_durations_ms),
        json::field("cycleStartedAt", &R::cycle_started_at),
        json::field("totalUpsertsProcessed", &R::total_upserts_processed),
        json::field("totalDeletesProcessed", &R::total_deletes_processed),
        json::field("cycleUpsertsProcessed", &R::cycle_upserts_processed),
        json::field("cycleDeletesProcessed", &R::cycle_deletes_processed),
        json::field("consecutiveEmptyResponseCount", &R::consecutive_empty_response_count),
        json::field("consecutiveHasMoreCount", &R::consecutive_has_more_count));
    return d;
}

VLX_JSON_RECORD(SyncTaskStatusCheck) {
    using R = SyncTaskStatusCheck;
    static const auto d = json::record<R>("SyncTaskStatusCheck",
        json::field("slug", &R::slug),
        json::field("status", &R::status),
        json::field("description", &R::description),
        json::field("error", &R::error));
    return d;
}

VLX_JSON_RECORD(SyncTaskStatus) {
    using R = SyncTaskStatus;
    // Only `capabilityType` carries defaulted(): a missing key leaves the struct's initial Sync in
    // place. Without the mark, a task that omits the key would no longer decode as a sync.
    static const auto d = json::record<R>("SyncTaskStatus",
        json::field("capabilityKey", &R::capability_key),
        json::field("capabilityType", &R::capability_type).defaulted(),
        json::field("status", &R::status),
        json::field("executing", &R::executing),
        json::field("checks", &R::checks),
        json::field("lastHealthyAt", &R::last_healthy_at),
        json::field("erroringSince", &R::erroring_since),
        json::field("collectionId", &R::collection_id).path_id(),
        json::field("aiConnectorId", &R::ai_connector_id).id(),
        json::field("disabled", &R::disabled),
        json::field("schedule", &R::schedule),
        json::field("stats", &R::stats),
        json::field("nextRunAt", &R::next_run_at));
    return d;
}

VLX_JSON_RECORD(GetSyncStatusResponse) {
    static const auto d = json::record<GetSyncStatusResponse>("GetSyncStatusResponse",
        json::field("syncTasks", &GetSyncStatusResponse::sync_tasks));
    return d;
}

namespace {

// Describes one alternative of the output union. Both kinds share every field but the ID, whose
// key comes in as `id_key` and stands last so that it is printed last. The callers pass string
// literals, which live as long as the static descriptor built from them.
template <class V>
json::Variant<V> output_variant(std::string_view tag, std::string name, std::string_view id_key) {
    return json::variant<V>(tag, std::move(name),
        json::field("capabilityKey", &V::capability_key),
        json::field("status", &V::status),
        json::field("executing", &V::executing),
        json::field("checks", &V::checks),
        json::field("lastHealthyAt", &V::last_healthy_at),
        json::field("erroringSince", &V::erroring_since),
        json::field("disabled", &V::disabled),
        json::field("schedule", &V::schedule),
        json::field("stats", &V::stats),
        json::field("nextRunAt", &V::next_run_at),
        json::field(id_key, &V::id));
}

// Empties `t` into the output body V. The ID is a separate argument because its source member
// depends on the kind; `capability_type` is not copied, as the union's tag already tells it.
template <class V>
V output_body(SyncTaskStatus&& t, std::optional<std::string>&& id) {
    // The values are matched to members by position, so this order must equal the declaration
    // order in SyncTaskStatusOutputBody. Swapping `last_healthy_at` and `erroring_since`, both
    // optional doubles, would still compile and print each time under the wrong key.
    return V{std::move(t.capability_key), std::move(t.status), t.executing, std::move(t.checks),
             t.last_healthy_at, t.erroring_since, t.disabled, std::move(t.schedule), std::move(t.stats),
             t.next_run_at, std::move(id)};
}

}  // namespace

VLX_JSON_UNION(SyncTaskStatusOutput) {
    using U = SyncTaskStatusOutput;
    static const auto d = json::tagged_union("SyncTaskStatusOutput", "_tag", &U::value,
        output_variant<U::Sync>("sync", "Sync", "collectionId"),
        output_variant<U::AiConnector>("ai_connector", "AiConnector", "aiConnectorId"));
    return d;
}

// Adds up the kept numbers and divides by their count: durations 100, 200 and 600 give 900 / 3 =
// 300.
std::optional<double> SyncTaskStats::mean_run_duration_ms() const {
    // Without this return an empty list would compute 0.0 / 0.0, which is NaN rather than an
    // absent mean.
    if (recent_run_durations_ms.empty()) return std::nullopt;
    double sum = 0.0;
    // Each is read straight from its kept text, so a long list stays cheap.
    recent_run_durations_ms.each_compact([&sum](std::string_view number) { sum += json::kept_f64(number); });
    return sum / static_cast<double>(recent_run_durations_ms.size());
}

// The ID is taken out before the whole task is handed on, so nothing here reads `task` after that.
// An AI-connector task without `ai_connector_id` gets an empty ID, even if `collection_id` is set.
// Callers must not rely on the task's contents afterwards.
SyncTaskStatusOutput to_output(SyncTaskStatus&& task) {
    if (task.capability_type == CapabilityType::AiConnector) {
        auto id = std::move(task.ai_connector_id);
        return {output_body<SyncTaskStatusOutput::AiConnector>(std::move(task), std::move(id))};
    }
    // Any kind other than AiConnector ends here, including the Sync default left by a missing
    // `capabilityType`.
    auto id = std::move(task.collection_id);
    return {output_body<SyncTaskStatusOutput::Sync>(std::move(task), std::move(id))};
}

VLX_JSON_RECORD(SyncStateGetTask) {
    using R = SyncStateGetTask;
    static const auto d = json::record<R>("SyncStateGetTask",
        json::field("key", &R::key),
        json::field("state", &R::state),
        json::field("initializedAt", &R::initialized_at),
        json::field("stats", &R::stats));
    return d;
}

VLX_JSON_RECORD(SyncStateGetResponse) {
    static const auto d = json::record<SyncStateGetResponse>("SyncStateGetResponse",
        json::field("tasks", &SyncStateGetResponse::tasks));
    return d;
}

VLX_JSON_RECORD(SyncStateGetOutput) {
    static const auto d = json::record<SyncStateGetOutput>("SyncStateGetOutput",
        json::field("databaseLink", &SyncStateGetOutput::database_link),
        json::field("tasks", &SyncStateGetOutput::tasks));
    return d;
}

VLX_JSON_RECORD(SyncStateResetResponse) {
    static const auto d = json::record<SyncStateResetResponse>("SyncStateResetResponse",
        json::field("success", &SyncStateResetResponse::success));
    return d;
}

VLX_JSON_RECORD(SyncForceRunResponse) {
    static const auto d = json::record<SyncForceRunResponse>("SyncForceRunResponse",
        json::field("success", &SyncForceRunResponse::success));
    return d;
}

VLX_JSON_RECORD(SyncDryRunObject) {
    static const auto d = json::record<SyncDryRunObject>("SyncDryRunObject",
        json::field("key", &SyncDryRunObject::key),
        json::field("properties", &SyncDryRunObject::properties));
    return d;
}

VLX_JSON_RECORD(SyncDryRunResponse) {
    using R = SyncDryRunResponse;
    // `collectionId` must stay last and keep defaulted(), since the array form is read by position
    // and may stop after `objects`.
    static const auto d = json::record<R>("SyncDryRunResponse",
        json::field("done", &R::done),
        json::field("nextContext", &R::next_context),
        json::field("objects", &R::objects),
        json::field("collectionId", &R::collection_id).id().defaulted());
    return d;
}

VLX_JSON_RECORD(SyncDryRunResponseWrapper) {
    static const auto d = json::record<SyncDryRunResponseWrapper>("SyncDryRunResponseWrapper",
        json::field("result", &SyncDryRunResponseWrapper::result));
    return d;
}

VLX_JSON_RECORD(CapabilityKeyRequest) {
    static const auto d = json::record<CapabilityKeyRequest>("CapabilityKeyRequest",
        json::field("workerId", &CapabilityKeyRequest::worker_id),
        json::field("capabilityKey", &CapabilityKeyRequest::capability_key));
    return d;
}

VLX_JSON_RECORD(SyncDryRunRequest) {
    using R = SyncDryRunRequest;
    // A default-constructed `context` is JSON null and is written as such, because the field has
    // no omit_if_absent().
    static const auto d = json::record<R>("SyncDryRunRequest",
        json::field("workerId", &R::worker_id),
        json::field("capabilityKey", &R::capability_key),
        json::field("context", &R::context),
        json::field("stream", &R::stream));
    return d;
    // clang-format on
}

}  // namespace vlx
