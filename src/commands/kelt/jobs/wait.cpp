/*
 * Polls a job until it reaches a final status or time runs out, prints the latest record and turns
 * the outcome into the command's result. wait_for does the looping, and last_seen carries the
 * newest unfinished record back to run_wait for the time-out report.
 */
#include "commands/kelt/jobs/wait.h"

#include "commands/kelt/jobs/jobs.h"

namespace vlx::kelt::jobs {

Status run_wait(const WaitArgs& args, const CommandContext& context) {
    OutputMode mode = args.output.mode();
    // Fixed once before the first poll, so time spent in requests counts against the timeout as
    // well as the pauses.
    auto deadline = shared::kelt::deadline_after(args.timeout);
    std::optional<JobRecord> last_seen;
    VLX_TRY_ASSIGN(std::optional<JobRecord> ended,
                   wait_for(args.vellix_version, context, args.job_id, last_seen, std::chrono::seconds(2), deadline));
    const std::string hint_id = ended ? ended->id : last_seen ? last_seen->id : args.job_id;
    if (!ended) {
        std::string hint = "The job continues in the background. Run `vlx kelt jobs get " + hint_id + "` to inspect.";
        // Without any record there is nothing to print, so the message can only quote the ID as
        // typed.
        if (!last_seen) return CliError::other("Timed out waiting for job " + args.job_id + ".", std::move(hint));
        StdoutLock out;
        VLX_TRY(print_detail(out, *last_seen, mode));
        return CliError::other("Timed out waiting for job " + last_seen->id + " (status: " + last_seen->status + ").",
                               std::move(hint));
    }
    {
        // Printed before the status is judged, so a failed or canceled job still shows its
        // details.
        StdoutLock out;
        VLX_TRY(print_detail(out, *ended, mode));
    }
    if (ended->status == "failed") return CliError::operation(failure_message(*ended));
    if (ended->status == "canceled") {
        return CliError::operation("Job " + ended->id + " was canceled: " + ended->error.value_or("Job was canceled."));
    }
    return {};
}

bool status_is_final(std::string_view status) {
    // Any other status, including an unfamiliar one, keeps the wait going.
    return status == "succeeded" || status == "failed" || status == "canceled";
}

std::string failure_message(const JobRecord& job) {
    std::string detail = job.error.value_or("Job failed.");
    if (job.pg_sqlstate && !job.pg_sqlstate->empty()) {
        // Job "j1" with state "23505" and error "duplicate key" gives "Job j1 failed
        // (pg_sqlstate=23505): duplicate key".
        return "Job " + job.id + " failed (pg_sqlstate=" + *job.pg_sqlstate + "): " + detail;
    }
    return "Job " + job.id + " failed: " + detail;
}

Result<std::optional<JobRecord>> wait_for(const std::optional<std::string>& vellix_version,
                                          const CommandContext& context, const std::string& job_id,
                                          std::optional<JobRecord>& last_seen, std::chrono::milliseconds interval,
                                          std::chrono::steady_clock::time_point deadline) {
    while (true) {
        VLX_TRY_ASSIGN(std::optional<JobRecord> job,
                       shared::kelt::poll_job({vellix_version, context}, {job_id}, deadline));
        // No record from the poll is handed on as a time-out; last_seen then still holds the
        // record of an earlier poll.
        if (!job || status_is_final(job->status)) return job;
        last_seen = std::move(job);
        // A false result ends the wait without another poll.
        if (!shared::kelt::sleep_until_next_poll(interval, deadline)) return std::optional<JobRecord>();
    }
}

}  // namespace vlx::kelt::jobs
