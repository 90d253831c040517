/*
 * Runs the create, sync and detach commands: each makes its tool call, then prints the answer as
 * JSON, a plain line or text for people. With --wait, sync hands its first answer to `poll_sync`,
 * which asks again until the status settles or the deadline passes. Results go to standard output
 * under a lock, and sync's warnings about views go to standard error. An error from a call returns
 * before anything is printed.
 */
#include "commands/datasources/kelt.h"

#include <unistd.h>

#include "commands/shared/confirm/confirm.h"
#include "commands/shared/kelt/table_rows.h"
#include "status.h"
#include "util/text_table.h"

namespace vlx::datasources {

namespace {

void label_line(std::string& out, std::string_view label, std::string_view value) {
    append_label_line(out, label, 13, value);
}

std::string_view bool_text(bool value) { return value ? "true" : "false"; }

}  // namespace

bool sync_is_pending(const records::kelt::SyncDataSourceStatus& status) {
    // The pending flag counts whatever the state says: "failed" with a run still queued is
    // pending, so a wait does not take the earlier failure for the result of the new run. A state
    // not named here ends the wait.
    return status.force_run_pending || status.state == "running" || status.state == "neverRun";
}

Result<std::optional<records::kelt::SyncDataSourceStatus>> poll_sync(
    const std::string& data_source_id, records::kelt::SyncDataSourceStatus current, std::chrono::milliseconds interval,
    const std::optional<std::string>& vellix_version, const CommandContext& context, std::string& last_state,
    std::chrono::steady_clock::time_point deadline) {
    // A status that has already settled is returned without a sleep or a request.
    while (sync_is_pending(current)) {
        // The sleep comes before the request because the caller has just received `current`; the
        // first poll is one interval later.
        if (!shared::kelt::sleep_until_next_poll(interval, deadline))
            return std::optional<records::kelt::SyncDataSourceStatus>();
        // The request is held to the same deadline as the sleep. No status from it means time ran
        // out and is passed on as such, while a failed call returns its error.
        VLX_TRY_ASSIGN(std::optional<records::kelt::SyncDataSourceStatus> polled,
                       shared::kelt::poll_data_source_sync({vellix_version, context}, {data_source_id}, deadline));
        if (!polled) return polled;
        current = std::move(*polled);
        // Kept outside the result because a timeout returns no status, and the caller still has to
        // name the last state in its message.
        last_state = current.state;
    }
    return std::optional<records::kelt::SyncDataSourceStatus>(std::move(current));
}

Status print_created_database(StdoutLock& out, const records::kelt::CreatedDatabase& database, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, database, "Failed to serialize the database");
    std::string text;
    if (mode == OutputMode::Plain) {
        // Cells are told apart by position alone, so their order is part of the output. The
        // `created` flag is shown here as the fifth cell; the labelled text leaves it to the
        // message that follows.
        std::string cells[] = {database.database_id, database.data_source_id, database.view_id, database.model_view_id,
                               std::string(bool_text(database.created))};
        append_plain_line(text, cells);
        return out.write_exact(Exact::PlainLines, text);
    }
    label_line(text, "Database", database.database_id);
    label_line(text, "Data source", database.data_source_id);
    label_line(text, "First view", database.view_id);
    label_line(text, "Model view", database.model_view_id);
    return out.write_all(text);
}

Status print_sync_status(StdoutLock& out, const records::kelt::SyncDataSourceStatus& status, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, status, "Failed to serialize sync status");
    std::string text;
    if (mode == OutputMode::Plain) {
        // A missing error message becomes an empty fourth cell, so the line has four cells either
        // way.
        std::string cells[] = {status.data_source_id, status.state, std::string(bool_text(status.force_run_pending)),
                               status.last_error_message.value_or("")};
        append_plain_line(text, cells);
        return out.write_exact(Exact::PlainLines, text);
    }
    label_line(text, "Data Source", status.data_source_id);
    label_line(text, "Sync ID", status.sync_id);
    label_line(text, "State", status.state);
    label_line(text, "Pending", bool_text(status.force_run_pending));
    label_line(text, "Limit", std::to_string(status.limit));
    if (status.last_error_message) label_line(text, "Last Error", *status.last_error_message);
    // Just the count is printed here; `run_sync` names each view in its warnings.
    if (!status.unsupported_views.empty()) {
        label_line(text, "Unsupported", std::to_string(status.unsupported_views.size()) + " view(s)");
    }
    return out.write_all(text);
}

