// `vlx apps workflows runs attempts`: the physical attempts of one logical run.
#pragma once

#include <span>
#include <string>

#include "commands/apps/workflows/common.h"
#include "commands/apps/workflows/runs/args.h"
#include "error.h"
#include "records/workflow_runs.h"

namespace vlx::apps::workflows::runs {

// ATTEMPT, ATTEMPT RUN ID, STATUS, STARTED AT, ENDED AT; every line ends with a line feed.
std::string format_workflow_run_attempts_table(std::span<const WorkflowRunAttempt> attempts);

Status run_attempts(const AttemptsArgs& args, const CommandContext& ctx);

}  // namespace vlx::apps::workflows::runs
