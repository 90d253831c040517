// `vlx apps workflows runs attempts`: the physical attempts of one logical run.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "commands/apps/workflows/common.h"
#include "commands/apps/workflows/runs/args.h"
#include "error.h"
#include "records/workflow_runs.h"
#include "util/text_table.h"

namespace vlx::apps::workflows::runs {

// ATTEMPT, ATTEMPT RUN ID, STATUS, STARTED AT, ENDED AT: the table, an attempt's row, and the
// whole table of some attempts, every line ending with a line feed.
TextTable workflow_run_attempts_table();
std::vector<std::string> workflow_run_attempts_row(const WorkflowRunAttempt& attempt);
std::string format_workflow_run_attempts_table(std::span<const WorkflowRunAttempt> attempts);

Status run_attempts(const AttemptsArgs& args, const CommandContext& ctx);

}  // namespace vlx::apps::workflows::runs
