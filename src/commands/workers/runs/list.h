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

// RUN ID | NAME | ACTOR | EXIT CODE | STARTED AT | ENDED AT, written to standard output in
// pieces, each run decoded when its row is measured and again when it is written; the line of a
// run that ended with a non-zero exit code is wrapped in red (stripped where colour is off).
Status write_runs_table(const json::RawList<Run>& runs);
// runId, name, actorName, exit code, startedAt, endedAt ("-" for the missing), in pieces.
Status write_runs_plain(const json::RawList<Run>& runs);

}  // namespace vlx::workers::runs
