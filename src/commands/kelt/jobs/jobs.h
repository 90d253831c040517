// `vlx kelt jobs`: list, show and wait for the Kelt service's background jobs.
#pragma once

#include "commands/kelt/jobs/args.h"
#include "commands/kelt/records.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "output.h"
#include "records/kelt/jobs.h"

namespace vlx::kelt::jobs {

Status print_detail(StdoutLock& out, const JobRecord& job, OutputMode mode);

Status run(const Args& command, const CommandContext& context);

}  // namespace vlx::kelt::jobs
