/*
 * Maps the request structs to the JSON keys they are sent under. Each descriptor is a
 * function-local static, built on first use and reused afterwards. A field marked omit_if_absent
 * drops its key when the optional is empty; an unmarked field is written whatever it holds, so its
 * caller must set it.
 */
#include "records/app_requests.h"

namespace vlx {

// Without a description the body is just {"name":"..."}, with no null in it.
VLX_JSON_RECORD(CreateAppRequest) {
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<CreateAppRequest>("CreateAppRequest",
        json::field("name", &CreateAppRequest::name),
        json::field("description", &CreateAppRequest::description).omit_if_absent());
    return d;
}

// The key is camel case while the member is snake case, so renaming the member leaves the JSON
// unchanged but editing the string does not.
VLX_JSON_RECORD(CreateAppBuildRequest) {
    static const auto d = json::record<CreateAppBuildRequest>("CreateAppBuildRequest",
        json::field("appId", &CreateAppBuildRequest::app_id));
    return d;
}

// `version` defaults to 0 and is still written then, so it has to be filled from the reply that
// created the build.
VLX_JSON_RECORD(CompleteAppBuildRequest) {
    static const auto d = json::record<CompleteAppBuildRequest>("CompleteAppBuildRequest",
        json::field("appId", &CompleteAppBuildRequest::app_id),
        json::field("version", &CompleteAppBuildRequest::version));
    return d;
}

VLX_JSON_RECORD(InstallAppResourcesRequest) {
    static const auto d = json::record<InstallAppResourcesRequest>("InstallAppResourcesRequest",
        json::field("workerId", &InstallAppResourcesRequest::worker_id));
    return d;
}

// workflowKey, status and cursor narrow or continue the listing and vanish when unset. pageSize
// has no such mark: a caller that leaves it alone sends 0.
VLX_JSON_RECORD(ListWorkflowRunsRequest) {
    using R = ListWorkflowRunsRequest;
    static const auto d = json::record<R>("ListWorkflowRunsRequest",
        json::field("workerId", &R::worker_id),
        json::field("workflowKey", &R::workflow_key).omit_if_absent(),
        json::field("status", &R::status).omit_if_absent(),
        json::field("pageSize", &R::page_size),
        json::field("cursor", &R::cursor).omit_if_absent());
    return d;
}

// Leaving out attemptRunId lets one record serve both the requests that name an attempt and those
// that do not.
VLX_JSON_RECORD(WorkflowRunRequest) {
    using R = WorkflowRunRequest;
    static const auto d = json::record<R>("WorkflowRunRequest",
        json::field("workerId", &R::worker_id),
        json::field("runId", &R::run_id),
        json::field("attemptRunId", &R::attempt_run_id).omit_if_absent());
    return d;
}

// Paged like the run listing, but for a single run: runId is required and there are no filters.
VLX_JSON_RECORD(ListWorkflowRunAttemptsRequest) {
    using R = ListWorkflowRunAttemptsRequest;
    static const auto d = json::record<R>("ListWorkflowRunAttemptsRequest",
        json::field("workerId", &R::worker_id),
        json::field("runId", &R::run_id),
        json::field("pageSize", &R::page_size),
        json::field("cursor", &R::cursor).omit_if_absent());
    return d;
    // clang-format on
}

}  // namespace vlx
