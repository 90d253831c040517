// The worker browser's drawing: each screen state rendered into a buffer and compared with its
// text snapshot, plus the styles that matter.
#include <gtest/gtest.h>

#include <string>

#include "commands/workers/tui/draw.h"
#include "commands/workers/tui/overlays.h"
#include "commands/workers/tui/panels.h"
#include "commands/workers/tui/worker_list.h"
#include "support/snapshot.h"

namespace vlx::workers::tui {
namespace {

// Keeps the blanks at the end of each row, so a comparison also checks that the right border
// stands in its column.
std::string screen_text(const vlx::tui::Buffer& b) {
    std::string out;
    for (int row = b.area().top(); row < b.area().bottom(); ++row) out += b.row_text(row) + "\n";
    return out;
}

// The frame as text with the blanks at the end of each row trimmed.
std::string trimmed_text(const vlx::tui::Buffer& b) {
    std::string out;
    for (int row = b.area().top(); row < b.area().bottom(); ++row) {
        std::string line = b.row_text(row);
        // On a row of blanks find_last_not_of returns npos, and adding 1 wraps it to 0, so the
        // whole row is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

// Compares a frame with tests/data/workers_tui/<name>.txt (see support/snapshot.h).
void expect_snapshot(const vlx::tui::Buffer& b, const std::string& name) {
    // The frame is trimmed before the comparison, so the stored files hold no blanks at the end of
    // a row. Colours are not part of the text and need checks of their own.
    EXPECT_TRUE(test::matches_snapshot("workers_tui/" + name + ".txt", trimmed_text(b)));
}

Worker worker(std::string id, std::string name) {
    Worker w;
    w.worker_id = std::move(id);
    w.name = std::move(name);
    return w;
}

// Without further arguments the health is pending, as for a worker whose status has not arrived.
WorkerRow row(std::string id, std::string name, RowHealth::State state = RowHealth::State::Pending,
              std::string text = "") {
    return WorkerRow{worker(std::move(id), std::move(name)), RowHealth{state, std::move(text)}};
}

// A browser whose worker list has loaded.
TuiApp loaded_app(std::vector<WorkerRow> rows) {
    // A new app starts out loading with an empty list. The pending work is dropped and the loading
    // flag cleared, so that the screen shows the given rows. Colours are switched on explicitly
    // because several tests check them.
    TuiApp app("space-1");
    app.no_color = false;
    app.pending.clear();
    app.workers.list = std::move(rows);
    app.workers_screen().loading = false;
    return app;
}

// The frame draws into b, which is then returned. The app is not const because drawing writes back
// to it: the activity log test reads the scroll offset that a draw has set.
vlx::tui::Buffer draw(TuiApp& app, int width, int height) {
    vlx::tui::Buffer b(vlx::tui::Rect{0, 0, width, height});
    vlx::tui::Frame frame(b);
    draw_screen(frame, app);
    return b;
}

// The order is not alphabetical, the second name has characters two columns wide, and the third
// worker has no health to show. Just the third one matches the filter "ab" used below.
std::vector<WorkerRow> three_workers() {
    return {row("wrk_0001", "billing-sync", RowHealth::State::Text, "healthy"),
            row("wrk_0002", "日本語ワーカー", RowHealth::State::Text, "error"),
            row("wrk_0003", "ab-reports", RowHealth::State::None)};
}

// Checks the shared panel pieces without an app. Escape codes in a title are dropped, and a single
// message line is centred both ways.
TEST(WorkersTuiPanels, PanelWithHintsAndMessage) {
    vlx::tui::Buffer b(vlx::tui::Rect{0, 0, 30, 7});
    draw_message_panel(b, b.area(), "Work\x1b[31mers", {vlx::tui::Line("Loading workers...", styles::dim())});
    EXPECT_EQ(screen_text(b), "╭ Workers ───────────────────╮\n"
                              "│                            │\n"
                              "│                            │\n"
                              "│     Loading workers...     │\n"
                              "│                            │\n"
                              "│                            │\n"
                              "╰────────────────────────────╯\n");
    // at() takes the column first, then the row; this cell lies within the message, which covers
    // columns 6 to 23 of row 3.
    EXPECT_EQ(b.at(10, 3).modifiers, vlx::tui::kDim);

    vlx::tui::Line hints = hint_line({{"r", "retry"}, {"q", "quit"}});
    EXPECT_EQ(hints.text(), " r retry · q quit ");
    // Clears the first panel, so that nothing of it is left around the smaller one drawn next.
    b.reset();
    panel_block("", hints).render(b, vlx::tui::Rect{0, 0, 30, 3});
    EXPECT_EQ(b.row_text(0), "╭  ──────────────────────────╮");  // an empty title is two blanks
    EXPECT_EQ(b.row_text(2), "╰ r retry · q quit ──────────╯");
    EXPECT_EQ(b.at(2, 2).modifiers, vlx::tui::kBold | vlx::tui::kDim);  // key: bold and dim
    EXPECT_EQ(b.at(4, 2).modifiers, vlx::tui::kBold | vlx::tui::kDim);  // label: dim over the bold base
}

// Three states without any rows, each with a fresh app so that no flag carries over.
TEST(WorkersTuiDraw, WorkersScreenStates) {
    {
        TuiApp app("space-1");  // loading; an older load error is not shown
        app.workers_screen().load_error = "boom";
        vlx::tui::Buffer b = draw(app, 40, 7);
        expect_snapshot(b, "loading");
    }
    {
        // The same error field as above, but with the loading flag off, so this time it is shown.
        // The escape codes in it must not reach the frame.
        TuiApp app = loaded_app({});
        app.workers_screen().load_error = "Request failed: \x1b[31m503\x1b[0m Service Unavailable";
        vlx::tui::Buffer b = draw(app, 60, 9);
        expect_snapshot(b, "load_failed");
        EXPECT_EQ(b.at(19, 3).fg, vlx::tui::Color::Red);  // "Failed to load workers" starts one row above the middle
    }
    {
        TuiApp app = loaded_app({});
        // The filter is set although there are no workers at all. The list that has workers but no
        // match is covered in the next test.
        app.workers_screen().filter.text = "zz";
        expect_snapshot(draw(app, 50, 7), "empty_list");
    }
}

// A frame of 100 columns shows the list and the detail side by side; 99 columns, in the next test,
// show one pane. The same app is changed step by step, so each draw builds on the settings before
// it.
TEST(WorkersTuiDraw, MasterDetailFromOneHundredColumns) {
    TuiApp app = loaded_app(three_workers());
    WorkersScreen& screen = app.workers_screen();
    screen.selected = 1;
    // An empty filter text differs from none: the text is optional, and here it is set but still
    // has no characters.
    screen.filter.text = "";
    screen.filter.editing = true;  // right after the filter key
    vlx::tui::Buffer wide = draw(app, 100, 9);
    expect_snapshot(wide, "master_detail_filter_editing");
    // Column 0 belongs to the outer border, so 1 and 36 are the left borders of the list and
    // detail panes. Their style tells which pane has the focus.
    EXPECT_EQ(wide.at(1, 2).fg, vlx::tui::Color::Cyan);      // the focused list pane
    EXPECT_EQ(wide.at(36, 2).modifiers, vlx::tui::kDim);     // the detail pane is not focused
    EXPECT_EQ(wide.at(3, 4).bg, vlx::tui::Color::DarkGray);  // the selected row

    screen.filter.text = "ab";
    screen.filter.editing = false;
    // The filter leaves one row, so index 0 now stands for "wrk_0003", whose detail state is added
    // below under that ID.
    screen.selected = 0;
    screen.focus = Pane::Detail;
    WorkerDetailState detail;
    detail.worker = worker("wrk_0003", "ab-reports");
    app.workers.details.emplace("wrk_0003", detail);
    vlx::tui::Buffer filtered = draw(app, 100, 9);
    // Blanks columns 37 to 97 and rows 2 to 6, which keeps the pane's borders in the comparison
    // but not its contents.
    filtered.clear(vlx::tui::Rect{37, 2, 61, 5});  // the pane's inside has tests of its own
    expect_snapshot(filtered, "master_detail_filtered");

    screen.filter.text = "nothing matches";  // an empty table with its header, not "No workers found."
    // The selection is still 0 although no row matches, so drawing has to cope with an index that
    // points at nothing.
    expect_snapshot(draw(app, 100, 6), "master_detail_no_match");
}

TEST(WorkersTuiDraw, NarrowFramesShowOnePane) {
    TuiApp app = loaded_app(three_workers());
    WorkersScreen& screen = app.workers_screen();
    screen.filter.text = "ab";
    // One column short of the width for two panes.
    expect_snapshot(draw(app, 99, 8), "narrow_list_filter");

    // Removes the text altogether, which ends the filter, where an empty string would leave one
    // set.
    screen.filter.text.reset();
    expect_snapshot(draw(app, 40, 7), "narrow_list_40");  // the name column gives way first

    screen.focus = Pane::Detail;
    vlx::tui::Buffer no_detail = draw(app, 60, 5);
    // No detail state exists yet, so the place for the worker's name in the title is empty.
    // Searching with rfind from position 0 tests whether the row starts with the text.
    EXPECT_EQ(no_detail.row_text(0).rfind("╭ vlx › Workers ›  ─", 0), 0u);

    WorkerDetailState detail;
    detail.worker = worker("wrk_0001", "billing-sync");
    app.workers.details.emplace("wrk_0001", detail);
    vlx::tui::Buffer narrow = draw(app, 60, 5);
    // Blanks everything within the border of the 60 by 5 frame, so the comparison is about the
    // border and its title.
    narrow.clear(vlx::tui::Rect{1, 1, 58, 3});  // the pane's inside has tests of its own
    expect_snapshot(narrow, "narrow_detail");
}

// The list scrolls just far enough to show the selected worker on the last table row. With 20 rows
// and index 40, the first one shown is 40 - 19 = 21. Table rows start at frame row 2, below the
// border and the header, and end at row 21.
TEST(WorkersTuiDraw, LongListKeepsTheSelectedRowLast) {
    std::vector<WorkerRow> rows;
    for (int i = 0; i < 50; ++i) rows.push_back(row("w" + std::to_string(i), "worker-" + std::to_string(i)));
    TuiApp app = loaded_app(std::move(rows));
    app.workers_screen().selected = 40;
    vlx::tui::Buffer b = draw(app, 60, 24);  // 24 rows: borders, header, filter row leave 20 table rows
    EXPECT_EQ(b.row_text(2).rfind("│  worker-21 ", 0), 0u);
    EXPECT_EQ(b.row_text(21).rfind("│▸ worker-40 ", 0), 0u);
    EXPECT_EQ(b.row_text(22).rfind("│   ", 0), 0u);  // the filter row stays empty
}

// Covers the health cell first, then the step from indices to visible rows to table cells.
TEST(WorkersTuiDraw, WorkerRowsAndHealth) {
    struct Case {
        RowHealth health;
        std::string text;
        vlx::tui::Style style;
    };
    // The text is put in capitals for display, but the colour depends on the original spelling.
    // "healthy" is green, while "Healthy" gives the same text and stays dim, as does a word
    // without a colour such as "initializing".
    const Case cases[] = {
        {{RowHealth::State::Pending, ""}, "…", styles::dim()},
        {{RowHealth::State::None, ""}, "—", styles::dim()},
        {{RowHealth::State::Text, "error"}, "ERROR", styles::fg(vlx::tui::Color::Red)},
        {{RowHealth::State::Text, "healthy"}, "HEALTHY", styles::fg(vlx::tui::Color::Green)},
        {{RowHealth::State::Text, "warning"}, "WARNING", styles::fg(vlx::tui::Color::Yellow)},
        {{RowHealth::State::Text, "initializing"}, "INITIALIZING", styles::dim()},
        {{RowHealth::State::Text, "Healthy"}, "HEALTHY", styles::dim()},  // exact comparisons
    };
    for (const Case& c : cases) {
        vlx::tui::Line cell = health_cell(c.health);
        EXPECT_EQ(cell.text(), c.text);
        EXPECT_EQ(cell.spans[0].style, c.style) << c.text;
    }
    std::vector<WorkerRow> list = three_workers();
    // The first argument holds indices into the list, and the result keeps their order: 2 then 0
    // gives "ab-reports" before "billing-sync". The result points into the list, which therefore
    // has to outlive it.
    std::vector<const WorkerRow*> refs = visible_worker_rows({2, 0}, list);
    // Ends the test on a wrong size, since the lines below index into the result.
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0]->worker.name, "ab-reports");
    EXPECT_EQ(build_worker_rows(refs, true)[0].cells.size(), 2u);  // no ID in the compact form
    EXPECT_EQ(build_worker_rows(refs, false)[1].cells[1].text(), "wrk_0001");
    EXPECT_TRUE(visible_worker_rows({}, list).empty());
}

// Checks where the line stands, how long texts are cut, and that an error screen covers it.
TEST(WorkersTuiDraw, StatusLine) {
    struct Case {
        const char* name;
        int width;
        StatusKind kind;
        std::string text;
        std::string row;  // the second-to-last row, trimmed
    };
    // "✓ Saved" takes 7 columns, 9 with its blanks. At width 40 the line ends before column 38, so
    // it starts at 29 and the sign is at 30. In the cut cases the text, with its ellipsis, gets
    // half the width less seven: 13 columns of 40, and 1 of 16, which is the ellipsis alone. Two
    // columns leave no room for any line.
    const Case cases[] = {
        // the line (one blank, sign, text, one blank) ends two columns before the right edge
        {"success", 40, StatusKind::Success, "Saved", std::string(30, ' ') + "✓ Saved"},
        {"info has no sign", 40, StatusKind::Info, "Refreshing", std::string(27, ' ') + "Refreshing"},
        {"cut to the room", 40, StatusKind::Error, std::string(100, 'x'),
         std::string(22, ' ') + "⚠ " + std::string(12, 'x') + "…"},
        {"room of nothing", 16, StatusKind::Success, "Saved", std::string(10, ' ') + "✓ …"},
        {"too narrow", 2, StatusKind::Success, "Saved", ""},
    };
    for (const Case& c : cases) {
        // With four rows, the second-to-last is row 2, just above where a bottom border would be.
        vlx::tui::Buffer b(vlx::tui::Rect{0, 0, c.width, 4});
        draw_status_line(b, StatusMessage{c.text, c.kind, {}});
        std::string line = b.row_text(2);
        line.erase(line.find_last_not_of(' ') + 1);
        EXPECT_EQ(line, c.row) << c.name;
    }
    vlx::tui::Buffer b(vlx::tui::Rect{0, 0, 80, 4});
    draw_status_line(b, StatusMessage{std::string(300, 'y'), StatusKind::Success, {}});
    std::string line = b.row_text(2);
    // Both sides are byte positions, so this says that the ellipsis comes directly after the last
    // "y".
    EXPECT_EQ(line.find("…"), line.rfind('y') + 1);
    // Half of 80 less seven is 33 columns: 32 letters and the ellipsis.
    EXPECT_EQ(std::count(line.begin(), line.end(), 'y'), 32);
    EXPECT_EQ(b.at(77, 2).symbol, " ");  // the line ends two columns before the edge
    EXPECT_EQ(b.at(76, 2).fg, vlx::tui::Color::Green);

    TuiApp app = loaded_app(three_workers());  // the error screen hides the status line
    app.set_status(StatusKind::Success, "Saved");
    app.overlay = overlay::Error{"Could not load", std::nullopt};
    EXPECT_EQ(trimmed_text(draw(app, 40, 9)).find("Saved"), std::string::npos);
}

// The hint is optional, and the second overlay replaces the first, so the same app serves for both
// frames.
TEST(WorkersTuiOverlays, ErrorScreenWithAndWithoutHint) {
    TuiApp app = loaded_app(three_workers());
    app.overlay = overlay::Error{"Failed to list workers: unauthorized", std::string("Run `vlx login` again")};
    expect_snapshot(draw(app, 50, 11), "error_screen_hint");
    app.overlay = overlay::Error{"Failed to list workers", std::nullopt};
    expect_snapshot(draw(app, 50, 9), "error_screen");
}

// The dialog narrows with the frame within limits: it takes 32 of 40 columns, all of 30, and no
// more than 60 of 100.
TEST(WorkersTuiOverlays, ConfirmDialogSizes) {
    ConfirmAction action{ConfirmAction::Trigger{CapabilityType::Sync, "w1", "orders"}};
    struct Case {
        int frame_width;
        int dialog_width;
    };
    for (Case c : {Case{40, 32}, Case{30, 30}, Case{100, 60}}) {
        vlx::tui::Buffer b(vlx::tui::Rect{0, 0, c.frame_width, 12});
        draw_confirm_dialog(b, action);
        std::string top;
        // Stops at the first row with a top left corner, wherever the dialog has been placed.
        for (int row = 0; row < 12 && top.empty(); ++row) {
            if (b.row_text(row).find("╭") != std::string::npos) top = b.row_text(row);
        }
        // Each border character is three bytes in UTF-8 and starts with e2, and none of the other
        // bytes is e2. Counting that byte in a row of border characters and blanks gives the
        // dialog's width in columns.
        EXPECT_EQ(static_cast<int>(std::count(top.begin(), top.end(), '\xe2')), c.dialog_width) << c.frame_width;
    }
    vlx::tui::Buffer b(vlx::tui::Rect{0, 0, 40, 10});
    b.set_string(0, 4, std::string(40, '#'), {});  // the dialog blanks what is beneath it
    // The key has no blank to break at, so it tests how the dialog treats a word too long for its
    // line.
    draw_confirm_dialog(b, ConfirmAction{ConfirmAction::SetPaused{CapabilityType::Sync, true, "w1",
                                                                  "a-very-long-capability-key-without-any-blanks"}});
    expect_snapshot(b, "confirm_long_key");
}

// Widths are display columns, so a wide character counts as two.
TEST(WorkersTuiOverlays, WrapWordsCountsColumns) {
    struct Case {
        std::string text;
        std::size_t width;
        std::vector<std::string> lines;
    };
    // Blanks and tabs between words shrink to one blank. With width 9, "one two" takes 7, and "
    // three" would make 13, so it starts a new line. A word longer than the width stays whole on
    // its own line. With width 4, "日本" fills the line already.
    const Case cases[] = {
        {"Pause sync \"orders\"?", 12, {"Pause sync", "\"orders\"?"}},
        {"one  two\tthree", 9, {"one two", "three"}},
        {"averyveryverylongword x", 5, {"averyveryverylongword", "x"}},
        {"a\r\n\n   \nb", 5, {"a", "", "b"}},  // an empty line stays, a blank one goes
        {"日本 語", 4, {"日本", "語"}},
    };
    for (const Case& c : cases) EXPECT_EQ(wrap_words(c.text, c.width), c.lines) << c.text;
}

// Numbered entries, so that a frame shows which ones were cut.
std::vector<HelpEntry> help_of(int n) {
    std::vector<HelpEntry> entries;
    for (int i = 0; i < n; ++i)
        entries.push_back(HelpEntry{"k" + std::to_string(i), "does thing " + std::to_string(i)});
    return entries;
}

// The first frame takes the app's own entries; the others call the popup directly with ten made-up
// ones to check its height.
TEST(WorkersTuiOverlays, HelpPopup) {
    TuiApp app = loaded_app(three_workers());
    app.overlay = overlay::Help{app.help_entries()};
    expect_snapshot(draw(app, 70, 22), "help_overlay");

    vlx::tui::Buffer tall(vlx::tui::Rect{0, 0, 70, 40});
    draw_help_overlay(tall, help_of(10));
    std::string text = trimmed_text(tall);
    EXPECT_NE(text.find("╭ Help ─"), std::string::npos);
    int top = 0;
    while (tall.row_text(top).find("╭") == std::string::npos) ++top;
    // (40 - 15) / 2 is 12.5, rounded down. The two checks below place the dismiss line on the last
    // inner row and the border right after it.
    EXPECT_EQ(top, 12);  // 15 rows centred in 40
    EXPECT_NE(tall.row_text(top + 13).find("Press any key to dismiss"), std::string::npos);
    EXPECT_NE(tall.row_text(top + 14).find("╰"), std::string::npos);

    vlx::tui::Buffer low(vlx::tui::Rect{0, 0, 70, 12});  // 8 rows: the entries beyond are cut
    draw_help_overlay(low, help_of(10));
    expect_snapshot(low, "help_overlay_cut");
}

// Thirty entries are logged, with the odd ones placed around the selected entry 12 so that they
// are all on screen together.
TEST(WorkersTuiOverlays, ActivityLogScrollsAndFormats) {
    TuiApp app = loaded_app(three_workers());
    // Ten hours into the clock leaves room for the two hours subtracted below. The app's clock is
    // replaced with this value, so the ages do not depend on when the test runs.
    Clock::time_point now{std::chrono::hours(10)};
    app.now = [now] { return now; };
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    for (int i = 29; i >= 0; --i) {  // pushed oldest first: entry i is i-th newest
        std::optional<std::uint16_t> status = 200;
        std::optional<std::string> error;
        // Entry 12 is a failed request, with an escape code in its error text. Entry 11 has no
        // status, as when no response came.
        if (i == 12) {
            status = 404;
            error = "Not found: \x1b[2Jworker";
        }
        if (i == 11) status = std::nullopt;
        // The times sit on both sides of a change of unit: 999 ms against 1500 ms here, and 59 s
        // against 60 s for the ages below.
        milliseconds elapsed = i == 12 ? milliseconds(999) : i == 11 ? milliseconds(1500) : milliseconds(20);
        Clock::time_point finished = now - (i == 12   ? seconds(59)
                                            : i == 11 ? seconds(60)
                                            : i == 10 ? seconds(7200)
                                                      : seconds(1));
        app.activity_log.push("POST", "Load workers " + std::to_string(i), error, status, elapsed, finished);
    }
    // Selects entry 12 with the scroll offset at 0, which leaves it out of view, so drawing has to
    // move the offset.
    app.overlay = overlay::ActivityLog{12, 0};
    vlx::tui::Buffer b = draw(app, 110, 18);  // inner height 12: 10 entries, the header and the error line
    // Ten entries fit, so the offset becomes 3 and entries 3 to 12 are shown. The draw stores it
    // in the overlay, which is why it can be read here.
    EXPECT_EQ(std::get<overlay::ActivityLog>(*app.overlay).offset, 3u);
    expect_snapshot(b, "activity_log");
    // Entry 12 is the 10th shown: its status 404 in yellow, and its error line red and dim.
    int row = 4 + 9;
    std::string text = b.row_text(row);
    std::size_t col = text.find("404");
    ASSERT_NE(col, std::string::npos);
    // The position found is in bytes, while at() wants a column. Measuring the width of the text
    // before "404" converts one to the other, since the border and other signs take several bytes
    // each.
    EXPECT_EQ(b.at(static_cast<int>(vlx::tui::Line(text.substr(0, col)).width()), row).fg, vlx::tui::Color::Yellow);
    // The error line belongs to the selected entry and follows on the next row.
    EXPECT_EQ(b.at(10, row + 1).fg, vlx::tui::Color::Red);

    EXPECT_EQ(format_elapsed(milliseconds(999)), "999ms");
    EXPECT_EQ(format_elapsed(milliseconds(1500)), "1.5s");
    EXPECT_EQ(format_age(seconds(59)), "59s");
    EXPECT_EQ(format_age(seconds(60)), "1m");
    // Minutes are the largest unit, so two hours read "120m".
    EXPECT_EQ(format_age(seconds(7200)), "120m");

    // No requests have been logged in this new app, so the overlay shows its message in place of a
    // table.
    TuiApp empty = loaded_app(three_workers());
    empty.overlay = overlay::ActivityLog{};
    EXPECT_NE(trimmed_text(draw(empty, 60, 10)).find("No activity yet."), std::string::npos);
}

}  // namespace
}  // namespace vlx::workers::tui
