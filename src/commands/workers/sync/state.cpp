// `vlx workers sync state get` and `reset`: the saved cursor and statistics
// of a capability's sync tasks.
#include <unistd.h>

#include "commands/workers/sync/sync.h"
#include "json/reindent.h"
#include "output.h"
#include "status.h"
#include "util/bounded_growth.h"
#include "util/display_text.h"

namespace vlx::workers::sync {

namespace {

// One line of the state as the report shows it: indented and dimmed. The line's text is given
// back before the next copy of it is made, so that a long line is held about twice at most.
void append_state_line(SyncReport& out, std::string& line) {
    HumanText dimmed;
    {
        HumanText shown;
        {
            std::string safe = safe_display_text(line);
            // The caller goes on appending to this same string, so it must come back empty or the
            // next line would repeat this one.
            release(line);
            shown = HumanText(safe);
        }
        dimmed = styled(Style::Dim, shown);
    }
    out += "    ";
    out += dimmed;
    out += "\n";
}

// Appends one task's heading, cursor and statistics to the report. The caller passes the current
// time, so the ages within a task, and across tasks, are measured from the same moment.
Status append_task(SyncReport& out, const SyncStateGetTask& task, double now_ms) {
    out += styled(Style::Bold, "Task:") + " " + safe_display_text(task.key) + "  " +
           styled(Style::Dim, "initialized " + format_time_ago(task.initialized_at, now_ms)) + "\n";
    out += "  " + styled(Style::Bold, "State (cursor)") + "\n";
    // The state written pretty in pieces, shown a line at a time.
    std::string line;
    (void)json::write_text(task.state.compact(), json::Layout::Pretty, [&](std::string_view piece) {
        // A piece can end in the middle of a line, so text after the last line feed waits in line.
        // The pieces `{\n  "a"` and `: 1\n}` show `{`, then `  "a": 1`, and leave `}` for the call
        // after the loop.
        while (!piece.empty()) {
            std::size_t end = piece.find('\n');
            if (end == std::string_view::npos) {
                line += piece;
                break;
            }
            line += piece.substr(0, end);
            append_state_line(out, line);
            piece.remove_prefix(end + 1);
        }
        return true;
    });
    // Whatever follows the last line feed is still waiting. Without this call, a state that is a
    // bare number would not be shown at all.
    append_state_line(out, line);

    const SyncTaskStats& s = task.stats;
    out += "  " + styled(Style::Bold, "Stats") + "\n";
    auto ago_line = [&](std::string_view label, const std::optional<double>& at) {
        // An absent time drops its whole line; nothing such as "never" is printed in its place.
        if (at) out += std::string(label) + format_time_ago(*at, now_ms) + "\n";
    };
    ago_line("    Last started:    ", s.last_execution_started_at);
    ago_line("    Last succeeded:  ", s.last_succeeded_at);
    ago_line("    Last completed:  ", s.last_completed_at);
    ago_line("    Last failed:     ", s.last_failed_at);
    // A streak whose start is not recorded still shows its count, for example "3 consecutive
    // (since unknown)".
    if (s.consecutive_failure_count != 0) {
        out += "    Failures:        " + std::to_string(s.consecutive_failure_count) + " consecutive (since " +
               (s.failing_since ? format_time_ago(*s.failing_since, now_ms) : std::string("unknown")) + ")\n";
    }
    // Tested apart from the failure count, so a stored message is shown even when the count is
    // zero.
    if (s.last_failure_error_message) {
        out += "    Last error:      " + styled(Style::Dim, safe_display_text(*s.last_failure_error_message)) + "\n";
    }
    out += "    Cycle:           " + std::to_string(s.cycle_upserts_processed) + " upserts, " +
           std::to_string(s.cycle_deletes_processed) + " deletes\n";
    out += "    Total:           " + std::to_string(s.total_upserts_processed) + " upserts, " +
           std::to_string(s.total_deletes_processed) + " deletes\n";
    out += "    Pagination:      " + std::to_string(s.consecutive_has_more_count) + " consecutive has-more, " +
           std::to_string(s.consecutive_empty_response_count) + " consecutive empty\n";
    return {};
}

}  // namespace

Status run_state_get(const StateGetArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(Session session, open_session(args.worker_id, ctx));
    VLX_TRY_ASSIGN(SyncStateGetResponse response, session.client.get_sync_state(session.worker_id, args.key));
    std::optional<std::string> link = find_database_link(session, args.key);

    if (args.json) {
        // The link and tasks are moved out here, which is fine only because this branch returns.
        // It also comes before the empty check, so no tasks still gives JSON.
        return print_json_sorted(SyncStateGetOutput{std::move(link), std::move(response.tasks)},
                                 "Failed to serialize sync state");
    }

    if (response.tasks.empty()) {
        write_sync_report("No sync tasks found for capability '" + safe_display_text(args.key) + "'.\n");
        return {};
    }
    SyncReport text;
    if (link) {
        // The link is formatted for standard error, so that stream decides how it appears, not
        // standard output.
        text += styled(Style::Bold, "Database:") + " " +
                styled(Style::Dim, format_hyperlink(safe_display_text(*link), StdStream::Err)) + "\n";
    }
    double now = current_time_ms();
    for (std::size_t i = 0; i < response.tasks.size(); ++i) {
        // Tasks are decoded one by one; an undecodable one ends the command with its error after
        // earlier tasks were already added to the report.
        VLX_TRY_ASSIGN(SyncStateGetTask task, response.tasks.at(i));
        VLX_TRY(append_task(text, task, now));
    }
    return {};
}

Status run_state_reset(const StateResetArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(Session session, open_session(args.worker_id, ctx));
    // Success is reported only once this request has returned without an error.
    VLX_TRY(session.client.reset_sync_state(session.worker_id, args.key));
    print_success("Reset state for capability '" + safe_display_text(args.key) + "'");
    return {};
}

}  // namespace vlx::workers::sync
