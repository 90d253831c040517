/*
 * Routes a parsed jobs command to its run function and supplies the single-job printout that get
 * and wait share. That printout is either the whole record as JSON or a two-column table with one
 * field per row.
 */
#include "commands/kelt/jobs/jobs.h"

#include <cstdint>
#include <optional>
#include <string>

#include "commands/kelt/jobs/get.h"
#include "commands/kelt/jobs/list.h"
#include "commands/kelt/jobs/wait.h"
#include "commands/shared/kelt/table_rows.h"
#include "util/overloaded.h"

namespace vlx::kelt::jobs {

namespace {

// An absent value adds no row; a present but empty string still adds one with an empty cell.
void field_row(shared::kelt::Rows& rows, std::string field, const std::optional<std::string>& value) {
    if (value) rows.push_back({std::move(field), *value});
}

// Counterpart for counters: a present 0 is printed as "0", since only absence drops the row.
void field_row(shared::kelt::Rows& rows, std::string field, const std::optional<std::int64_t>& value) {
    if (value) rows.push_back({std::move(field), std::to_string(*value)});
}

}  // namespace

Status print_detail(StdoutLock& out, const JobRecord& job, OutputMode mode) {
    // JSON returns before the rows are built, so the dropping of absent fields below applies only
    // to the table.
    if (mode == OutputMode::Json) return write_json_as_text(out, job, "Failed to serialize Kelt job");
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

Status run(const Args& command, const CommandContext& context) {
    // The type of the stored arguments selects the lambda, so each subcommand type needs one here.
    return command.command.visit(Overloaded{
        [&](const ListArgs& args) { return run_list(args, context); },
        [&](const GetArgs& args) { return run_get(args, context); },
        [&](const WaitArgs& args) { return run_wait(args, context); },
    });
}

}  // namespace vlx::kelt::jobs
