// `vlx apps workflows runs cancel`: cancels a run once the user agrees (or --yes).
#pragma once

#include <string>
#include <string_view>

#include "commands/apps/workflows/common.h"
#include "commands/apps/workflows/runs/args.h"
#include "error.h"
#include "records/workflow_runs.h"

namespace vlx::apps::workflows::runs {

// "Cancelled workflow run <ID>", or what the run had already become.
std::string cancel_result_message(const CancelWorkflowRunResponse& response);
// The user's yes/no at a terminal (default no); without one, the refusal that asks for --yes.
Result<bool> confirm_cancel_workflow_run(std::string_view run_id);

Status run_cancel(const CancelArgs& args, const CommandContext& ctx);

}  // namespace vlx::apps::workflows::runs
