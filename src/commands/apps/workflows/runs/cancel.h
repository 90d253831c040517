// `vlx apps workflows runs cancel`: cancels a run once the user agrees (or --yes).
#pragma once

#include <string>
#include <string_view>

#include "commands/apps/args.h"
#include "commands/apps/workflows/common.h"
#include "error.h"
#include "records/workflow_runs.h"

namespace vlx {

// "Cancelled workflow run <ID>", or what the run had already become.
std::string cancel_result_message(const CancelWorkflowRunResponse& response);
// The user's yes/no at a terminal (default no); without one, the refusal that asks for --yes.
Result<bool> confirm_cancel_workflow_run(std::string_view run_id);

Status run_workflow_run_cancel(const WorkflowRunCancelArgs& args, AppWorkerClient& app);

}  // namespace vlx
