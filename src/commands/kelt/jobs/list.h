// `vlx kelt jobs list`: the service's background jobs, filtered by status and kind.
#pragma once

#include "commands/kelt/jobs/args.h"
#include "commands/kelt/records.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "output.h"
#include "records/kelt/jobs.h"

namespace vlx::kelt::jobs {

Status run_list(const ListArgs& args, const CommandContext& context);

Status print_list(StdoutLock& out, const json::RawList<JobRecord>& jobs, OutputMode mode);

}  // namespace vlx::kelt::jobs
