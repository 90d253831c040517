/*
 * Maps workflow runs, their attempts, their logs and the paged lists of them to JSON, for decoding
 * replies and for printing them with --json. The order of the field lines matters, because a
 * record may also come as an array whose elements are matched by position. The marks on a field
 * decide what happens when it is missing on input and whether it is left out on output.
 * WorkflowInputRequest is a second, forgiving reading of text that WorkflowRun keeps raw.
 */
#include "records/workflow_runs.h"

namespace vlx {

// Record descriptors keep one field per line.
// clang-format off
VLX_JSON_RECORD(WorkflowInputRequest) {
    using R = WorkflowInputRequest;
    // A missing key or a value that is not text leaves its member empty instead of failing the
    // decode: {"name": 5, "stepKey": "a"} gives no name and the step key "a".
    static const auto d = json::record<R>("WorkflowInputRequest",
        json::field("name", &R::name).defaulted().lenient(),
        json::field("stepKey", &R::step_key).defaulted().lenient(),
        json::field("expiresAt", &R::expires_at).defaulted().lenient(),
        json::field("requestPageId", &R::request_page_id).defaulted().lenient(),
        json::field("databaseBlockId", &R::database_block_id).defaulted().lenient());
    return d;
}

VLX_JSON_RECORD(WorkflowRun) {
    using R = WorkflowRun;
    // `attemptNumber` is the tenth field and the last without a default, so an array may drop at
    // most the two after it: 12 - 2 = 10 elements. A required field added at the end would raise
    // that minimum to 13.
    static const auto d = json::record<R>("WorkflowRun",
        json::field("runId", &R::run_id).id(),
        json::field("attemptRunId", &R::attempt_run_id).id().defaulted().omit_if_absent(),
        json::field("latestAttemptRunId", &R::latest_attempt_run_id).id(),
        json::field("workflowKey", &R::workflow_key),
        json::field("status", &R::status),
        json::field("triggerType", &R::trigger_type).defaulted().omit_if_absent(),
        json::field("actorName", &R::actor_name).defaulted().omit_if_absent(),
        json::field("startedAt", &R::started_at),
        json::field("endedAt", &R::ended_at),
        json::field("attemptNumber", &R::attempt_number),
        json::field("workflowInputRequest", &R::workflow_input_request).defaulted().omit_if_absent(),
        json::field("workflowWaitUntil", &R::workflow_wait_until).defaulted().omit_if_absent());
    return d;
}

VLX_JSON_RECORD(WorkflowRunAttempt) {
    using R = WorkflowRunAttempt;
    // None of the five fields is defaulted, so the array form needs all five elements, even while
    // `endedAt` is null.
    static const auto d = json::record<R>("WorkflowRunAttempt",
        json::field("attemptRunId", &R::attempt_run_id).id(),
        json::field("attemptNumber", &R::attempt_number),
        json::field("status", &R::status),
        json::field("startedAt", &R::started_at),
        json::field("endedAt", &R::ended_at));
    return d;
}

VLX_JSON_RECORD(ListWorkflowRunsResponse) {
    using R = ListWorkflowRunsResponse;
    // Both marks are needed: `defaulted()` accepts a reply without the key, and `omit_if_absent()`
    // keeps a null out of the output.
    static const auto d = json::record<R>("ListWorkflowRunsResponse",
        json::field("runs", &R::runs),
        json::field("nextCursor", &R::next_cursor).defaulted().omit_if_absent());
    return d;
}

VLX_JSON_RECORD(ListWorkflowRunAttemptsResponse) {
    using R = ListWorkflowRunAttemptsResponse;
    static const auto d = json::record<R>("ListWorkflowRunAttemptsResponse",
        json::field("runId", &R::run_id).id(),
        json::field("attempts", &R::attempts),
        json::field("nextCursor", &R::next_cursor).defaulted().omit_if_absent());
    return d;
}

VLX_JSON_RECORD(GetWorkflowRunResponse) {
    static const auto d = json::record<GetWorkflowRunResponse>("GetWorkflowRunResponse",
        json::field("run", &GetWorkflowRunResponse::run));
    return d;
}

VLX_JSON_RECORD(CancelWorkflowRunResponse) {
    using R = CancelWorkflowRunResponse;
    static const auto d = json::record<R>("CancelWorkflowRunResponse",
        json::field("run", &R::run),
        json::field("alreadyFinished", &R::already_finished));
    return d;
}

VLX_JSON_RECORD(GetWorkflowRunLogsResponse) {
    using R = GetWorkflowRunLogsResponse;
    // `attemptRunId` is required here, unlike in WorkflowRun, where it may be absent.
    static const auto d = json::record<R>("GetWorkflowRunLogsResponse",
        json::field("runId", &R::run_id).id(),
        json::field("attemptRunId", &R::attempt_run_id).id(),
        json::field("attemptNumber", &R::attempt_number),
        json::field("logs", &R::logs),
        json::field("logObjectStatus", &R::log_object_status));
    return d;
    // clang-format on
}

}  // namespace vlx
