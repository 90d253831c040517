// `vlx kelt jobs get`: one background job.
#pragma once

#include "commands/kelt/jobs/args.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"

namespace vlx::kelt::jobs {

Status run_get(const GetArgs& args, const CommandContext& context);

}  // namespace vlx::kelt::jobs
