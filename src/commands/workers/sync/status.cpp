// `vlx workers sync status`: plain lines, JSON, the human blocks once, or the
// blocks redrawn in place every few seconds while standard error is a terminal.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "commands/shared/printing/list_output.h"
#include "commands/shared/workers/sync_links.h"
#include "commands/workers/sync/sync.h"
#include "output.h"
#include "status.h"
#include "tui/interrupt.h"
#include "tui/terminal.h"
#include "util/ascii.h"
#include "util/display_text.h"
#include "util/text_table.h"

namespace vlx::workers::sync {

namespace {

// Used both by the single print and by the watch frame. It carries its own line feed because both
// write it as it stands.
constexpr std::string_view kNoTasks = "No sync or ai_connector capabilities found for this worker.\n";

// The status word and its colour (none for a status this program does not know).
std::pair<std::string, std::optional<Style>> status_label(const SyncTaskStatus& task) {
    const std::string& s = task.status;
    // Must precede the plain "initializing" case below, which would otherwise win. Other statuses
    // keep their word while executing: a healthy task that is running still reads HEALTHY.
    if (s == "initializing" && task.executing) return {"RUNNING", Style::Green};
    std::string label = safe_display_text(to_upper_ascii(s));
    if (s == "error") return {label, Style::Red};
    if (s == "warning") return {label, Style::Yellow};
    if (s == "healthy") return {label, Style::Green};
    if (s == "initializing") return {label, Style::Cyan};
    if (s == "disabled" || s == "needs_configuration") return {label, Style::Dim};
    return {label, std::nullopt};
}

// Differs from the colours of the status word: a healthy check falls through to dim, as does an
// unknown one, so that the checks needing attention stand out.
Style check_color(const std::string& status) {
    if (status == "error") return Style::Red;
    if (status == "warning") return Style::Yellow;
    if (status == "initializing") return Style::Cyan;
    return Style::Dim;
}

// `text` followed by spaces up to `width` display columns.
std::string padded(std::string text, std::size_t width) {
    // Measures display columns and not bytes, so non-ASCII text still lines up. At width 14,
    // "execution" takes 9 columns and gets 5 spaces; text already wider is left uncut.
    std::size_t shown = text_display_width(text);
    if (shown < width) text.append(width - shown, ' ');
    return text;
}

HumanText ago_or_never(const std::optional<double>& at, double now_ms) {
    return at ? HumanText(format_time_ago(*at, now_ms)) : styled(Style::Dim, "never");
}

// Returns the status of the first check with this slug and decodes none after it. No match gives
// an empty string, not an error, so the plain line keeps its column.
Result<std::string> first_check_status(const SyncTaskStatus& task, std::string_view slug) {
    for (std::size_t i = 0; i < task.checks.size(); ++i) {
        VLX_TRY_ASSIGN(SyncTaskStatusCheck check, task.checks.at(i));
        if (check.slug == slug) return std::move(check.status);
    }
    return std::string();
}

std::string whole_number(double value) {
    char buffer[64];
    // "%.0f" rounds to a whole number and writes no exponent, so 1700000000000.0 becomes
    // 1700000000000. Output longer than the buffer would be cut, not overrun it.
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
}

// Appends the block of one capability: heading, target, schedule, checks and statistics. Failing
// to decode a check returns early, with the part built so far already in the report.
Status append_block(SyncReport& out, const SyncTaskStatus& task, const std::string& base_url, double now_ms) {
    auto [label, color] = status_label(task);
    // The label stays bold under its colour: no reset between the key and the label.
    out += styled_run({{Style::Bold, HumanText::one_line(task.capability_key) + "  "}, {color, label}}) + "\n";

    if (task.capability_type == CapabilityType::AiConnector) {
        out += "  AI connector ID: ";
        out += styled(Style::Dim, task.ai_connector_id ? HumanText::one_line(*task.ai_connector_id) : "not created");
    } else {
        out += "  Database:        ";
        out += styled(
            Style::Dim,
            task.collection_id
                ? format_hyperlink(safe_display_text(shared::workers::sync_database_url(base_url, *task.collection_id)),
                                   StdStream::Err)
                : "not created");
    }
    out += "\n";
    out += "  Schedule:        " + format_schedule_interval(task.schedule.compact()) + "\n";

    out += "  " + styled(Style::Bold, "Health") + "\n";
    for (std::size_t i = 0; i < task.checks.size(); ++i) {
        VLX_TRY_ASSIGN(SyncTaskStatusCheck check, task.checks.at(i));
        // Four spaces, 14 padded columns and one space place the description after 19 columns,
        // unless the slug is wider than 14.
        out += "    " + padded(safe_display_text(check.slug), 14) + " " +
               styled(check_color(check.status), HumanText::one_line(check.description)) + "\n";
        if (check.error) out += std::string(17, ' ') + styled(Style::Dim, HumanText::one_line(*check.error)) + "\n";
    }

    const SyncTaskStats& stats = task.stats;
    out += "  " + styled(Style::Bold, "Stats") + "\n";
    out += "    Last succeeded:  " + ago_or_never(stats.last_succeeded_at, now_ms) + "\n";
    out += "    Last completed:  " + ago_or_never(stats.last_completed_at, now_ms) + "\n";
    out += "    Next run:        ";
    // The order decides what is shown: a known time wins even for a task that is executing or
    // disabled, and executing wins over disabled. With none of these the run is due, hence "now".
    if (task.next_run_at) {
        out += format_time_until(*task.next_run_at, now_ms);
    } else if (task.executing) {
        out += styled(Style::Bold, "running now");
    } else if (task.disabled) {
        out += styled(Style::Dim, "disabled");
    } else {
        out += "now";
    }
    out += "\n";
    out += "    Cycle:           " + std::to_string(stats.cycle_upserts_processed) + " upserts, " +
           std::to_string(stats.cycle_deletes_processed) + " deletes\n";
    out += "    Total:           " + std::to_string(stats.total_upserts_processed) + " upserts, " +
           std::to_string(stats.total_deletes_processed) + " deletes\n";
    out += "    Avg run:         ";
    // There may be no mean to show, in which case a dimmed dash stands in for the duration.
    if (std::optional<double> mean = stats.mean_run_duration_ms()) {
        out += format_duration_ms(*mean);
    } else {
        out += styled(Style::Dim, "-");
    }
    out += "\n";
    return {};
}

Status print_plain(const StatusEntries& entries) {
    return shared::printing::write_plain_lines(entries.size(), [&](std::string& out, std::size_t i) -> Status {
        VLX_TRY_ASSIGN(SyncTaskStatus task, entries.at(i));
        // One column serves both capability types: the connector ID for an AI connector, the
        // collection ID otherwise. Both are fields of task, so the reference stays valid for the
        // rest of this callback.
        const auto& target =
            task.capability_type == CapabilityType::AiConnector ? task.ai_connector_id : task.collection_id;
        const SyncTaskStats& stats = task.stats;
        VLX_TRY_ASSIGN(std::string execution, first_check_status(task, "execution"));
        VLX_TRY_ASSIGN(std::string scheduling, first_check_status(task, "scheduling"));
        VLX_TRY_ASSIGN(std::string performance, first_check_status(task, "performance"));
        // Each task gives the same eleven columns in a fixed order. Missing values become empty
        // strings instead of being left out, so later columns do not shift.
        append_plain_line(
            out, {task.capability_key, task.status, task.executing ? "true" : "false", execution, scheduling,
                  performance, target.value_or(""), std::to_string(stats.total_upserts_processed),
                  std::to_string(stats.total_deletes_processed), std::to_string(stats.consecutive_failure_count),
                  task.next_run_at ? whole_number(*task.next_run_at) : ""});
        return {};
    });
}

Status print_json_entries(const StatusEntries& entries) {
    // Held until the last element is written, since the elements are decoded and output one after
    // another.
    StdoutLock out;
    return write_json_elements(
        out, entries.size(),
        [&](std::size_t i) -> Result<SyncTaskStatusOutput> {
            VLX_TRY_ASSIGN(SyncTaskStatus task, entries.at(i));
            return to_output(std::move(task));
        },
        "Failed to serialize sync status");
}

// Redraws the blocks in place until the process is interrupted or a refresh
// fails. The cursor is hidden meanwhile and shown again on every way out.
Status watch(StatusEntries entries, Session& session, const StatusArgs& args) {
    // Never a busy loop: at least a second between two requests.
    std::uint64_t interval = std::max<std::uint64_t>(args.interval, 1);
    tui::write_terminal_control(tui::kHideCursor);
    CursorGuard cursor;
    // Declared after the cursor guard, so it is destroyed first when the function returns.
    tui::InterruptLatch latch(std_stream_fd(StdStream::Err), tui::kShowCursor);
    // Height of the last frame drawn. Zero means nothing has been drawn yet, so the first pass
    // does not move the cursor up; after a frame of 12 lines the next pass moves up 12 and clears
    // from there.
    std::size_t lines = 0;
    while (true) {
        if (latch.signal()) break;
        // Back to the top of the last frame, everything below it cleared, then the new frame.
        tui::write_terminal_control((lines > 0 ? "\x1b[" + std::to_string(lines) + "A" : std::string()) + "\x1b[J");
        {
            SyncReport text;
            if (entries.empty()) {
                text += kNoTasks;
            } else {
                VLX_TRY(write_status_blocks(text, entries, session.base_url, current_time_ms()));
                text += "\n" +
                        styled(Style::Dim,
                               "Polling every " + std::to_string(interval) + "s \xC2\xB7 press Ctrl+C to exit") +
                        "\n";
            }
            // The frame must be out before its lines are counted, as the count steers the next
            // cursor move. Too small a count would leave old rows standing, and too large a one
            // would clear text above the frame.
            text.flush();
            lines = text.lines();
        }

        // The cap of 365 days, 31,536,000 seconds, keeps a huge unsigned interval from turning
        // negative in the signed seconds type. A false result ends the loop.
        if (!latch.sleep_for(std::chrono::seconds(std::min<std::uint64_t>(interval, 86'400ULL * 365)))) break;
        auto refreshed = fetch_status_entries(session.client, session.worker_id, args.capability_key);
        // Checked before the result of the request, so a refresh that fails while the user presses
        // Ctrl+C is reported as an interruption and not as a request error.
        if (latch.signal()) break;
        if (!refreshed) return std::move(refreshed).error();
        entries = std::move(refreshed).value();
    }
    int signal_number = latch.signal();
    // Follows the shell convention for a process ended by a signal: SIGINT is 2, so the exit code
    // is 130.
    return CliError::exit_code_error("Interrupted", std::nullopt, 128 + signal_number);
}

}  // namespace

Status write_status_blocks(SyncReport& out, const StatusEntries& entries, const std::string& base_url, double now_ms) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Puts the blank line between blocks only, with none before the first or after the last.
        // The single print and the watch both come through here.
        if (i > 0) out += "\n";
        VLX_TRY_ASSIGN(SyncTaskStatus task, entries.at(i));
        VLX_TRY(append_block(out, task, base_url, now_ms));
    }
    return {};
}

Status run_status(const StatusArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(Session session, open_session(args.worker_id, ctx));
    VLX_TRY_ASSIGN(auto entries, fetch_status_entries(session.client, session.worker_id, args.capability_key));
    switch (args.output.mode()) {
        case OutputMode::Plain: return print_plain(entries);
        case OutputMode::Json: return print_json_entries(entries);
        case OutputMode::Human: break;
    }
    if (entries.empty()) {
        // Nothing found for a named key is an error, since the key may be mistyped. Without a key
        // it is an ordinary result, and the command succeeds. Plain and JSON output have returned
        // by now, so neither applies to them.
        if (args.capability_key) {
            return CliError::api_with_hint(
                "No sync or ai_connector tasks found for capability '" + safe_display_text(*args.capability_key) + "'",
                "Check the capability key with `vlx workers capabilities list`.");
        }
        write_sync_report(kNoTasks);
        return {};
    }
    // Redrawing moves the cursor on standard error, so it needs a terminal there. With that stream
    // redirected, the blocks are printed once even without the no-watch flag.
    if (!args.no_watch && is_terminal(StdStream::Err)) return watch(std::move(entries), session, args);
    SyncReport report;
    return write_status_blocks(report, entries, session.base_url, current_time_ms());
}

}  // namespace vlx::workers::sync
