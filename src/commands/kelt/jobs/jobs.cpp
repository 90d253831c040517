#include "commands/kelt/jobs/jobs.h"

#include <unistd.h>

#include <variant>

#include "commands/shared/kelt/table_rows.h"
#include "util/overloaded.h"

namespace vlx::kelt::jobs {

namespace {

Status run_list(const ListArgs& args, const CommandContext& context) {
    JobListInput input;
    input.limit = args.limit;
    for (JobStatus s : args.statuses) input.statuses.emplace_back(wire_name(s));
    for (JobKind k : args.kinds) input.kinds.emplace_back(wire_name(k));
    VLX_TRY_ASSIGN(JobListResponse list, shared::kelt::list_jobs({args.vellix_version, context}, input));
    OutputMode mode = args.output.mode();
    StdoutLock out;
    return print_list(out, list.jobs, mode);
}

Status run_get(const GetArgs& args, const CommandContext& context) {
    VLX_TRY_ASSIGN(JobRecord job, shared::kelt::get_job({args.vellix_version, context}, {args.job_id}));
    OutputMode mode = args.output.mode();
    StdoutLock out;
    return print_detail(out, job, mode);
}

Status run_wait(const WaitArgs& args, const CommandContext& context) {
    OutputMode mode = args.output.mode();
    auto deadline = shared::kelt::deadline_after(args.timeout);
    std::optional<JobRecord> last_seen;
    VLX_TRY_ASSIGN(std::optional<JobRecord> ended,
                   wait_for(args.vellix_version, context, args.job_id, last_seen, std::chrono::seconds(2), deadline));
    const std::string hint_id = ended ? ended->id : last_seen ? last_seen->id : args.job_id;
    if (!ended) {
        std::string hint = "The job continues in the background. Run `vlx kelt jobs get " + hint_id + "` to inspect.";
        if (!last_seen) return CliError::other("Timed out waiting for job " + args.job_id + ".", std::move(hint));
        StdoutLock out;
        VLX_TRY(print_detail(out, *last_seen, mode));
        return CliError::other("Timed out waiting for job " + last_seen->id + " (status: " + last_seen->status + ").",
                               std::move(hint));
    }
    {
        StdoutLock out;
        VLX_TRY(print_detail(out, *ended, mode));
    }
    if (ended->status == "failed") return CliError::operation(failure_message(*ended));
    if (ended->status == "canceled") {
        return CliError::operation("Job " + ended->id + " was canceled: " + ended->error.value_or("Job was canceled."));
    }
    return {};
}

void field_row(shared::kelt::Rows& rows, std::string field, const std::optional<std::string>& value) {
    if (value) rows.push_back({std::move(field), *value});
}

void field_row(shared::kelt::Rows& rows, std::string field, const std::optional<std::int64_t>& value) {
    if (value) rows.push_back({std::move(field), std::to_string(*value)});
}

}  // namespace

bool status_is_final(std::string_view status) {
    return status == "succeeded" || status == "failed" || status == "canceled";
}

std::string failure_message(const JobRecord& job) {
    std::string detail = job.error.value_or("Job failed.");
    if (job.pg_sqlstate && !job.pg_sqlstate->empty()) {
        return "Job " + job.id + " failed (pg_sqlstate=" + *job.pg_sqlstate + "): " + detail;
    }
    return "Job " + job.id + " failed: " + detail;
}

Status print_list(StdoutLock& out, const json::RawList<JobRecord>& jobs, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, jobs, "Failed to serialize Kelt jobs");
    if (mode == OutputMode::Human && jobs.empty()) {
        write_stderr("No Kelt jobs found.\n");
        return {};
    }
    return shared::kelt::print_table_rows(
        out, {"ID", "KIND", "STATUS", "ATTEMPTS", "TARGET", "SQLSTATE", "DETAIL"}, jobs.size(),
        [&jobs](std::size_t i) -> Result<shared::kelt::Row> {
            VLX_TRY_ASSIGN(JobRecord job, jobs.at(i));
            return shared::kelt::job_row(job);
        },
        mode);
}

Status print_detail(StdoutLock& out, const JobRecord& job, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, job, "Failed to serialize Kelt job");
    shared::kelt::Rows rows;
    rows.push_back({"id", job.id});
    rows.push_back({"kind", job.kind});
    rows.push_back({"status", job.status});
    field_row(rows, "label", job.label);
    field_row(rows, "target_id", job.target_id);
    field_row(rows, "attempts", job.attempts);
    field_row(rows, "max_attempts", job.max_attempts);
    field_row(rows, "pg_sqlstate", job.pg_sqlstate);
    field_row(rows, "error", job.error);
    rows.push_back({"created_at", job.created_at});
    field_row(rows, "started_at", job.started_at);
    field_row(rows, "completed_at", job.completed_at);
    return shared::kelt::print_table(out, {"FIELD", "VALUE"}, rows, mode);
}

Result<std::optional<JobRecord>> wait_for(const std::optional<std::string>& vellix_version,
                                          const CommandContext& context, const std::string& job_id,
                                          std::optional<JobRecord>& last_seen, std::chrono::milliseconds interval,
                                          std::chrono::steady_clock::time_point deadline) {
    while (true) {
        VLX_TRY_ASSIGN(std::optional<JobRecord> job,
                       shared::kelt::poll_job({vellix_version, context}, {job_id}, deadline));
        if (!job || status_is_final(job->status)) return job;
        last_seen = std::move(job);
        if (!shared::kelt::sleep_until_next_poll(interval, deadline)) return std::optional<JobRecord>();
    }
}

Status run(const Args& command, const CommandContext& context) {
    return std::visit(Overloaded{
                          [&](const ListArgs& args) { return run_list(args, context); },
                          [&](const GetArgs& args) { return run_get(args, context); },
                          [&](const WaitArgs& args) { return run_wait(args, context); },
                      },
                      command.command);
}

}  // namespace vlx::kelt::jobs
