// The drawn run log of the workers terminal app.
#include <gtest/gtest.h>

#include "commands/workers/tui/draw_capabilities.h"
#include "commands/workers/tui/draw_run_log.h"
#include "workers_tui_samples.h"

namespace vlx::workers::tui {
namespace {

using test::cell_at;
using test::run;
using test::Screens;
using test::snapshot;
using vlx::tui::Buffer;
using vlx::tui::Color;
using vlx::tui::Rect;

// Draws a failed run twice: whole on a tall frame, then scrolled on a short one.
TEST(WorkersTuiRender, RunLogWithLimitErrorAndWideCharacters) {
    Screens s;
    RunLogsScreen logs;
    // A nonzero exit code, drawn in red. No end time is set, so the Ended row reads "running" in
    // the default colour.
    logs.run = run("run-1", "send-mail", 137, "2026-03-04T05:06:07Z");
    // The Error row shows the message without the type. It wraps at words in the 19 columns right
    // of the labels, and the following lines are indented to the same column.
    logs.run.result = json::RawValue(
        nlohmann::json{{"type", "timeout_error"}, {"message", "The run took longer than its limit allows"}});
    // Mixes what raw output can hold: the carriage return and the colour codes leave no trace, and
    // the tab fills up to column 8 after "ok". The last line is cut after exactly 30 columns, so
    // its rest keeps the leading blank, unlike the error text, which breaks at words.
    logs.logs = "start\r\n\x1b[32mok\x1b[0m\t日本語のログ行です\nlast line is long enough to be cut";
    // A new RunLogsScreen counts as loading, so without this the log text would not be drawn.
    logs.loading = false;
    // draw_run_logs looks at the top screen, so the log has to be the last one added. It is moved
    // from here on and must be reached through the app.
    s.app.screens.emplace_back(std::move(logs));
    Buffer buf(Rect{0, 0, 32, 18});
    draw_run_logs(buf, s.app);
    EXPECT_EQ(snapshot(buf), "╭ Workers › run-1 ─────────────╮\n"
                             "│  Run      run-1              │\n"
                             "│  Name     send-mail          │\n"
                             "│  Actor    -                  │\n"
                             "│  Exit     137                │\n"
                             "│  Error    The run took longer│\n"
                             "│           than its limit     │\n"
                             "│           allows             │\n"
                             "│  Started  2026-03-04 05:06:07│\n"
                             "│  Ended    running            │\n"
                             "│  ────────────────────────────│\n"
                             "│start                         │\n"
                             "│ok      日本語のログ行        │\n"
                             "│です                          │\n"
                             "│last line is long enough to be│\n"
                             "│ cut                          │\n"
                             "│                              │\n"
                             "╰ ↑↓ scroll · c copy · esc back╯\n");
    EXPECT_EQ(cell_at(buf, 4, "137").fg, Color::Red);
    EXPECT_EQ(cell_at(buf, 9, "running").fg, Color::Reset);

    // Exactly the ten rows above the log are skipped: six for Run, Name, Actor, Exit, Started and
    // Ended, three for the wrapped error, and the rule. Four rows fit inside the shorter frame, so
    // " cut" falls off the end.
    std::get<RunLogsScreen>(s.app.screens.back()).scroll = 10;
    Buffer scrolled(Rect{0, 0, 32, 6});
    draw_run_logs(scrolled, s.app);
    EXPECT_EQ(snapshot(scrolled), "╭ Workers › run-1 ─────────────╮\n"
                                  "│start                         │\n"
                                  "│ok      日本語のログ行        │\n"
                                  "│です                          │\n"
                                  "│last line is long enough to be│\n"
                                  "╰ ↑↓ scroll · c copy · esc back╯\n");
}

// Sixteen columns leave 14 inside. The facts, the title and the hints are clipped there and not
// wrapped.
TEST(WorkersTuiRender, RunLogLoadingOnANarrowTerminal) {
    Screens s;
    RunLogsScreen logs;
    // Without an exit code the Exit row shows a dash, and without a result there is no Error row
    // at all.
    logs.run = run("run-1", "x", std::nullopt, "2026-03-04T05:06:07Z");
    s.app.screens.emplace_back(std::move(logs));
    Buffer buf(Rect{0, 0, 16, 12});
    draw_run_logs(buf, s.app);
    EXPECT_EQ(snapshot(buf), "╭ Workers › run╮\n"
                             "│  Run      run│\n"
                             "│  Name     x  │\n"
                             "│  Actor    -  │\n"
                             "│  Exit     —  │\n"
                             "│  Started  202│\n"
                             "│  Ended    run│\n"
                             "│  ────────────│\n"
                             "│  Loading logs│\n"
                             "│              │\n"
                             "│              │\n"
                             "╰ ↑↓ scroll · c╯\n");
    Buffer workers_only(Rect{0, 0, 16, 3});
    s.app.screens.pop_back();
    draw_run_logs(workers_only, s.app);  // not a run log on top: nothing drawn
    EXPECT_EQ(snapshot(workers_only), "\n\n\n");
}

}  // namespace
}  // namespace vlx::workers::tui
