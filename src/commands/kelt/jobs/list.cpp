/*
 * Sends the chosen filters and limit to the service, then prints the returned jobs as JSON or as a
 * table with one line per job.
 */
#include "commands/kelt/jobs/list.h"

#include "commands/shared/kelt/table_rows.h"

namespace vlx::kelt::jobs {

Status run_list(const ListArgs& args, const CommandContext& context) {
    JobListInput input;
    input.limit = args.limit;
    // Filters travel as wire names rather than enum values.
    for (JobStatus s : args.statuses) input.statuses.emplace_back(wire_name(s));
    for (JobKind k : args.kinds) input.kinds.emplace_back(wire_name(k));
    VLX_TRY_ASSIGN(JobListResponse list, shared::kelt::list_jobs({args.vellix_version, context}, input));
    OutputMode mode = args.output.mode();
    StdoutLock out;
    return print_list(out, list.jobs, mode);
}

Status print_list(StdoutLock& out, const json::RawList<JobRecord>& jobs, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json_as_text(out, jobs, "Failed to serialize Kelt jobs");
    // The notice goes to stderr, keeping stdout empty; other table modes continue with zero rows.
    if (mode == OutputMode::Human && jobs.empty()) {
        write_stderr("No Kelt jobs found.\n");
        return {};
    }
    return shared::kelt::print_table_rows(
        out, {"ID", "KIND", "STATUS", "ATTEMPTS", "TARGET", "SQLSTATE", "DETAIL"}, jobs.size(),
        [&jobs](std::size_t i) -> Result<shared::kelt::Row> {
            // A record is read from the raw list only when its row is built, and a failed read is
            // returned instead of the row.
            VLX_TRY_ASSIGN(JobRecord job, jobs.at(i));
            return shared::kelt::job_row(job);
        },
        mode);
}

}  // namespace vlx::kelt::jobs