Status run_create_from_kelt(const CreateFromKeltArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(records::kelt::CreatedDatabase database,
                   shared::kelt::create_database_from_kelt_table({args.vellix_version, ctx},
                                                                 {args.parent, args.table_id, args.idempotency_key}));
    OutputMode mode = args.output.mode();
    {
        // The inner block releases the output lock before the success message is printed.
        StdoutLock out;
        VLX_TRY(print_created_database(out, database, mode));
    }
    if (mode == OutputMode::Human) {
        print_success(database.created ? "Created the database" : "The table already has a database; showing it");
    }
    return {};
}

Status run_sync(const SyncArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(records::kelt::SyncDataSourceStatus status,
                   shared::kelt::sync_data_source({args.vellix_version, ctx}, {args.data_source_id, true}));
    if (args.wait && sync_is_pending(status)) {
        // Copied before `status` is moved into `poll_sync`: the timeout message below needs the
        // ID, and `last_state` must hold a state even if no poll completes.
        std::string polled_id = status.data_source_id;
        std::string last_state = status.state;
        // Counted from after the first answer, so the time that call took is not part of
        // --timeout.
        auto deadline = shared::kelt::deadline_after(args.timeout);
        VLX_TRY_ASSIGN(std::optional<records::kelt::SyncDataSourceStatus> ended,
                       poll_sync(polled_id, std::move(status), std::chrono::seconds(2), args.vellix_version, ctx,
                                 last_state, deadline));
        // A timeout returns before the printing below, so standard output stays empty.
        if (!ended) {
            return CliError::api("Timed out after " + std::to_string(args.timeout) + "s waiting for data source " +
                                 polled_id + " sync (last state: " + last_state + ")");
        }
        status = std::move(*ended);
    }
    OutputMode mode = args.output.mode();
    {
        StdoutLock out;
        VLX_TRY(print_sync_status(out, status, mode));
    }
    if (mode != OutputMode::Json) {
        // Each view was read as one, so each decodes.
        for (std::size_t i = 0; i < status.unsupported_views.size(); ++i) {
            Result<records::kelt::UnsupportedViewSummary> view = status.unsupported_views.at(i);
            if (!view) continue;
            write_stderr("warning: unsupported view '" + HumanText::one_line(view->name) + "' (" +
                         HumanText::one_line(view->view_id) +
                         "): " + HumanText::one_line(shared::kelt::join(view->problems, "; ")) + "\n");
        }
    }
    // Checked after printing, so the status is on standard output even when the command fails.
    // Without --wait, a "failed" state is printed and the command still succeeds.
    if (args.wait && status.state == "failed") {
        return CliError::api("Kelt data source sync failed: " + status.last_error_message.value_or("sync failed"));
    }
    return {};
}

Status run_detach(const DetachArgs& args, const CommandContext& ctx) {
    // Comes before the detach call, so a refused confirmation ends the command with no request
    // made.
    VLX_TRY(shared::confirm::require_yes(
        args.yes, CliError::usage("Detaching a synced Vellix data source requires --yes confirmation")
                      .with_hint("Re-run `vlx datasources detach " + args.data_source_id + " --yes` to detach.")));
    VLX_TRY_ASSIGN(records::kelt::DetachDataSourceResponse response,
                   shared::kelt::detach_data_source({args.vellix_version, ctx}, {args.data_source_id}));
    OutputMode mode = args.output.mode();
    StdoutLock out;
    if (mode == OutputMode::Json) return write_json(out, response, "Failed to serialize detach response");
    std::string text;
    if (mode == OutputMode::Plain) {
        std::string cells[] = {response.data_source_id, response.status};
        append_plain_line(text, cells);
        return out.write_exact(Exact::PlainLines, text);
    }
    HumanText id = HumanText::one_line(response.data_source_id);
    // Only the exact status "alreadyDetached" picks the first message; any other gets the second.
    // JSON and plain output carry the status itself.
    return out.write_all(response.status == "alreadyDetached"
                             ? "Data source " + id + " is already detached.\n"
                             : "Detached data source " + id + " (background row marker cleanup queued).\n");
}

}  // namespace vlx::datasources
