/*
 * Fetches one job by its ID and passes the record to print_detail, taking the stdout lock only
 * after the fetch succeeds.
 */
#include "commands/kelt/jobs/get.h"

#include "commands/kelt/jobs/jobs.h"

namespace vlx::kelt::jobs {

Status run_get(const GetArgs& args, const CommandContext& context) {
    VLX_TRY_ASSIGN(JobRecord job, shared::kelt::get_job({args.vellix_version, context}, {args.job_id}));
    OutputMode mode = args.output.mode();
    StdoutLock out;
    return print_detail(out, job, mode);
}

}  // namespace vlx::kelt::jobs
