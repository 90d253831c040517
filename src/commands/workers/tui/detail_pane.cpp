/*
 * Converts worker, run, secret and filter data into styled text and table rows for the detail
 * pane, and keeps no state between calls. Absent fields of a worker or run become a dash, so a
 * column never looks broken by a gap. The plain text lists are aligned here with pad_to, while the
 * two tables get their column widths from the constants in the header.
 */
#include "commands/workers/tui/detail_pane.h"

#include "status.h"
#include "util/unicode_case.h"

namespace vlx::workers::tui {

namespace {

using vlx::tui::Color;
using vlx::tui::Style;

constexpr std::array<std::string_view, 10> kSpinner = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};
constexpr std::size_t kLabelWidth = 15;
constexpr std::size_t kEnvKeyWidth = 30;

// An empty string counts as absent, so a blank name also shows "-".
std::string or_dash(const std::optional<std::string>& text) {
    return text && !text->empty() ? service_text(*text) : std::string("-");
}

}  // namespace

// The remainder keeps the index in range for any tick count and makes the animation loop: tick 23
// gives index 3.
std::string_view spinner_frame(std::uint64_t ticks) { return kSpinner[ticks % kSpinner.size()]; }

// The value is taken as it is, so callers clean service text first, as worker_info_lines does.
Line labeled_line(std::string_view label, std::string_view value) {
    return Line{Span("  " + pad_to(label, kLabelWidth), styles::label()), Span(std::string(value))};
}

std::vector<Line> worker_info_lines(const Worker& worker) {
    return {
        labeled_line("Worker ID", service_text(worker.worker_id)),
        labeled_line("Created", service_text(format_timestamp(worker.created_at))),
        labeled_line("Updated", service_text(format_timestamp(worker.updated_at))),
        labeled_line("Updated by", or_dash(worker.updated_by_name)),
    };
}

// The dash covers two cases: the statuses are not loaded, or they are loaded but have no entry for
// this key and type.
Span capability_status_cell(const Capability& capability, const LoadState<std::vector<SyncTaskStatus>>& sync_status) {
    const SyncTaskStatus* entry = nullptr;
    if (const auto* statuses = loaded(sync_status)) {
        entry = find_sync_status(capability.key, parse_capability_type(capability.tag), *statuses);
    }
    if (entry == nullptr) return {"—", styles::dim()};
    Style bold = Style{}.bold();
    // Tested before the status text, so a disabled capability reads PAUSED whatever its last
    // status was.
    if (entry->disabled) return {"PAUSED", bold.fg(Color::Yellow)};
    const std::string& status = entry->status;
    // The comparison uses the status as received, in lower case. Upper-casing happens afterwards
    // and for display alone. Unknown values stay visible in white.
    Color color = status == "error"                 ? Color::Red
                  : status == "healthy"             ? Color::Green
                  : status == "warning"             ? Color::Yellow
                  : status == "initializing"        ? Color::Cyan
                  : status == "needs_configuration" ? Color::DarkGray
                                                    : Color::White;
    return {service_text(to_upper_unicode(status)), bold.fg(color)};
}

// The cells must stay in the order of kCapabilityHeader.
vlx::tui::Row capability_row(const Capability& capability, const LoadState<std::vector<SyncTaskStatus>>& sync_status) {
    return vlx::tui::Row{
        Line(service_text(capability.key)),
        Line(service_text(to_upper_unicode(capability.tag)), Style{}.bold().fg(capability_type_color(capability.tag))),
        Line({capability_status_cell(capability, sync_status)}),
    };
}

// The pointers are dereferenced without a test and must not be null. The cells follow the order of
// kRunHeader and kRunWidths.
std::vector<vlx::tui::Row> build_run_rows(const std::vector<const Run*>& runs) {
    std::vector<vlx::tui::Row> rows;
    rows.reserve(runs.size());
    for (const Run* run : runs) {
        // A run without an exit code is unfinished, not failed: it shows "—" and keeps the normal
        // colour. Exit code 0 is not marked either.
        bool failed = run->exit_code && *run->exit_code != 0;
        vlx::tui::Row row{
            Line(service_text(run->run_id), styles::dim()),
            Line(service_text(run->name)),
            Line(or_dash(run->actor_name)),
            Line(run->exit_code ? exit_code_text(*run->exit_code) : "—"),
            Line(service_text(format_timestamp(run->started_at))),
            Line(run->ended_at ? service_text(format_timestamp(*run->ended_at)) : "—"),
        };
        if (failed) row.style(Style{}.fg(Color::Red));
        rows.push_back(std::move(row));
    }
    return rows;
}

Line run_filter_line(const TextFilter& filter) {
    Line line{Span(" / ", Style{}.fg(Color::Cyan).bold()), Span(service_text(filter.text.value_or("")))};
    // The filter can remain set after editing ends. The cursor then gives way to the hint on how
    // to clear it.
    if (filter.editing) {
        line.push(Span("█", Style{}.fg(Color::Cyan)));
    } else {
        line.push(Span("  (Esc to clear)", styles::dim()));
    }
    return line;
}

Line env_hint_line() {
    return Line{Span("hint: ", Style{}.fg(Color::Cyan).bold()),
                Span("use `vlx workers env` to manage env vars", styles::dim())};
}

std::vector<Line> env_lines(const std::vector<Secret>& secrets) {
    std::vector<Line> lines;
    // The four extra lines are the header, the blank under it, the blank after the list and the
    // hint: three secrets give seven lines.
    lines.reserve(secrets.size() + 4);
    lines.push_back(Line{Span(pad_to("KEY", kEnvKeyWidth), styles::header()), Span("CREATED", styles::header())});
    lines.push_back(Line());
    for (const Secret& secret : secrets) {
        // Padded to the same width as the KEY heading, which keeps the dates under CREATED.
        lines.push_back(Line{Span(pad_to(service_text(secret.key), kEnvKeyWidth)),
                             Span(service_text(format_timestamp(secret.created_at)), styles::dim())});
    }
    lines.push_back(Line());
    lines.push_back(env_hint_line());
    return lines;
}

}  // namespace vlx::workers::tui
