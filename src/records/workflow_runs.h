// Workflow runs, their attempts and logs: the replies of
// workersListWorkflowRuns, workersGetWorkflowRun, workersCancelWorkflowRun,
// workersListWorkflowRunAttempts and workersGetWorkflowRunLogs, printed whole
// with --json. Times are the service's text, never parsed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "json/raw_value.h"

namespace vlx {

// What a waiting run asks for, as the human output reads it from a run's `workflowInputRequest`
// (kept as its text for --json): each member used only when it is text.
struct WorkflowInputRequest {
    std::optional<std::string> name;
    std::optional<std::string> step_key;
    std::optional<std::string> expires_at;
    std::optional<std::string> request_page_id;
    std::optional<std::string> database_block_id;
};
VLX_JSON_RECORD(WorkflowInputRequest);

// One logical run seen through one attempt. `status` is any word; the
// commands know "waiting", "success", "error" and "cancelled". The array form
// needs 10 to 12 elements: the defaulted fields between required ones may
// not be cut off, and `endedAt` (null when running) has no default. Written:
// `endedAt` as null when absent, the other optional fields left out.
struct WorkflowRun {
    std::string run_id;
    std::optional<std::string> attempt_run_id;
    std::string latest_attempt_run_id;
    std::string workflow_key;
    std::string status;
    std::optional<std::string> trigger_type;
    std::optional<std::string> actor_name;
    std::string started_at;
    std::optional<std::string> ended_at;
    std::uint64_t attempt_number = 0;
    // Present while the run waits for input: `name`, `stepKey`,
    // `requestPageId` (else `databaseBlockId`) and `expiresAt` are shown.
    std::optional<json::RawValue> workflow_input_request;
    std::optional<std::string> workflow_wait_until;
};

// One physical attempt; `endedAt` written as null when absent, its array
// element needed.
struct WorkflowRunAttempt {
    std::string attempt_run_id;
    std::uint64_t attempt_number = 0;
    std::string status;
    std::string started_at;
    std::optional<std::string> ended_at;
};

// The lists are kept as the text of their records, each decoded when it is printed.
struct ListWorkflowRunsResponse {
    json::RawList<WorkflowRun> runs;
    std::optional<std::string> next_cursor;  // left out when absent
};

struct ListWorkflowRunAttemptsResponse {
    std::string run_id;
    json::RawList<WorkflowRunAttempt> attempts;
    std::optional<std::string> next_cursor;  // left out when absent
};

struct GetWorkflowRunResponse {
    WorkflowRun run;
};

// `alreadyFinished`: nothing was cancelled because the run had ended.
struct CancelWorkflowRunResponse {
    WorkflowRun run;
    bool already_finished = false;
};

// The whole log of one attempt as one text; `logObjectStatus` is shown only
// in the JSON output.
struct GetWorkflowRunLogsResponse {
    std::string run_id;
    std::string attempt_run_id;
    std::uint64_t attempt_number = 0;
    std::string logs;
    std::string log_object_status;
};

VLX_JSON_RECORD(WorkflowRun);
VLX_JSON_RECORD(WorkflowRunAttempt);
VLX_JSON_RECORD(ListWorkflowRunsResponse);
VLX_JSON_RECORD(ListWorkflowRunAttemptsResponse);
VLX_JSON_RECORD(GetWorkflowRunResponse);
VLX_JSON_RECORD(CancelWorkflowRunResponse);
VLX_JSON_RECORD(GetWorkflowRunLogsResponse);

}  // namespace vlx
