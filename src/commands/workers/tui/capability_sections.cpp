/*
 * Turns the loaded state of one capability into styled lines and key hints, and draws nothing
 * itself. capability_view looks up the worker and then the capability, and gives nothing if one of
 * them is absent or not loaded. It then writes the heading, and the capability's tag picks the
 * section function whose lines follow. The section functions take what they show from their
 * arguments, and the current time comes in as now_ms, so the relative times of one view agree with
 * each other. Runs are tied to a capability by name through matching_runs.
 */
#include "commands/workers/tui/capability_sections.h"

#include <numeric>

#include "rpc/client.h"
#include "status.h"

namespace vlx::workers::tui {

namespace {

using vlx::tui::Color;
using vlx::tui::Style;

// As wide as the two blanks plus 17-column label of the Health and Stats rows, so a message on its
// own line starts under their values. Change the two together.
constexpr std::string_view kContinuation = "                   ";  // 19 blanks

Span dim(std::string text) { return Span{std::move(text), styles::dim()}; }
Span plain(std::string text) { return Span{std::move(text), {}}; }
Span heading(std::string text) { return Span{std::move(text), styles::header()}; }

// A substring test, not equality: the key "sync" also matches a run named "nightly-sync-2", and an
// empty key matches each run.
bool name_matches(const Run& run, std::string_view key) { return run.name.find(key) != std::string::npos; }

// The pointers refer into `runs`, so the result must not outlive that vector or a change to it.
// The order of `runs` is kept, which runs_section_lines relies on.
std::vector<const Run*> matching_runs(const std::vector<Run>& runs, std::string_view key) {
    std::vector<const Run*> out;
    for (const Run& run : runs) {
        if (name_matches(run, key)) out.push_back(&run);
    }
    return out;
}

Line continuation(const std::string& message) {
    return Line{plain(std::string(kContinuation)), dim(service_text(message))};
}

// Workspace "w1" and collection "c9" give "w1/ds/c9".
std::string ds_path(std::string_view workspace_id, const std::string& collection_id) {
    return service_text(workspace_id) + "/ds/" + service_text(collection_id);
}

}  // namespace

Line rule_line(int indent, int width) {
    // A negative indent would become a huge size after the cast, so it is raised to 0 first.
    std::string text(static_cast<std::size_t>(std::max(indent, 0)), ' ');
    // The rule character takes several bytes in UTF-8, so it is appended as a string instead of
    // using the fill constructor. A width of 0 or less adds none.
    for (int i = 0; i < width; ++i) text += "─";
    return Line{dim(std::move(text))};
}

std::vector<Line> sync_section_lines(const SyncTaskStatus* status, const std::vector<Run>& runs,
                                     std::string_view capability_key, std::string_view workspace_id, double now_ms) {
    // A null status is a normal case: capability_view passes it while the sync statuses are not
    // loaded or when none belongs to the capability.
    if (status == nullptr) return {Line{dim("Syncable status not available")}};
    std::vector<Line> lines;
    Span not_created = dim("not created");
    // The two kinds treat a missing database differently. An AI connector leaves the Database line
    // out and shows "not created" for a missing connector id, while other kinds keep the Database
    // line and show "not created" there.
    if (status->capability_type == vlx::CapabilityType::AiConnector) {
        lines.push_back(Line{dim("AI connector:    "),
                             status->ai_connector_id ? plain(service_text(*status->ai_connector_id)) : not_created});
        if (status->collection_id)
            lines.push_back(Line{dim("Database:        "), plain(ds_path(workspace_id, *status->collection_id))});
    } else {
        lines.push_back(Line{dim("Database:        "), status->collection_id
                                                           ? plain(ds_path(workspace_id, *status->collection_id))
                                                           : not_created});
    }
    lines.push_back(Line{dim("Schedule:        "), plain(format_schedule_interval(status->schedule.compact()))});

    lines.push_back(Line{heading("Health")});
    // The dash stands for an empty list of checks, not for checks that could not be read.
    if (status->checks.empty()) lines.push_back(Line{dim("  —")});
    for (std::size_t i = 0; i < status->checks.size(); ++i) {
        // Each check is read on its own and may fail. A failed read is skipped, so one bad entry
        // does not cost the rest of the section. `check` refers into `read`, which lives until the
        // end of this pass.
        Result<SyncTaskStatusCheck> read = status->checks.at(i);
        if (!read) continue;
        const SyncTaskStatusCheck& check = *read;
        lines.push_back(Line{dim("  " + pad_to(service_text(check.slug), 17)), plain(service_text(check.description))});
        if (check.error) lines.push_back(continuation(*check.error));
    }

    const SyncTaskStats& stats = status->stats;
    lines.push_back(Line{heading("Stats")});
    // A missing time means the event has not happened and reads "never", dimmed to set it apart
    // from a real time.
    auto ago = [&](const std::optional<double>& at) { return at ? plain(format_time_ago(*at, now_ms)) : dim("never"); };
    lines.push_back(Line{dim("  Last succeeded:  "), ago(stats.last_succeeded_at)});
    lines.push_back(Line{dim("  Last completed:  "), ago(stats.last_completed_at)});
    // The order of the tests decides: a known next time wins over executing, and executing wins
    // over disabled. A disabled task that is still executing therefore reads "running now", not
    // "paused". With none of the three, the run is due now.
    Span next = status->next_run_at ? plain(format_time_until(*status->next_run_at, now_ms))
                : status->executing ? Span{"running now", Style{}.bold()}
                : status->disabled  ? dim("paused")
                                    : plain("now");
    lines.push_back(Line{dim("  Next run:        "), next});
    lines.push_back(
        Line{dim("  Cycle:           "), plain(std::to_string(stats.cycle_upserts_processed) + " upserts, " +
                                               std::to_string(stats.cycle_deletes_processed) + " deletes")});
    lines.push_back(
        Line{dim("  Total:           "), plain(std::to_string(stats.total_upserts_processed) + " upserts, " +
                                               std::to_string(stats.total_deletes_processed) + " deletes")});
    // The mean is optional, so a task without one shows a dash and not a duration of zero.
    std::optional<double> mean = stats.mean_run_duration_ms();
    Span average = mean ? plain(format_duration_ms(*mean)) : plain("—");
    lines.push_back(Line{dim("  Avg run:         "), average});
    // The last error message is tied to the current streak: once the count is back at 0, neither
    // the count nor an old message is shown.
    if (stats.consecutive_failure_count != 0) {
        Style red = Style{}.fg(Color::Red);
        lines.push_back(Line{dim("  Failures:        "),
                             Span{std::to_string(stats.consecutive_failure_count) + " consecutive", red}});
        if (stats.last_failure_error_message) lines.push_back(continuation(*stats.last_failure_error_message));
    }
    // Counted by the same name match as the runs section. The line is left out when nothing
    // matches, which also covers runs that are not loaded.
    if (std::size_t recent = matching_runs(runs, capability_key).size(); recent != 0) {
        lines.push_back(Line{dim("  Recent runs:     "), plain(std::to_string(recent))});
    }
    return lines;
}

std::vector<Line> oauth_section_lines(const std::vector<std::pair<std::string, OauthState>>& states,
                                      std::string_view capability_key) {
    // The states are a list of pairs, not a map, so this is a linear search and the first entry
    // wins if a key occurs twice. The pointer refers into `states`.
    const OauthState* state = nullptr;
    for (const auto& [key, value] : states) {
        if (key == capability_key) {
            state = &value;
            break;
        }
    }
    // No entry means the state is not known yet, which is kept apart from "Not connected".
    if (state == nullptr) return {Line{dim("···")}};
    Span connected{"✓ Connected", Style{}.fg(Color::Green)};
    if (const auto* c = std::get_if<OauthConnected>(state)) {
        if (!c->expires_at) return {Line{connected, dim("    no expiry")}};
        return {Line{connected, dim("    expires " + service_text(format_timestamp(*c->expires_at)))}};
    }
    if (std::holds_alternative<OauthNotConnected>(*state)) {
        return {Line{Span{"✗ Not connected", Style{}.fg(Color::DarkGray)}, dim("    run `vlx workers oauth start`")}};
    }
    // With the other two states handled above, this must be a failure. std::get throws if the
    // variant holds something else, so a new alternative needs its own branch before this line.
    const auto& failed = std::get<OauthFailed>(*state);
    return {Line{Span{"✗ " + service_text(failed.message), Style{}.fg(Color::Red)}}};
}

std::vector<Line> runs_section_lines(const std::vector<Run>& runs, std::string_view capability_key) {
    std::vector<const Run*> matching = matching_runs(runs, capability_key);
    if (matching.empty()) return {Line{dim("No recent executions")}};
    std::size_t passed = 0;
    std::size_t failed = 0;
    for (const Run* run : matching) {
        // A run without an exit code has not finished. It counts in the total but neither as
        // passed nor as failed: five runs with three zero codes, one code of 2 and one unfinished
        // give "5 runs  (3 passed, 1 failed)", in yellow because of the one failure.
        if (!run->exit_code) continue;
        (*run->exit_code == 0 ? passed : failed) += 1;
    }
    Line summary{
        Span{std::to_string(matching.size()) + " runs", Style{}.fg(failed == 0 ? Color::Green : Color::Yellow)},
        dim("  (" + std::to_string(passed) + " passed, " + std::to_string(failed) + " failed)")};
    // Takes the first match as the latest run. Nothing is sorted here, so the caller must pass the
    // runs newest first. The early return above guarantees that there is a first element.
    const Run& last = *matching.front();
    Span exit = last.exit_code ? Span{exit_code_text(*last.exit_code),
                                      Style{}.fg(*last.exit_code == 0 ? Color::Green : Color::Red)}
                               : Span{"running", Style{}.fg(Color::Yellow)};
    Line last_line{Span{"Last run  ", styles::label()}, exit, dim("  "),
                   plain(service_text(format_timestamp(last.started_at)))};
    return {summary, last_line};
}

std::vector<Line> webhook_section_lines(const Capability& capability) {
    // The URL is read as it stands in the capability, so fill_webhook_urls has to run before this,
    // as capability_view does. Another tag or a missing URL gives "unavailable".
    std::optional<std::string> url = capability.tag == "webhook" ? capability.first_webhook_url() : std::nullopt;
    return {Line{dim("URL:             "), plain(url ? service_text(*url) : "unavailable")}};
}

// Each early return below means the same to the caller: there is nothing to show yet.
std::optional<CapabilityView> capability_view(const TuiApp& app, const CapabilityScreen& screen, double now_ms) {
    auto found = app.workers.details.find(screen.worker_id);
    if (found == app.workers.details.end()) return std::nullopt;
    const WorkerDetailState& detail = found->second;
    const auto* capabilities = loaded(detail.capabilities);
    if (capabilities == nullptr) return std::nullopt;
    // The capability is held by value, so filling in its webhook URLs changes this local object
    // and not the const app state. The pointer taken from it below is valid until the function
    // returns.
    std::optional<Capability> found_capability = find_capability(*capabilities, screen.capability_key);
    if (!found_capability) return std::nullopt;
    fill_webhook_urls(*found_capability, detail.webhook_base_url, app.workspace_id, screen.worker_id);
    const Capability* capability = &*found_capability;

    CapabilityType kind = parse_capability_type(capability->tag);
    // Stays null when the statuses are not loaded or have no matching entry. The Status line and
    // the trigger and pause hints then disappear. When set, it points into the detail's own list.
    const SyncTaskStatus* status = nullptr;
    if (const auto* statuses = loaded(detail.sync_status))
        status = find_sync_status(screen.capability_key, kind, *statuses);
    // Runs that are not loaded are treated as an empty list, so the section functions need no null
    // case. Both sides of the choice are const lvalues, so the reference binds without copying the
    // runs.
    static const std::vector<Run> kNoRuns;
    const std::vector<Run>& runs = loaded(detail.runs) ? *loaded(detail.runs) : kNoRuns;

    CapabilityView view;
    Style cyan = styles::label();
    view.lines.push_back(Line{Span{"  Name     ", cyan}, plain(service_text(screen.capability_key))});
    view.lines.push_back(
        Line{Span{"  Type     ", cyan},
             Span{service_text(capability->tag), Style{}.bold().fg(capability_type_color(capability->tag))}});
    if (status != nullptr) {
        // Disabled is tested first, so a paused task shows PAUSED in yellow even if its last
        // status was "error". A status not named here is shown in white with its own text.
        Color color = status->disabled                          ? Color::Yellow
                      : status->status == "error"               ? Color::Red
                      : status->status == "healthy"             ? Color::Green
                      : status->status == "warning"             ? Color::Yellow
                      : status->status == "initializing"        ? Color::Cyan
                      : status->status == "needs_configuration" ? Color::DarkGray
                                                                : Color::White;
        std::string text = status->disabled ? std::string("PAUSED") : service_text(status->status);
        view.lines.push_back(Line{Span{"  Status   ", cyan}, Span{std::move(text), Style{}.bold().fg(color)}});
    }
    view.lines.push_back(rule_line(2, 40));

    // The section is chosen by the raw tag, while the status lookup and the hints use the parsed
    // kind. A new kind of capability has to be considered in both places.
    const std::string& tag = capability->tag;
    std::vector<Line> section;
    if (tag == "sync" || tag == "ai_connector") {
        section = sync_section_lines(status, runs, screen.capability_key, screen.workspace_id, now_ms);
    } else if (tag == "tool" || tag == "action") {
        section = runs_section_lines(runs, screen.capability_key);
    } else if (tag == "oauth") {
        section = oauth_section_lines(detail.oauth_states, screen.capability_key);
    } else if (tag == "webhook") {
        section = webhook_section_lines(*capability);
    } else {
        section = {Line{dim("No details available.")}};
    }
    // The sections are built flush left and indented here in one place, so their own column widths
    // leave these two blanks out.
    for (Line& line : section) {
        line.spans.insert(line.spans.begin(), plain("  "));
        view.lines.push_back(std::move(line));
    }

    view.hints.emplace_back("↑↓", "scroll");
    // Keys that act on the task are offered when there is a status to act on. Pausing is limited
    // to the Sync kind, so an AI connector gets "trigger" alone.
    if (kind != CapabilityType::Other && status != nullptr) view.hints.emplace_back("t", "trigger");
    if (kind == CapabilityType::Sync && status != nullptr) {
        view.hints.emplace_back("p", status->disabled ? "resume sync" : "pause sync");
    }
    // Spelling out std::pair on the first entry fixes the element type for the bare braces after
    // it.
    for (auto [key, label] : {std::pair{"r", "refresh"}, {"esc", "back"}, {"?", "help"}, {"q", "quit"}}) {
        view.hints.emplace_back(key, label);
    }
    return view;
}

}  // namespace vlx::workers::tui
