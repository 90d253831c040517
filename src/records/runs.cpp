/*
 * Maps worker runs, their logs and the requests for them to JSON, and finds out whether a run was
 * ended by a limit. A run's result is held as raw JSON, so reading a Run does not depend on the
 * shape of its result; limit_error_message decodes it into the private RunOutcome when asked.
 */
#include "records/runs.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vlx {

// result may be missing and is then not written, so a run without one gains no null on output.
VLX_JSON_RECORD(Run) {
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<Run>("Run",
        json::field("workerId", &Run::worker_id),
        json::field("spaceId", &Run::space_id),
        json::field("runId", &Run::run_id).id(),
        json::field("name", &Run::name),
        json::field("actorName", &Run::actor_name).omit_if_absent(),
        json::field("exitCode", &Run::exit_code),
        json::field("startedAt", &Run::started_at),
        json::field("endedAt", &Run::ended_at),
        json::field("result", &Run::result).defaulted().omit_if_absent());
    return d;
}

VLX_JSON_RECORD(ListRunsResponse) {
    static const auto d = json::record<ListRunsResponse>("ListRunsResponse",
        json::field("runs", &ListRunsResponse::runs),
        json::field("nextCursor", &ListRunsResponse::next_cursor).defaulted().omit_if_absent());
    return d;
}

VLX_JSON_RECORD(GetRunLogsResponse) {
    static const auto d = json::record<GetRunLogsResponse>("GetRunLogsResponse",
        json::field("logs", &GetRunLogsResponse::logs));
    return d;
}

// A request without a cursor leaves the key out instead of sending null.
VLX_JSON_RECORD(ListRunsRequest) {
    static const auto d = json::record<ListRunsRequest>("ListRunsRequest",
        json::field("workerId", &ListRunsRequest::worker_id),
        json::field("pageSize", &ListRunsRequest::page_size),
        json::field("cursor", &ListRunsRequest::cursor).omit_if_absent());
    return d;
}

VLX_JSON_RECORD(GetRunLogsRequest) {
    static const auto d = json::record<GetRunLogsRequest>("GetRunLogsRequest",
        json::field("workerId", &GetRunLogsRequest::worker_id),
        json::field("runId", &GetRunLogsRequest::run_id));
    return d;
    // clang-format on
}

namespace {

// What a run's `result` says of how it ended, where it says so with members of their types.
struct RunOutcome {
    std::optional<std::string> type;
    std::optional<std::string> message;
};

// This record is private to the file and has no header to declare it, so the declaration stands
// here, before the definition.
VLX_JSON_RECORD(RunOutcome);
// Both fields are lenient, so a message that is an object, for example, reads as none and does not
// fail the record.
VLX_JSON_RECORD(RunOutcome) {
    // clang-format off
    static const auto d = json::record<RunOutcome>("RunOutcome",
        json::field("type", &RunOutcome::type).lenient(),
        json::field("message", &RunOutcome::message).lenient());
    return d;
    // clang-format on
}

}  // namespace

// Returns the message only when result has a text type from the list and a text message. {"type":
// "timeout_error", "message": "Too slow"} gives "Too slow"; the same object with an unlisted type
// gives none, as does a run without a result.
std::optional<std::string> Run::limit_error_message() const {
    // Compared as exact, case-sensitive text; a new kind of limit goes unrecognised until it is
    // added here and the array size raised.
    static constexpr std::array<std::string_view, 5> kLimitTypes = {"timeout_error", "rate_limit_error",
                                                                    "credit_limit_error", "output_limit_error",
                                                                    "workspace_brake_enabled_error"};
    if (!result) return std::nullopt;
    Result<RunOutcome> outcome = json::deserialize<RunOutcome>(result->compact(), json::Reading::Answer);
    // The outcome must be tested first, since the two later tests dereference it. A result that
    // does not decode counts as no limit error, not as a failure.
    if (!outcome || !outcome->type || !outcome->message) return std::nullopt;
    if (std::find(kLimitTypes.begin(), kLimitTypes.end(), *outcome->type) == kLimitTypes.end()) return std::nullopt;
    // outcome is local and not used again, so its message can be moved out.
    return std::move(outcome->message);
}

}  // namespace vlx
