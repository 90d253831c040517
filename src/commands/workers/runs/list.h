// `vlx workers runs list`: one page of a worker's runs.
#pragma once

#include <string>
#include <vector>

#include "commands/workers/runs/args.h"
#include "commands/workers/setup.h"
#include "error.h"
#include "output.h"
#include "records/runs.h"

namespace vlx::workers::runs {

Status run_list(const ListArgs& args, const CommandContext& ctx);

// RUN ID | NAME | ACTOR | EXIT CODE | STARTED AT | ENDED AT; the line of a run
// that ended with a non-zero exit code is wrapped in red (for a stream that
// strips styles where colour is off).
HumanText table(const std::vector<Run>& runs);
// runId, name, actorName, exit code, startedAt, endedAt ("-" for the missing).
std::string plain_lines(const std::vector<Run>& runs);

}  // namespace vlx::workers::runs
