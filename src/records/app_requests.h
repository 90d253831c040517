// Request bodies of the app operations and of the workflow-run operations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/json.h"

namespace vlx {

// Body of appsCreateApp; no description is left out.
struct CreateAppRequest {
    std::string name;
    std::optional<std::string> description;

    bool operator==(const CreateAppRequest&) const = default;
};

// Body of appsCreateBuild.
struct CreateAppBuildRequest {
    std::string app_id;

    bool operator==(const CreateAppBuildRequest&) const = default;
};

// Body of appsCompleteBuild.
struct CompleteAppBuildRequest {
    std::string app_id;
    std::uint64_t version = 0;

    bool operator==(const CompleteAppBuildRequest&) const = default;
};

// Body of appsInstallAppResources, and what `apps setup --json` prints.
struct InstallAppResourcesRequest {
    std::string worker_id;

    bool operator==(const InstallAppResourcesRequest&) const = default;
};

// Body of workersListWorkflowRuns; `status` is one of running, waiting,
// success, error, cancelled.
struct ListWorkflowRunsRequest {
    std::string worker_id;
    std::optional<std::string> workflow_key;
    std::optional<std::string> status;
    std::uint64_t page_size = 0;
    std::optional<std::string> cursor;

    bool operator==(const ListWorkflowRunsRequest&) const = default;
};

// Body of workersGetWorkflowRun and workersGetWorkflowRunLogs; of
// workersCancelWorkflowRun without an attempt.
struct WorkflowRunRequest {
    std::string worker_id;
    std::string run_id;
    std::optional<std::string> attempt_run_id;

    bool operator==(const WorkflowRunRequest&) const = default;
};

// Body of workersListWorkflowRunAttempts.
struct ListWorkflowRunAttemptsRequest {
    std::string worker_id;
    std::string run_id;
    std::uint64_t page_size = 0;
    std::optional<std::string> cursor;

    bool operator==(const ListWorkflowRunAttemptsRequest&) const = default;
};

VLX_JSON_RECORD(CreateAppRequest);
VLX_JSON_RECORD(CreateAppBuildRequest);
VLX_JSON_RECORD(CompleteAppBuildRequest);
VLX_JSON_RECORD(InstallAppResourcesRequest);
VLX_JSON_RECORD(ListWorkflowRunsRequest);
VLX_JSON_RECORD(WorkflowRunRequest);
VLX_JSON_RECORD(ListWorkflowRunAttemptsRequest);

}  // namespace vlx
