// A workflow run in a given status, for the tests of the workflow commands.
#pragma once

#include <string>
#include <utility>

#include "records/workflow_runs.h"

namespace vlx::test {

inline WorkflowRun run_with(std::string status) {
    WorkflowRun run;
    run.run_id = "r-1";
    run.latest_attempt_run_id = "a-2";
    run.workflow_key = "wf";
    run.status = std::move(status);
    run.started_at = "2026-01-01T00:00:00Z";
    run.attempt_number = 2;
    return run;
}

}  // namespace vlx::test
