/*
 * Renders one frame from the app state, painting from back to front: the top screen, then the open
 * popup, then the status line, each over what is already in the buffer. An error popup is the
 * exception and replaces the whole frame. The Workers screen first settles whether it is loading,
 * failed or empty, and then picks a layout by width: list and detail side by side, or the focused
 * one alone. Worker details are fetched as mutable pointers because drawing may update the scroll
 * positions kept in them.
 */
#include "commands/workers/tui/draw.h"

#include <algorithm>
#include <chrono>

#include "commands/workers/tui/draw_capabilities.h"
#include "commands/workers/tui/draw_detail.h"
#include "commands/workers/tui/draw_run_log.h"
#include "commands/workers/tui/overlays.h"
#include "commands/workers/tui/panels.h"
#include "commands/workers/tui/worker_list.h"
#include "tui/layout.h"
#include "tui/text.h"
#include "tui/widgets.h"
#include "util/display_text.h"
#include "util/overloaded.h"

namespace vlx::workers::tui {

namespace {

using vlx::tui::Color;
using vlx::tui::Direction;
using vlx::tui::Length;
using vlx::tui::Line;
using vlx::tui::Min;
using vlx::tui::Rect;
using vlx::tui::Span;

using Hints = std::vector<std::pair<std::string, std::string>>;

const Hints kEmptyListHints = {{"r", "refresh"}, {"esc", "back"}, {"?", "help"}, {"q", "quit"}};
const Hints kLoadFailureHints = {{"r", "retry"}, {"?", "help"}, {"q", "quit"}};
const Hints kMasterDetailHints = {{"↑↓", "navigate"}, {"tab", "switch pane"}, {"←→", "tabs"}, {"enter", "select"},
                                  {"r", "refresh"},   {"esc", "back"},        {"?", "help"},  {"q", "quit"}};
const Hints kNarrowListHints = {{"↑↓", "navigate"}, {"/", "filter"}, {"enter", "view detail"},
                                {"r", "refresh"},   {"esc", "back"}, {"?", "help"},
                                {"q", "quit"}};
const Hints kNarrowDetailHints = {{"←→", "switch tabs"},   {"↑↓", "navigate"}, {"enter", "select"}, {"r", "refresh"},
                                  {"esc", "back to list"}, {"?", "help"},      {"q", "quit"}};

// A line centred on one row of `area`.
void centred_row(vlx::tui::Buffer& buf, const Rect& area, int row, const Line& line) {
    // Rows outside the area are dropped, so callers can compute positions around the middle
    // without checking the height first.
    if (row < area.y || row >= area.bottom()) return;
    vlx::tui::draw_aligned_line(buf, Rect{area.x, row, area.width, 1}, line, vlx::tui::Alignment::Center);
}

vlx::tui::Style border_for(bool focused) { return focused ? styles::focused_border() : styles::unfocused_border(); }

void draw_worker_table(vlx::tui::Buffer& buf, const TuiApp& app, const WorkersScreen& screen, const Rect& area,
                       bool compact) {
    // The filter text is applied first, and the result is then turned into the rows to show. Table
    // and state are built anew from the selection on each call, so nothing is kept here between
    // frames.
    std::vector<const WorkerRow*> rows =
        visible_worker_rows(filter_workers(app.workers.list, screen.filter.text), app.workers.list);
    WorkerTable table = build_worker_table(rows, screen.selected, compact);
    table.table.render(buf, area, table.state);
}

void draw_master_detail(vlx::tui::Frame& frame, TuiApp& app, const WorkersScreen& screen) {
    vlx::tui::Buffer& buf = frame.buffer();
    vlx::tui::Block outer = panel_block(app.breadcrumb(), hint_line(kMasterDetailHints));
    outer.render(buf, frame.area());
    // The list has a fixed 35 columns, and the detail takes the rest, with 40 as its minimum.
    auto [list_area, detail_area] =
        vlx::tui::split2(outer.inner(frame.area()), Direction::Horizontal, {Length(35), Min(40)});

    std::string title = "Workers";
    // Shows the filter state in the title: no filter gives "Workers", an empty one "Workers (/)",
    // and the text "abc" gives "Workers / abc". The filter therefore stays visible once its input
    // row is gone.
    if (screen.filter.text) title += screen.filter.text->empty() ? " (/)" : " / " + *screen.filter.text;
    vlx::tui::Block list_block = panel_block(title).border_style(border_for(screen.focus == Pane::List));
    list_block.render(buf, list_area);
    Rect list_inner = list_block.inner(list_area);
    // The input row takes one line from the table while the filter is being edited. Afterwards the
    // table gets the full height back.
    if (screen.filter.editing) {
        auto [table_area, filter_area] = vlx::tui::split2(list_inner, Direction::Vertical, {Min(1), Length(1)});
        draw_worker_table(buf, app, screen, table_area, true);
        draw_filter_line(buf, screen.filter.text.value_or(""), filter_area);
    } else {
        draw_worker_table(buf, app, screen, list_inner, true);
    }

    // Null when there is no detail to show for the selection. The frame is still drawn, with an
    // empty title and a prompt inside.
    WorkerDetailState* detail = screen.detail_mut(app.workers);
    vlx::tui::Block detail_block =
        panel_block(detail ? detail->worker.name : "").border_style(border_for(screen.focus == Pane::Detail));
    detail_block.render(buf, detail_area);
    Rect detail_inner = detail_block.inner(detail_area);
    if (detail) {
        draw_worker_detail(buf, *detail, detail_inner, detail->tab, app.ticks);
    } else {
        vlx::tui::draw_line(buf, detail_inner.x, detail_inner.y, Line("Select a worker to view details", styles::dim()),
                            detail_inner.width);
    }
}

void draw_worker_list_screen(vlx::tui::Frame& frame, TuiApp& app, const WorkersScreen& screen) {
    vlx::tui::Buffer& buf = frame.buffer();
    vlx::tui::Block panel = panel_block(app.breadcrumb(), hint_line(kNarrowListHints));
    panel.render(buf, frame.area());
    // The bottom row is set aside even without a filter, so the table keeps its height when
    // filtering starts.
    auto [table_area, filter_area] =
        vlx::tui::split2(panel.inner(frame.area()), Direction::Vertical, {Min(1), Length(1)});
    draw_worker_table(buf, app, screen, table_area, false);
    // Unlike the two-pane layout, this shows the filter for as long as it is set, because the
    // title here is the breadcrumb and does not mention it.
    if (screen.filter.text) draw_filter_line(buf, *screen.filter.text, filter_area);
}

void draw_worker_detail_screen(vlx::tui::Frame& frame, TuiApp& app, const WorkersScreen& screen) {
    // Without a detail the panel and its hints are still drawn, so the user can see how to go
    // back.
    WorkerDetailState* detail = screen.detail_mut(app.workers);
    std::string title = "vlx › Workers › " + (detail ? detail->worker.name : std::string());
    vlx::tui::Block panel = panel_block(title, hint_line(kNarrowDetailHints));
    panel.render(frame.buffer(), frame.area());
    if (detail) draw_worker_detail(frame.buffer(), *detail, panel.inner(frame.area()), detail->tab, app.ticks);
}

// The wall clock in milliseconds since the epoch, for times shown relative to now.
double wall_clock_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

void draw_filter_line(vlx::tui::Buffer& buf, std::string_view text, const Rect& area) {
    // Clears first, so that characters already drawn in this area do not show behind a shorter
    // text.
    vlx::tui::clear_area(buf, area);
    Line line({Span("/ ", styles::fg(Color::Cyan).bold()), Span(vlx::tui::clean_service_text(text)),
               Span("█", styles::fg(Color::Cyan))});
    vlx::tui::draw_line(buf, area.x, area.y, line, area.width);
}

void draw_workers_screen(vlx::tui::Frame& frame, TuiApp& app, const WorkersScreen& screen) {
    vlx::tui::Buffer& buf = frame.buffer();
    Rect area = frame.area();
    // The order of these tests matters. The list may also be empty while it loads or after a
    // failure, so "No workers found." must come last. Loading comes before the error, so a retry
    // shows progress even if an old error is still set.
    if (screen.loading) {
        draw_message_panel(buf, area, app.breadcrumb(), {Line("Loading workers...", styles::dim())});
        return;
    }
    if (screen.load_error) {
        vlx::tui::Block panel = panel_block(app.breadcrumb(), hint_line(kLoadFailureHints));
        panel.render(buf, area);
        Rect inner = panel.inner(area);
        // Puts the heading just above the middle and the message two rows below it: ten inner rows
        // place them at offsets 4 and 6. With two rows the heading is at offset 0, and centred_row
        // drops the message.
        int first = inner.y + inner.height / 2 - 1;
        centred_row(buf, inner, first, Line("Failed to load workers", styles::error_heading()));
        centred_row(buf, inner, first + 2, Line(vlx::tui::clean_service_text(*screen.load_error), styles::dim()));
        return;
    }
    // Looks at the full list, not the filtered one. A filter without matches still draws the
    // table, so the filter can be changed.
    if (app.workers.list.empty()) {
        vlx::tui::Block panel = panel_block(app.breadcrumb(), hint_line(kEmptyListHints));
        panel.render(buf, area);
        Rect inner = panel.inner(area);
        centred_row(buf, inner, inner.y + inner.height / 2, Line("No workers found.", styles::dim()));
        return;
    }
    // The limit is inclusive: 100 columns give both panes, 99 give the focused one. Focus is kept
    // in the screen, so resizing across the limit does not lose it.
    if (area.width >= kMasterDetailMinWidth) {
        draw_master_detail(frame, app, screen);
    } else if (screen.focus == Pane::List) {
        draw_worker_list_screen(frame, app, screen);
    } else {
        draw_worker_detail_screen(frame, app, screen);
    }
}

// Draws the message right-aligned on the second row from the bottom. For a success message in a
// frame 100 wide, room is 50 - (4 + 4) = 42. A text of 42 columns makes a line of 46 with its sign
// and blanks, starting at column 52 and leaving two columns free at the right.
void draw_status_line(vlx::tui::Buffer& buf, const StatusMessage& status) {
    Rect frame = buf.area();
    std::string prefix;
    Color color = Color::DarkGray;
    switch (status.kind) {
        case StatusKind::Success:
            prefix = "✓ ";
            color = Color::Green;
            break;
        case StatusKind::Error:
            prefix = "⚠ ";
            color = Color::Yellow;
            break;
        case StatusKind::Info: break;
    }
    // The room for the text is half the width less the sign's four bytes and four columns of
    // margin; the text is measured and cut in display columns.
    std::size_t room = static_cast<std::size_t>(std::max(frame.width / 2 - static_cast<int>(prefix.size() + 4), 0));
    std::string text = vlx::tui::clean_service_text(status.text);
    // The ellipsis is added after the cut, so a shortened text takes one column more than room.
    if (text_display_width(text) > room) text = std::string(truncate_to_display_width(text, room)) + "…";
    std::string line = " " + prefix + text + " ";
    int width = std::min(frame.width - 2, static_cast<int>(text_display_width(line)));
    // Frames of two columns or less have no space for the line, so nothing is drawn.
    if (width <= 0) return;
    int col = std::max(frame.width - width - 2, 0);
    vlx::tui::draw_line(buf, frame.x + col, frame.y + frame.height - 2, Line(line, styles::fg(color).bold()), width);
}

// The app is not const because drawing stores scroll positions in it.
void draw_screen(vlx::tui::Frame& frame, TuiApp& app) {
    vlx::tui::Buffer& buf = frame.buffer();
    // Handled before anything else is drawn: the error screen stands alone, without the screen
    // below it or the status line.
    if (app.overlay) {
        if (const auto* error = std::get_if<overlay::Error>(&*app.overlay)) {
            draw_error_screen(buf, app, *error);
            return;
        }
    }
    // The clock is read once for the capability screen and handed down, so its relative times
    // share one moment.
    std::visit(Overloaded{
                   [&](const WorkersScreen& s) { draw_workers_screen(frame, app, s); },
                   [&](const CapabilityScreen& s) { draw_capability_screen(buf, app, s, wall_clock_ms()); },
                   [&](const RunLogsScreen&) { draw_run_logs(buf, app); },
               },
               app.top());
    // Drawn after the screen so that the popup covers it. The Error arm does nothing because that
    // case has already returned, but std::visit needs a handler for each alternative. The activity
    // log is taken by mutable reference, as drawing it updates its offset.
    if (app.overlay) {
        std::visit(Overloaded{
                       [&](const overlay::Error&) {},
                       [&](const overlay::Confirm& c) { draw_confirm_dialog(buf, c.action); },
                       [&](const overlay::Help& h) { draw_help_overlay(buf, h.entries); },
                       [&](overlay::ActivityLog& log) { draw_activity_log_overlay(buf, app, log); },
                   },
                   *app.overlay);
    }
    // Last, so the message stays readable over a popup.
    if (app.status) draw_status_line(buf, *app.status);
}

}  // namespace vlx::workers::tui
