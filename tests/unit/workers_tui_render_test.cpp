// The worker detail pane, Capability screen and run-log screen drawn into a cell buffer and
// compared with text snapshots (trailing blanks of each row dropped), one per screen state,
// with wide characters and narrow sizes; the styles that carry meaning are checked on cells.
#include <gtest/gtest.h>

#include "commands/workers/tui/draw_capabilities.h"
#include "commands/workers/tui/draw_detail.h"
#include "commands/workers/tui/draw_run_log.h"
#include "util/display_text.h"

namespace vlx::workers::tui {
namespace {

using vlx::tui::Buffer;
using vlx::tui::Color;
using vlx::tui::Rect;

// Milliseconds since the epoch, held fixed so that ages come out the same on each run. The sync
// test sets its times as offsets from it: kNow - 5000 is drawn as "5s ago".
constexpr double kNow = 1'700'000'000'000.0;

// Joins the rows top to bottom, each ended by a line feed, so a blank row still counts and an
// untouched buffer of three rows gives "\n\n\n". Colours and modifiers are lost here, which is why
// tests that care about them look at cells as well.
std::string snapshot(const Buffer& buf) {
    std::string out;
    for (int row = 0; row < buf.area().height; ++row) {
        std::string text = buf.row_text(row);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out += text + "\n";
    }
    return out;
}

// The first cell of the first occurrence of `text` on `row`.
const vlx::tui::Cell& cell_at(const Buffer& buf, int row, std::string_view text) {
    std::string line = buf.row_text(row);
    std::size_t byte = line.find(text);
    EXPECT_NE(byte, std::string::npos) << text << " not on row " << row << ": " << line;
    // find() gives a byte offset, but cells are addressed by column. In the row with 日本語-bot,
    // "AI_CONNECT" starts at byte 36 and at column 31, because ▸ is three bytes in one column and
    // each Japanese character three bytes in two. On a miss the prefix is empty, so column 0 is
    // returned after the recorded failure instead of substr throwing.
    int col = static_cast<int>(text_display_width(std::string_view(line).substr(0, byte == std::string::npos ? 0 : byte)));
    return buf.at(col, row);
}

// The id has to stay "w-1", since Screens files its detail state under that key. The fraction in
// updated_at checks that the drawn time stops at whole seconds, and the updater is left unset so
// that its row shows "-".
Worker worker() {
    Worker w;
    w.worker_id = "w-1";
    w.name = "Mail";
    w.created_at = "2026-01-02T03:04:05Z";
    w.updated_at = "2026-02-03T04:05:06.789Z";
    return w;
}

Capability capability(std::string tag, std::string key) {
    Capability c;
    c.tag = std::move(tag);
    c.key = std::move(key);
    return c;
}

// A status entry is tied to a capability by its key, so `key` should repeat the one passed to
// capability(). A capability without an entry shows "—" in the STATUS column.
SyncTaskStatus task(std::string key, vlx::CapabilityType type, std::string status, bool disabled = false) {
    SyncTaskStatus t;
    t.capability_key = std::move(key);
    t.capability_type = type;
    t.status = std::move(status);
    t.disabled = disabled;
    return t;
}

// An empty exit_code is drawn as "—". No end time is set, so the run log says "running" under
// Ended even for a run that has an exit code.
vlx::Run run(std::string id, std::string name, std::optional<std::int64_t> exit_code, std::string started) {
    vlx::Run r;
    r.run_id = std::move(id);
    r.name = std::move(name);
    r.exit_code = exit_code;
    r.started_at = std::move(started);
    return r;
}

// Fills in the worker alone. Capabilities, runs and secrets stay unset, which the pane draws as
// loading, so each test sets just the parts it is about.
WorkerDetailState detail_state() {
    WorkerDetailState d;
    d.worker = worker();
    return d;
}

// `ticks` picks the spinner frame: 0 gives ⠋, 2 gives ⠹, and 13 gives ⠸, the frame at index 3 of
// the usual ten-frame braille cycle. It can stay 0 where no spinner is drawn.
std::string draw_detail(WorkerDetailState& d, DetailTab tab, int width, int height, std::uint64_t ticks = 0) {
    Buffer buf(Rect{0, 0, width, height});
    draw_worker_detail(buf, d, buf.area(), tab, ticks);
    return snapshot(buf);
}

TEST(WorkersTuiRender, DetailOverviewWithCapabilities) {
    WorkerDetailState d = detail_state();
    d.capabilities = std::vector<Capability>{capability("sync", "mail-sync"), capability("ai_connector", "日本語-bot"),
                                             capability("webhook", "inbound")};
    // The first task is both in error and disabled, to show that disabled wins: the row reads
    // PAUSED, not ERROR. "inbound" gets no entry on purpose.
    d.sync_status = std::vector<SyncTaskStatus>{task("mail-sync", vlx::CapabilityType::Sync, "error", true),
                                                task("日本語-bot", vlx::CapabilityType::AiConnector, "needs_configuration")};
    d.capabilities_table.select(1);
    // Eleven rows hold exactly the tab bar, a blank, four fields, a blank, the table header and
    // three capabilities. At 60 columns the status starts at column 42 and has 18 left, so
    // NEEDS_CONFIGURATION loses its last letter.
    Buffer buf(Rect{0, 0, 60, 11});
    draw_worker_detail(buf, d, buf.area(), DetailTab::Overview, 0);
    EXPECT_EQ(snapshot(buf),
              " Overview │ Runs │ Env\n"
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
    EXPECT_EQ(cell_at(buf, 0, "Overview").bg, Color::White);
    EXPECT_EQ(cell_at(buf, 0, "Overview").fg, Color::Black);
    // Modifiers are a bit set, so this tests the dim bit and lets others be set beside it.
    EXPECT_TRUE(cell_at(buf, 0, "Runs").modifiers & vlx::tui::kDim);
    EXPECT_EQ(cell_at(buf, 8, "PAUSED").fg, Color::Yellow);
    EXPECT_EQ(cell_at(buf, 9, "AI_CONNECT").bg, Color::DarkGray);  // the selected row
    EXPECT_EQ(cell_at(buf, 2, "Worker ID").fg, Color::Cyan);
}

TEST(WorkersTuiRender, DetailLoadingAndFailedStates) {
    WorkerDetailState d = detail_state();
    // Unset capabilities do not hold back the worker's own fields: the spinner line takes the
    // place of the table alone.
    EXPECT_EQ(draw_detail(d, DetailTab::Overview, 40, 9, 13),
              " Overview │ Runs │ Env\n"
              "\n"
              "  Worker ID      w-1\n"
              "  Created        2026-01-02 03:04:05\n"
              "  Updated        2026-02-03 04:05:06\n"
              "  Updated by     -\n"
              "\n"
              "⠸ Loading capabilities…\n"
              "\n");
    // The message is centred in the rows below the tab bar. It is 15 columns wide, so in 30
    // columns it starts at (30 - 15) / 2 = 7, on the middle one of the five rows.
    EXPECT_EQ(draw_detail(d, DetailTab::Runs, 30, 7, 2),
              " Overview │ Runs │ Env\n"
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
    // The error text carries colour escapes, which have to be gone before drawing and before
    // centring: the visible 29 columns in a width of 40 give an indent of 5.
    d.runs = LoadFailed{"Failed to list runs: \x1b[31mHTTP 502\x1b[0m"};
    EXPECT_EQ(draw_detail(d, DetailTab::Runs, 40, 7),
              " Overview │ Runs │ Env\n"
              "\n"
              "\n"
              "\n"
              "     Failed to list runs: HTTP 502\n"
              "            Press r to retry\n"
              "\n");
}

TEST(WorkersTuiRender, DetailRunsWithFilterOnANarrowPane) {
    WorkerDetailState d = detail_state();
    std::vector<vlx::Run> runs{run("run-1", "sync:mail", 0, "2026-03-04T05:06:07Z"),
                               run("run-2", "tool:SEND", -2, "2026-03-04T06:00:00Z"),
                               run("run-3", "other", std::nullopt, "2026-03-04T07:00:00Z")};
    d.runs = runs;
    // The second member says whether the filter is still being typed: true draws the █ cursor,
    // false the "(Esc to clear)" hint. The match ignores case, so "s" keeps sync:mail and
    // tool:SEND and drops "other".
    d.run_filter = TextFilter{std::string("s"), true};
    // The index counts the rows left after filtering, so 1 is run-2.
    d.runs_table.select(1);
    Buffer buf(Rect{0, 0, 48, 6});
    draw_worker_detail(buf, d, buf.area(), DetailTab::Runs, 0);
    EXPECT_EQ(snapshot(buf),
              " Overview │ Runs │ Env\n"
              "\n"
              "  RUN ID               NAME         ACTOR\n"
              "  run-1                sync:mail    -\n"
              "▸ run-2                tool:SEND    -\n"
              " / s█\n");
    // At this width the row has no exit code, so the failure (-2) shows just as red, which must
    // survive the row being selected.
    EXPECT_EQ(cell_at(buf, 4, "run-2").fg, Color::Red);

    // Runs are loaded but none match, which has its own message. The filter line stays, so the
    // user can see why the list is empty.
    d.run_filter = TextFilter{std::string("zzz"), false};
    EXPECT_EQ(draw_detail(d, DetailTab::Runs, 48, 6),
              " Overview │ Runs │ Env\n"
              "\n"
              "\n"
              "               No matching runs.\n"
              "\n"
              " / zzz  (Esc to clear)\n");
    // The "zzz" filter is still set, yet with no runs at all the pane says so and draws no filter
    // line. The message moves down a row because the bottom row is free again.
    d.runs = std::vector<vlx::Run>{};
    EXPECT_EQ(draw_detail(d, DetailTab::Runs, 48, 6),
              " Overview │ Runs │ Env\n"
              "\n"
              "\n"
              "\n"
              "                 No runs found.\n"
              "\n");
}

TEST(WorkersTuiRender, DetailEnvListScrolledAndEmpty) {
    WorkerDetailState d = detail_state();
    // An empty list means loaded with nothing in it, unlike an unset one, which shows the loading
    // line.
    d.secrets = std::vector<Secret>{};
    EXPECT_EQ(draw_detail(d, DetailTab::Env, 50, 8),
              " Overview │ Runs │ Env\n"
              "\n"
              "\n"
              "\n"
              "\n"
              "         No environment variables found.\n"
              "\n"
              "  hint: use `vlx workers env` to manage env vars\n");
    // The second name is 30 characters but 32 columns wide, since 日本 takes four columns. It fills
    // its column completely, so the date follows with no blank between.
    d.secrets = std::vector<Secret>{Secret{"API_KEY", "2026-01-01T00:00:00Z"},
                                    Secret{"ÉTÉ_日本_VERY_LONG_VARIABLE_NAME", "2026-01-02T00:00:00Z"}};
    // Seven rows leave five below the tab bar and its blank. Scrolled by one, they hold a blank,
    // both variables, a blank and the hint, which scrolls with the list and is not centred here.
    d.env_scroll = 1;
    EXPECT_EQ(draw_detail(d, DetailTab::Env, 56, 7),
              " Overview │ Runs │ Env\n"
              "\n"
              "\n"
              "API_KEY                       2026-01-01 00:00:00\n"
              "ÉTÉ_日本_VERY_LONG_VARIABLE_NAME2026-01-02 00:00:00\n"
              "\n"
              "hint: use `vlx workers env` to manage env vars\n");
}

// --- Capability screen ---------------------------------------------------------------------

struct Screens {
    // An app with one loaded worker, "w-1", and no capability or run screen yet. The space id
    // "ws-1" comes back as the first part of the Database path.
    TuiApp app{"ws-1"};
    Screens() {
        WorkersScreen& ws = app.workers_screen();
        ws.loading = false;
        app.workers.list.push_back(WorkerRow{worker(), {}});
        WorkerDetailState& d = app.workers.details["w-1"];
        d.worker = worker();
    }
    // operator[] would add an empty entry for an unknown id; the constructor has already made this
    // one.
    WorkerDetailState& detail() { return app.workers.details["w-1"]; }
    // Puts the screen on top of the stack, where draw_capability() looks for it. The screen holds
    // ids, not data: what it shows comes from detail(), which may be filled before or after this
    // call.
    CapabilityScreen& push_capability(std::string key) {
        app.screens.emplace_back(CapabilityScreen{"w-1", std::move(key), "ws-1", 0});
        return std::get<CapabilityScreen>(app.screens.back());
    }
    // Needs a capability screen on top; with another kind std::get throws and the test fails.
    std::string draw_capability(int width, int height) {
        Buffer buf(Rect{0, 0, width, height});
        draw_capability_screen(buf, app, std::get<CapabilityScreen>(app.top()), kNow);
        return snapshot(buf);
    }
};

TEST(WorkersTuiRender, CapabilityScreenSyncSection) {
    Screens s;
    s.detail().capabilities = std::vector<Capability>{capability("sync", "mail-sync")};
    SyncTaskStatus t = task("mail-sync", vlx::CapabilityType::Sync, "healthy");
    // Each value set from here on feeds one drawn line: 300000 ms becomes "every 5m" and kNow +
    // 120000 "in 2m". Times left unset read "never", and the missing average reads "—".
    t.collection_id = "col-7";
    t.schedule = nlohmann::json{{"type", "interval"}, {"intervalMs", 300000}};
    t.checks = {SyncTaskStatusCheck{"auth", "ok", "Token valid", std::nullopt}};
    t.stats.last_succeeded_at = kNow - 5000;
    t.next_run_at = kNow + 120'000;
    s.detail().sync_status = std::vector<SyncTaskStatus>{t};
    s.push_capability("mail-sync");
    // The 20 inner rows hold 15 lines of text and five blanks. The footer offers trigger and
    // "pause sync" because this is an enabled sync.
    EXPECT_EQ(s.draw_capability(64, 22),
              "╭ Workers › mail-sync ─────────────────────────────────────────╮\n"
              "│  Name     mail-sync                                          │\n"
              "│  Type     sync                                               │\n"
              "│  Status   healthy                                            │\n"
              "│  ────────────────────────────────────────                    │\n"
              "│  Database:        ws-1/ds/col-7                              │\n"
              "│  Schedule:        every 5m                                   │\n"
              "│  Health                                                      │\n"
              "│    auth             Token valid                              │\n"
              "│  Stats                                                       │\n"
              "│    Last succeeded:  5s ago                                   │\n"
              "│    Last completed:  never                                    │\n"
              "│    Next run:        in 2m                                    │\n"
              "│    Cycle:           0 upserts, 0 deletes                     │\n"
              "│    Total:           0 upserts, 0 deletes                     │\n"
              "│    Avg run:         —                                        │\n"
              "│                                                              │\n"
              "│                                                              │\n"
              "│                                                              │\n"
              "│                                                              │\n"
              "│                                                              │\n"
              "╰ ↑↓ scroll · t trigger · p pause sync · r refresh · esc back ·╯\n");
}

TEST(WorkersTuiRender, CapabilityScreenLoadingWrappedAndScrolled) {
    Screens s;
    // The detail has no capabilities yet, so the key cannot be looked up: the frame shows the
    // loading text and no key hints.
    s.push_capability("gmail");
    EXPECT_EQ(s.draw_capability(30, 4),
              "╭ Workers › gmail ───────────╮\n"
              "│Loading…                    │\n"
              "│                            │\n"
              "╰────────────────────────────╯\n");
    Capability hook = capability("webhook", "inbound-日本語");
    hook.webhook_urls = {"https://hooks.example/w/abc"};
    s.detail().capabilities = std::vector<Capability>{hook};
    // Changing the key on the open screen is enough to point it at the webhook, because the
    // capability is looked up by key at each draw.
    std::get<CapabilityScreen>(s.app.top()).capability_key = "inbound-日本語";
    // Scrolls the Name line off the top, so the view starts at Type.
    std::get<CapabilityScreen>(s.app.top()).scroll = 1;
    // Long lines wrap at the 28 inner columns. The rule is a two-column indent and 40 dashes, so
    // it splits into 26 and 14. The 27-column URL moves whole to the next row and loses its
    // indent. A webhook has nothing to trigger or pause, so the footer omits those keys.
    EXPECT_EQ(s.draw_capability(30, 8),
              "╭ Workers › inbound-日本語 ──╮\n"
              "│  Type     webhook          │\n"
              "│  ──────────────────────────│\n"
              "│──────────────              │\n"
              "│  URL:                      │\n"
              "│https://hooks.example/w/abc │\n"
              "│                            │\n"
              "╰ ↑↓ scroll · r refresh · esc╯\n");
}

// --- run log -------------------------------------------------------------------------------

TEST(WorkersTuiRender, RunLogWithLimitErrorAndWideCharacters) {
    Screens s;
    RunLogsScreen logs;
    logs.run = run("run-1", "send-mail", 137, "2026-03-04T05:06:07Z");
    // The message goes beside an 11-column label, which leaves 19 of the 30 inner columns. "The
    // run took longer" is exactly 19, so "than" starts the next row.
    logs.run.result = nlohmann::json{{"type", "timeout_error"}, {"message", "The run took longer than its limit allows"}};
    // One log for several rules: the CR LF ends a line cleanly, the colour escapes vanish and the
    // tab fills up to column 8. Lines are cut by bytes, not columns: 8 plus seven characters of 3
    // bytes is 29, and one more would pass 30, so です moves down although there are columns to
    // spare.
    logs.logs = "start\r\n\x1b[32mok\x1b[0m\t日本語のログ行です\nlast line is long enough to be cut";
    // A new RunLogsScreen starts out loading, which would hide the log text.
    logs.loading = false;
    s.app.screens.emplace_back(std::move(logs));
    Buffer buf(Rect{0, 0, 32, 18});
    draw_run_logs(buf, s.app);
    EXPECT_EQ(snapshot(buf),
              "╭ Workers › run-1 ─────────────╮\n"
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
    // Checks that the Ended value keeps the default colour, even beside a failing exit code.
    EXPECT_EQ(cell_at(buf, 9, "running").fg, Color::Reset);

    // The summary is ten rows here, three of them for the wrapped error, so a scroll of 10 puts
    // the first log line at the top. The summary scrolls away with the log and is not pinned.
    std::get<RunLogsScreen>(s.app.screens.back()).scroll = 10;
    Buffer scrolled(Rect{0, 0, 32, 6});
    draw_run_logs(scrolled, s.app);
    EXPECT_EQ(snapshot(scrolled),
              "╭ Workers › run-1 ─────────────╮\n"
              "│start                         │\n"
              "│ok      日本語のログ行        │\n"
              "│です                          │\n"
              "│last line is long enough to be│\n"
              "╰ ↑↓ scroll · c copy · esc back╯\n");
}

TEST(WorkersTuiRender, RunLogLoadingOnANarrowTerminal) {
    Screens s;
    RunLogsScreen logs;
    logs.run = run("run-1", "x", std::nullopt, "2026-03-04T05:06:07Z");
    s.app.screens.emplace_back(std::move(logs));
    // Fourteen inner columns: title, values and footer are cut at the edge and not wrapped, so
    // each field keeps to one row. There is no Error row, because the run has no result.
    Buffer buf(Rect{0, 0, 16, 12});
    draw_run_logs(buf, s.app);
    EXPECT_EQ(snapshot(buf),
              "╭ Workers › run╮\n"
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
    // Leaves the app without a run log on top, the case in which draw_run_logs() has to leave the
    // buffer alone.
    s.app.screens.pop_back();
    draw_run_logs(workers_only, s.app);  // not a run log on top: nothing drawn
    EXPECT_EQ(snapshot(workers_only), "\n\n\n");
}

}  // namespace
}  // namespace vlx::workers::tui
