// The drawn detail pane of the workers terminal app.
#include <gtest/gtest.h>

#include "commands/workers/tui/draw_capabilities.h"
#include "commands/workers/tui/draw_detail.h"
#include "support/record_cases.h"
#include "workers_tui_samples.h"

namespace vlx::workers::tui {
namespace {

using test::capability;
using test::cell_at;
using test::run;
using test::snapshot;
using test::task;
using test::worker;
using vlx::tui::Buffer;
using vlx::tui::Color;
using vlx::tui::Rect;

// Sets the worker and nothing else. Capabilities, runs and secrets keep their initial state, which
// the pane draws as still loading; a test fills in the part it needs.
WorkerDetailState detail_state() {
    WorkerDetailState d;
    d.worker = worker();
    return d;
}

// The state is passed by non-const reference because draw_worker_detail takes it that way, so a
// test can draw the same state several times and change it in between. The ticks choose the
// spinner glyph and matter just for loading states.
std::string draw_detail(WorkerDetailState& d, DetailTab tab, int width, int height, std::uint64_t ticks = 0) {
    Buffer buf(Rect{0, 0, width, height});
    // The pane gets the whole buffer and draws no border of its own, so row 0 is the tab bar.
    draw_worker_detail(buf, d, buf.area(), tab, ticks);
    return snapshot(buf);
}

// Three capabilities meet two sync tasks with the same keys. A capability with a task shows that
// task's status, and the webhook, which has none, shows a dash.
TEST(WorkersTuiRender, DetailOverviewWithCapabilities) {
    WorkerDetailState d = detail_state();
    d.capabilities = vlx::test::raw_list<Capability>(
        {capability("sync", "mail-sync"), capability("ai_connector", "日本語-bot"), capability("webhook", "inbound")});
    // The last argument marks the first task as paused. Its row then reads PAUSED in yellow even
    // though its status is "error", so being paused takes precedence.
    d.sync_status =
        std::vector<SyncTaskStatus>{task("mail-sync", vlx::CapabilityType::Sync, "error", true),
                                    task("日本語-bot", vlx::CapabilityType::AiConnector, "needs_configuration")};
    // The index counts from 0, so this selects the second row, the one with the marker and the
    // dark grey background.
    d.capabilities_table.select(1);
    // Eleven rows hold exactly the tab bar, a blank, four facts, a blank, the header and three
    // capabilities. At 60 columns the type column is 10 wide and the status column 18, so
    // "AI_CONNECTOR" loses two letters and "NEEDS_CONFIGURATION" loses one.
    Buffer buf(Rect{0, 0, 60, 11});
    draw_worker_detail(buf, d, buf.area(), DetailTab::Overview, 0);
    EXPECT_EQ(snapshot(buf), " Overview │ Runs │ Env\n"
                             "\n"
                             "  Worker ID      w-1\n"
                             "  Created        2026-01-02 03:04:05\n"
                             "  Updated        2026-02-03 04:05:06\n"
                             "  Updated by     -\n"
                             "\n"
                             "  NAME                         TYPE       STATUS\n"
                             "  mail-sync                    SYNC       PAUSED\n"
                             "▸ 日本語-bot                   AI_CONNECT NEEDS_CONFIGURATIO\n"
                             "  inbound                      WEBHOOK    —\n");
    // The text snapshot cannot show which tab is active, so the styles are checked apart: black on
    // white for the open tab, dim for another one.
    EXPECT_EQ(cell_at(buf, 0, "Overview").bg, Color::White);
    EXPECT_EQ(cell_at(buf, 0, "Overview").fg, Color::Black);
    EXPECT_TRUE(cell_at(buf, 0, "Runs").modifiers & vlx::tui::kDim);
    // Rows count from 0: the table header is row 7, and the first capability is row 8.
    EXPECT_EQ(cell_at(buf, 8, "PAUSED").fg, Color::Yellow);
    EXPECT_EQ(cell_at(buf, 9, "AI_CONNECT").bg, Color::DarkGray);  // the selected row
    EXPECT_EQ(cell_at(buf, 2, "Worker ID").fg, Color::Cyan);
}

// Each tab is drawn before its data arrives, then the Runs tab after a failed load. The spinner
// glyph follows the tick count: 0, 2 and 13 give three different glyphs.
TEST(WorkersTuiRender, DetailLoadingAndFailedStates) {
    WorkerDetailState d = detail_state();
    // The facts come from the worker itself, so they are on screen while the capabilities below
    // them still load.
    EXPECT_EQ(draw_detail(d, DetailTab::Overview, 40, 9, 13), " Overview │ Runs │ Env\n"
                                                              "\n"
                                                              "  Worker ID      w-1\n"
                                                              "  Created        2026-01-02 03:04:05\n"
                                                              "  Updated        2026-02-03 04:05:06\n"
                                                              "  Updated by     -\n"
                                                              "\n"
                                                              "⠸ Loading capabilities…\n"
                                                              "\n");
    // The content area is rows 2 to 6, and the message sits on its middle row, 4. It is 15 columns
    // wide, so (30 - 15) / 2 leaves 7 blanks before it.
    EXPECT_EQ(draw_detail(d, DetailTab::Runs, 30, 7, 2), " Overview │ Runs │ Env\n"
                                                         "\n"
                                                         "\n"
                                                         "\n"
                                                         "       ⠹ Loading runs…\n"
                                                         "\n"
                                                         "\n");
    EXPECT_EQ(draw_detail(d, DetailTab::Env, 40, 3, 0),  // a content area of one row
              " Overview │ Runs │ Env\n"
              "\n"
              "    ⠋ Loading environment variables…\n");
    // The colour codes inside the message must not reach the terminal: the frame shows the plain
    // words. The message starts on the middle row, with the retry hint beneath it.
    d.runs = LoadFailed{"Failed to list runs: \x1b[31mHTTP 502\x1b[0m"};
    EXPECT_EQ(draw_detail(d, DetailTab::Runs, 40, 7), " Overview │ Runs │ Env\n"
                                                      "\n"
                                                      "\n"
                                                      "\n"
                                                      "     Failed to list runs: HTTP 502\n"
                                                      "            Press r to retry\n"
                                                      "\n");
}

// Goes through a filter being typed, a filter that matches nothing, and an empty list, all on the
// same state.
TEST(WorkersTuiRender, DetailRunsWithFilterOnANarrowPane) {
    WorkerDetailState d = detail_state();
    // The third argument is the exit code: zero, a negative one, and none for a run without a
    // result yet.
    std::vector<vlx::Run> runs{run("run-1", "sync:mail", 0, "2026-03-04T05:06:07Z"),
                               run("run-2", "tool:SEND", -2, "2026-03-04T06:00:00Z"),
                               run("run-3", "other", std::nullopt, "2026-03-04T07:00:00Z")};
    d.runs = runs;
    // The second value says that the filter is being edited, which draws the block cursor after
    // the text. The match ignores case: "s" keeps "sync:mail" and "tool:SEND" and drops "other".
    d.run_filter = TextFilter{std::string("s"), true};
    // Row 1 is "run-2" in the full list and in the filtered one alike.
    d.runs_table.select(1);
    Buffer buf(Rect{0, 0, 48, 6});
    draw_worker_detail(buf, d, buf.area(), DetailTab::Runs, 0);
    EXPECT_EQ(snapshot(buf), " Overview │ Runs │ Env\n"
                             "\n"
                             "  RUN ID               NAME         ACTOR\n"
                             "  run-1                sync:mail    -\n"
                             "▸ run-2                tool:SEND    -\n"
                             " / s█\n");
    // The exit code is not among the three columns drawn at this width, so the red run ID is what
    // marks the run with code -2.
    EXPECT_EQ(cell_at(buf, 4, "run-2").fg, Color::Red);

    // A filter that is no longer edited still applies. It keeps the last row for its text and the
    // hint to clear it, so the message is centred in the three rows above.
    d.run_filter = TextFilter{std::string("zzz"), false};
    EXPECT_EQ(draw_detail(d, DetailTab::Runs, 48, 6), " Overview │ Runs │ Env\n"
                                                      "\n"
                                                      "\n"
                                                      "               No matching runs.\n"
                                                      "\n"
                                                      " / zzz  (Esc to clear)\n");
    // The filter "zzz" is still set, yet the text is "No runs found." and the filter row is gone:
    // an empty list takes precedence over a filter without matches.
    d.runs = std::vector<vlx::Run>{};
    EXPECT_EQ(draw_detail(d, DetailTab::Runs, 48, 6), " Overview │ Runs │ Env\n"
                                                      "\n"
                                                      "\n"
                                                      "\n"
                                                      "                 No runs found.\n"
                                                      "\n");
}

// With no variables the pane centres a message and puts the hint on its last row; with some, the
// hint follows the list after a blank row.
TEST(WorkersTuiRender, DetailEnvListScrolledAndEmpty) {
    WorkerDetailState d = detail_state();
    d.secrets = std::vector<Secret>{};
    EXPECT_EQ(draw_detail(d, DetailTab::Env, 50, 8), " Overview │ Runs │ Env\n"
                                                     "\n"
                                                     "\n"
                                                     "\n"
                                                     "\n"
                                                     "         No environment variables found.\n"
                                                     "\n"
                                                     "  hint: use `vlx workers env` to manage env vars\n");
    // The second name is 32 columns wide, counting two for each of its wide characters. Names are
    // padded to 30 columns, so this one is neither cut nor separated from its date.
    d.secrets = std::vector<Secret>{Secret{"API_KEY", "2026-01-01T00:00:00Z"},
                                    Secret{"ÉTÉ_日本_VERY_LONG_VARIABLE_NAME", "2026-01-02T00:00:00Z"}};
    // Skips the first row of the content; one blank row remains above the first name.
    d.env_scroll = 1;
    EXPECT_EQ(draw_detail(d, DetailTab::Env, 56, 7), " Overview │ Runs │ Env\n"
                                                     "\n"
                                                     "\n"
                                                     "API_KEY                       2026-01-01 00:00:00\n"
                                                     "ÉTÉ_日本_VERY_LONG_VARIABLE_NAME2026-01-02 00:00:00\n"
                                                     "\n"
                                                     "hint: use `vlx workers env` to manage env vars\n");
}

}  // namespace
}  // namespace vlx::workers::tui
