// What the worker browser's detail pane, Capability screen and run-log screen show, built from
// the state as styled lines and rows (the drawing into cells is tested in
// workers_tui_render_test.cpp).
#include <gtest/gtest.h>

#include "commands/workers/tui/capability_sections.h"
#include "commands/workers/tui/detail_pane.h"
#include "commands/workers/tui/run_log.h"
#include "status.h"
#include "tui/clipboard.h"

namespace vlx::workers::tui {
namespace {

using vlx::tui::Color;
using vlx::tui::Style;

// Checks the text and styles that the worker browser's panes are built from, without drawing
// anything. Small helpers make sample runs, sync tasks and capabilities; a test passes them to a
// builder function and compares the returned lines, rows or spans with literal expectations. Many
// style checks pick a line or span by index, so adding or moving a line in a builder shifts the
// indexes used here. Times are measured against one fixed instant, which keeps relative texts such
// as "1m ago" repeatable. The last test covers the terminal clipboard sequence and its size limit.
vlx::Run run(std::string name, std::optional<std::int64_t> exit_code = std::nullopt) {
    vlx::Run r;
    r.run_id = "run-" + name;
    r.name = std::move(name);
    r.exit_code = exit_code;
    r.started_at = "2026-03-04T05:06:07.123Z";
    return r;
}

// Leaves the schedule, statistics, checks and ids at their defaults, so a test that needs them
// sets them afterwards. The disabled flag is separate from the status string, which lets a task be
// both paused and in error.
SyncTaskStatus task(std::string key, vlx::CapabilityType type, std::string status, bool disabled = false) {
    SyncTaskStatus t;
    t.capability_key = std::move(key);
    t.capability_type = type;
    t.status = std::move(status);
    t.disabled = disabled;
    return t;
}

// The tag is the kind of capability and the key its name. Webhook URLs stay empty until a test
// fills them in.
Capability capability(std::string tag, std::string key) {
    Capability c;
    c.tag = std::move(tag);
    c.key = std::move(key);
    return c;
}

std::string line_text(const Line& line) { return line.text(); }

// Drops the styles and keeps one string per line, so a whole section can be compared at once and a
// mismatch prints every line. Styles need their own checks.
std::vector<std::string> texts(const std::vector<Line>& lines) {
    std::vector<std::string> out;
    for (const Line& line : lines) out.push_back(line_text(line));
    return out;
}

// The span holding `text` in a line (a failure when there is none).
Style style_of(const Line& line, std::string_view text) {
    // The match is on the whole span text, not on a part of it, and the first hit wins. A missing
    // span records a failure without stopping the test; the default style returned then may equal
    // the expected one, but the test has already failed.
    for (const Span& span : line.spans) {
        if (span.text == text) return span.style;
    }
    ADD_FAILURE() << "no span \"" << text << "\" in \"" << line_text(line) << "\"";
    return {};
}

Style bold(Color color) { return Style{}.bold().fg(color); }

// --- detail pane ---------------------------------------------------------------------------

TEST(WorkersTuiDetailContent, InfoLinesSpinnerAndPlaceholders) {
    // The frame counter may run past the last glyph. In the common ten-glyph Braille spinner ⠸
    // stands at index 3, and 13 mod 10 = 3.
    EXPECT_EQ(spinner_frame(13), "⠸");
    EXPECT_EQ(spinner_frame(0), "⠋");
    Worker w;
    w.worker_id = "w-1";
    w.created_at = "2026-01-02T03:04:05.678Z";
    w.updated_at = "2026-02-03T04:05:06Z";
    // An empty name is shown as "-", so the row never ends in a bare label.
    w.updated_by_name = "";
    EXPECT_EQ(texts(worker_info_lines(w)), (std::vector<std::string>{
                                               "  Worker ID      w-1",
                                               "  Created        2026-01-02 03:04:05",
                                               "  Updated        2026-02-03 04:05:06",
                                               "  Updated by     -",
                                           }));
    EXPECT_EQ(worker_info_lines(w)[0].spans[0].style, styles::label());
    // A name is outside text, so an escape character in it must not reach the terminal. Index 3 is
    // the "Updated by" line.
    w.updated_by_name = "Ada\x1b[31m";
    EXPECT_EQ(line_text(worker_info_lines(w)[3]).find('\x1b'), std::string::npos);
}

TEST(WorkersTuiDetailContent, CapabilityStatusCells) {
    using vlx::CapabilityType::AiConnector;
    using vlx::CapabilityType::Sync;
    // The order matters: "mail" appears twice, with the AI connector entry first. The "tool" case
    // below expects WARNING because of that order, while the "sync" and "ai_connector" cases must
    // find the entry of their own type wherever it stands.
    std::vector<SyncTaskStatus> tasks{
        task("mail", AiConnector, "warning"),    task("mail", Sync, "error", true), task("hook", Sync, "initializing"),
        task("cfg", Sync, "needs_configuration"), task("odd", Sync, "Degraded"),     task("ok", AiConnector, "healthy"),
    };
    LoadState<std::vector<SyncTaskStatus>> statuses = tasks;
    // Each case gives a capability and the cell it should produce. Statuses are upper-cased for
    // display, so "Degraded" becomes "DEGRADED", and a status without a colour of its own falls
    // back to white.
    struct Case {
        Capability cap;
        std::string text;
        Style style;
    } cases[] = {
        {capability("sync", "mail"), "PAUSED", bold(Color::Yellow)},  // disabled wins over "error"
        {capability("ai_connector", "mail"), "WARNING", bold(Color::Yellow)},
        {capability("webhook", "hook"), "INITIALIZING", bold(Color::Cyan)},  // any type matches by key
        {capability("tool", "mail"), "WARNING", bold(Color::Yellow)},      // the first entry of either type
        {capability("sync", "cfg"), "NEEDS_CONFIGURATION", bold(Color::DarkGray)},
        {capability("sync", "odd"), "DEGRADED", bold(Color::White)},
        {capability("ai_connector", "ok"), "HEALTHY", bold(Color::Green)},
        {capability("sync", "ok"), "—", Style{}.dim()},  // only an ai_connector entry with that key
        {capability("sync", "none"), "—", Style{}.dim()},
    };
    for (const Case& c : cases) {
        Span cell = capability_status_cell(c.cap, statuses);
        EXPECT_EQ(cell.text, c.text) << c.cap.tag << " " << c.cap.key;
        EXPECT_EQ(cell.style, c.style) << c.cap.tag << " " << c.cap.key;
    }
    // Until a list has been loaded, and also after a failed load, the cell is the same dash as for
    // a capability without an entry.
    for (LoadState<std::vector<SyncTaskStatus>> state : {LoadState<std::vector<SyncTaskStatus>>{NotLoaded{}},
                                                         LoadState<std::vector<SyncTaskStatus>>{LoadFailed{"x"}}}) {
        EXPECT_EQ(capability_status_cell(capability("sync", "mail"), state).text, "—");
    }
    // Cell 1 is the type column; it shows the tag in upper case and carries its own colour.
    std::vector<vlx::tui::Row> rows = build_capability_rows({capability("ai_connector", "ok")}, statuses);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cells[1].text(), "AI_CONNECTOR");
    EXPECT_EQ(rows[0].cells[1].spans[0].style, bold(Color::Blue));
}

TEST(WorkersTuiDetailContent, RunRowsFilterLineAndEnvList) {
    // The three runs cover the outcomes a row tells apart: success, failure and not finished. The
    // rows are built from pointers, so the runs are named locals that live through the call.
    vlx::Run ok = run("sync:mail", 0);
    ok.actor_name = "";
    ok.ended_at = "2026-03-04T05:07:00Z";
    // A negative exit code counts as a failure just like a positive one: the number is shown with
    // its sign and the whole row turns red.
    vlx::Run negative = run("tool:x", -2);
    negative.actor_name = "Ada";
    vlx::Run running = run("tool:y");
    std::vector<vlx::tui::Row> rows = build_run_rows({&ok, &negative, &running});
    auto cells = [](const vlx::tui::Row& row) {
        std::vector<std::string> out;
        for (const Line& cell : row.cells) out.push_back(cell.text());
        return out;
    };
    EXPECT_EQ(cells(rows[0]), (std::vector<std::string>{"run-sync:mail", "sync:mail", "-", "0", "2026-03-04 05:06:07",
                                                        "2026-03-04 05:07:00"}));
    EXPECT_EQ(rows[0].row_style, Style{});
    EXPECT_EQ(rows[0].cells[0].spans[0].style, Style{}.dim());
    EXPECT_EQ(cells(rows[1])[3], "-2");
    EXPECT_EQ(rows[1].row_style, Style{}.fg(Color::Red));
    // Without an exit code or end time, cells 3 and 5 show a dash. The row keeps the plain style,
    // since an unfinished run is not a failed one.
    EXPECT_EQ(cells(rows[2])[3], "—");
    EXPECT_EQ(cells(rows[2])[5], "—");
    EXPECT_EQ(rows[2].row_style, Style{});

    // The flag means the filter is being typed: the block cursor shows even with no text. Once
    // typing has ended, the text stays with a hint on how to clear it.
    EXPECT_EQ(line_text(run_filter_line(TextFilter{std::string(), true})), " / █");
    EXPECT_EQ(line_text(run_filter_line(TextFilter{std::string("ab"), false})), " / ab  (Esc to clear)");

    // The second key is longer than the key column. It is neither cut nor followed by a space, so
    // its date starts right after the last K.
    std::vector<Line> env = env_lines({Secret{"API_KEY", "2026-01-01T00:00:00Z"},
                                       Secret{std::string(34, 'K'), "2026-01-02T00:00:00Z"}});
    EXPECT_EQ(texts(env), (std::vector<std::string>{
                              "KEY                           CREATED",
                              "",
                              "API_KEY                       2026-01-01 00:00:00",
                              std::string(34, 'K') + "2026-01-02 00:00:00",
                              "",
                              "hint: use `vlx workers env` to manage env vars",
                          }));
}

// --- capability sections -------------------------------------------------------------------

constexpr double kNow = 1'700'000'000'000.0;

TEST(WorkersTuiCapabilitySections, SyncSection) {
    // A null task means no status is known; the section is then a single line whatever the other
    // arguments are.
    EXPECT_EQ(texts(sync_section_lines(nullptr, {}, "k", "ws", kNow)),
              std::vector<std::string>{"Syncable status not available"});

    // Fills nearly every field so that each kind of line appears once. The end time and next run
    // stay unset, which gives "never" and "now", and the cycle's deletes stay at 0.
    SyncTaskStatus sync = task("mail", vlx::CapabilityType::Sync, "healthy");
    sync.schedule = nlohmann::json{{"type", "interval"}, {"intervalMs", 60000}};
    // The second check has a detail text, which goes on a line of its own, indented to start under
    // the check's message.
    sync.checks = {SyncTaskStatusCheck{"auth", "ok", "Token valid", std::nullopt},
                   SyncTaskStatusCheck{"fetch", "error", "Fetching pages", std::string("HTTP 500")}};
    // 90 seconds is shown as "1m ago": the age is given in whole minutes, with the remainder
    // dropped.
    sync.stats.last_succeeded_at = kNow - 90'000;
    sync.stats.cycle_upserts_processed = 3;
    sync.stats.total_upserts_processed = 1200;
    sync.stats.total_deletes_processed = 4;
    // The average is (1000 + 2000) / 2 = 1500 ms. The expected line calls format_duration_ms
    // itself, so this test pins the average and not how a duration is written.
    sync.stats.recent_run_durations_ms = {1000, 2000};
    sync.stats.consecutive_failure_count = 2;
    sync.stats.last_failure_error_message = "boom";
    // A run belongs to the capability when its name contains the key. "sync:mail-daily" contains
    // "mail" and "other" does not, hence "Recent runs: 1".
    std::vector<vlx::Run> runs{run("sync:mail-daily"), run("other")};
    std::vector<Line> lines = sync_section_lines(&sync, runs, "mail", "ws-1", kNow);
    EXPECT_EQ(texts(lines), (std::vector<std::string>{
                                "Database:        not created",
                                "Schedule:        every 1m",
                                "Health",
                                "  auth             Token valid",
                                "  fetch            Fetching pages",
                                "                   HTTP 500",
                                "Stats",
                                "  Last succeeded:  1m ago",
                                "  Last completed:  never",
                                "  Next run:        now",
                                "  Cycle:           3 upserts, 0 deletes",
                                "  Total:           1200 upserts, 4 deletes",
                                "  Avg run:         " + format_duration_ms(1500),
                                "  Failures:        2 consecutive",
                                "                   boom",
                                "  Recent runs:     1",
                            }));
    EXPECT_EQ(style_of(lines[0], "not created"), Style{}.dim());
    EXPECT_EQ(style_of(lines[2], "Health"), Style{}.bold().dim());
    // Index 13 counts from the Database line: two location lines, four for Health, then the Stats
    // heading and six of its lines come before Failures.
    EXPECT_EQ(style_of(lines[13], "2 consecutive"), Style{}.fg(Color::Red));

    // No failures: neither the count nor the kept message; no runs, no checks, no durations.
    sync.stats.consecutive_failure_count = 0;
    sync.stats.recent_run_durations_ms.clear();
    sync.checks.clear();
    sync.collection_id = "col-9";
    std::vector<std::string> quiet = texts(sync_section_lines(&sync, {}, "mail", "ws-1", kNow));
    // The database path joins the workspace, "ds" and the collection id. Index 3 is the line under
    // the Health heading, where a dash stands for an empty list of checks. The average being the
    // last line shows that the Failures and Recent runs lines are left out, not printed as zero.
    EXPECT_EQ(quiet[0], "Database:        ws-1/ds/col-9");
    EXPECT_EQ(quiet[3], "  —");
    EXPECT_EQ(quiet.back(), "  Avg run:         —");

    // The AI connector's location lines.
    SyncTaskStatus ai = task("bot", vlx::CapabilityType::AiConnector, "healthy");
    std::vector<std::string> ai_lines = texts(sync_section_lines(&ai, {}, "bot", "ws-1", kNow));
    EXPECT_EQ(ai_lines[0], "AI connector:    not created");
    EXPECT_EQ(ai_lines[1], "Schedule:        unknown");  // no Database line without a collection
    ai.ai_connector_id = "aic-1";
    ai.collection_id = "col-2";
    ai_lines = texts(sync_section_lines(&ai, {}, "bot", "ws-1", kNow));
    EXPECT_EQ(ai_lines[0], "AI connector:    aic-1");
    EXPECT_EQ(ai_lines[1], "Database:        ws-1/ds/col-2");
}

TEST(WorkersTuiCapabilitySections, NextRunLine) {
    // The cases run in order of precedence: a known time, then executing, then disabled, and "now"
    // when none applies. The second case sets both flags to show that a running task reads
    // "running now" even while paused.
    struct Case {
        std::optional<double> next;
        bool executing, disabled;
        std::string text;
        Style style;
    } cases[] = {
        {kNow + 30'000, true, false, "in 30s", Style{}},  // a known next run wins over "running now"
        {std::nullopt, true, true, "running now", Style{}.bold()},
        {std::nullopt, false, true, "paused", Style{}.dim()},
        {std::nullopt, false, false, "now", Style{}},
    };
    for (const Case& c : cases) {
        SyncTaskStatus t = task("k", vlx::CapabilityType::Sync, "healthy");
        t.next_run_at = c.next;
        t.executing = c.executing;
        t.disabled = c.disabled;
        std::vector<Line> lines = sync_section_lines(&t, {}, "k", "ws", kNow);
        // With no checks and no runs the layout is fixed: Database, Schedule, Health, its dash,
        // Stats, Last succeeded, Last completed, then this line at index 7.
        const Line& next = lines[7];
        // A fatal check, because the style comparison after it means nothing if index 7 holds
        // another line. The last span is the value; the label comes before it.
        ASSERT_EQ(line_text(next), "  Next run:        " + c.text);
        EXPECT_EQ(next.spans.back().style, c.style) << c.text;
    }
}

TEST(WorkersTuiCapabilitySections, OauthRunsAndWebhookSections) {
    // States are looked up by capability key. "zz" is left out on purpose, to show the "···"
    // displayed before an answer for that key exists.
    std::vector<std::pair<std::string, OauthState>> states{
        {"gh", OauthConnected{std::nullopt}},
        {"gl", OauthConnected{std::string("2026-05-06T07:08:09Z")}},
        {"sl", OauthNotConnected{}},
        {"jr", OauthFailed{"token revoked"}},
    };
    const std::pair<std::string, std::string> oauth[] = {
        {"gh", "✓ Connected    no expiry"},
        {"gl", "✓ Connected    expires 2026-05-06 07:08:09"},
        {"sl", "✗ Not connected    run `vlx workers oauth start`"},
        {"jr", "✗ token revoked"},
        {"zz", "···"},
    };
    for (const auto& [key, text] : oauth) EXPECT_EQ(texts(oauth_section_lines(states, key)), std::vector<std::string>{text});
    // Both lines start with a cross, so the colour separates them: red for a failure, grey for a
    // connection that was simply never made.
    EXPECT_EQ(oauth_section_lines(states, "jr")[0].spans[0].style, Style{}.fg(Color::Red));
    EXPECT_EQ(oauth_section_lines(states, "sl")[0].spans[0].style, Style{}.fg(Color::DarkGray));

    EXPECT_EQ(texts(runs_section_lines({run("other")}, "send")), std::vector<std::string>{"No recent executions"});
    // Three names contain "send", among them "resend"; "x" does not. One of the three passed, one
    // failed and one has no exit code, so passed and failed need not add up to the total.
    std::vector<vlx::Run> runs{run("tool:send-mail"), run("send", 0), run("x"), run("resend", 1)};
    std::vector<Line> lines = runs_section_lines(runs, "send");
    // The last run is the first match in the list, here the unfinished "tool:send-mail". The
    // sample runs share one start time, so the time cannot decide it.
    EXPECT_EQ(texts(lines), (std::vector<std::string>{"3 runs  (1 passed, 1 failed)", "Last run  running  2026-03-04 05:06:07"}));
    EXPECT_EQ(lines[0].spans[0].style, Style{}.fg(Color::Yellow));
    EXPECT_EQ(style_of(lines[1], "running"), Style{}.fg(Color::Yellow));
    // When every matching run has passed, the summary turns green; the mixed list above is yellow.
    lines = runs_section_lines({run("send", 0)}, "send");
    EXPECT_EQ(lines[0].spans[0].style, Style{}.fg(Color::Green));
    EXPECT_EQ(style_of(lines[1], "0"), Style{}.fg(Color::Green));
    EXPECT_EQ(style_of(runs_section_lines({run("send", 137)}, "send")[1], "137"), Style{}.fg(Color::Red));

    // Without a URL the line stays and says so. With several, the first one is shown and the rest
    // are ignored.
    Capability hook = capability("webhook", "in");
    EXPECT_EQ(texts(webhook_section_lines(hook)), std::vector<std::string>{"URL:             unavailable"});
    hook.webhook_urls = {"https://hooks.example/a", "https://hooks.example/b"};
    EXPECT_EQ(texts(webhook_section_lines(hook)), std::vector<std::string>{"URL:             https://hooks.example/a"});
}

// Holds the application state and the screen that refers to worker "w1" in it. detail() indexes
// the map of details, which for a standard map creates the entry on first use, so a check of the
// absent state must come before any call to it. view() also leaves its key in the screen for later
// direct calls.
struct CapabilityFixture {
    TuiApp app{"ws-1"};
    CapabilityScreen screen{"w1", "", "ws-1", 0};

    WorkerDetailState& detail() { return app.workers.details["w1"]; }
    CapabilityView view(std::string key) {
        screen.capability_key = std::move(key);
        std::optional<CapabilityView> v = capability_view(app, screen, kNow);
        if (!v) ADD_FAILURE() << "still loading";
        return v.value_or(CapabilityView{});
    }
};

// Appends the hints shared by every capability view after the ones a test expects in particular.
// Order counts, because the lists are compared as a whole.
HintPairs hints(std::vector<std::pair<std::string, std::string>> first) {
    // The first element names std::pair so that the element type of the list can be deduced; the
    // bare braces after it convert to that type.
    for (auto [k, l] : {std::pair{"r", "refresh"}, {"esc", "back"}, {"?", "help"}, {"q", "quit"}}) first.emplace_back(k, l);
    return first;
}

TEST(WorkersTuiCapabilityScreen, HeadingStatusAndHints) {
    CapabilityFixture f;
    f.screen.capability_key = "mail";
    EXPECT_FALSE(capability_view(f.app, f.screen, kNow));  // no detail state
    // A failed load yields no view, the same as no state at all.
    f.detail().capabilities = LoadFailed{"boom"};
    EXPECT_FALSE(capability_view(f.app, f.screen, kNow));
    f.detail().capabilities = std::vector<Capability>{capability("sync", "mail"), capability("oauth", "gh"),
                                                      capability("ai_connector", "bot"), capability("custom", "odd")};
    f.screen.capability_key = "gone";  // dropped by a reload
    EXPECT_FALSE(capability_view(f.app, f.screen, kNow));

    // Before the sync status arrives: no Status line and no trigger or pause hints.
    CapabilityView v = f.view("mail");
    EXPECT_EQ(texts(v.lines), (std::vector<std::string>{"  Name     mail", "  Type     sync", line_text(rule_line(2, 40)),
                                                        "  Syncable status not available"}));
    EXPECT_EQ(v.hints, hints({{"↑↓", "scroll"}}));

    // The "gh" entry is of type Sync although the capability is an oauth one, so it is found by
    // key alone. "mail" is disabled and in error at once.
    f.detail().sync_status = std::vector<SyncTaskStatus>{task("mail", vlx::CapabilityType::Sync, "error", true),
                                                         task("bot", vlx::CapabilityType::AiConnector, "healthy"),
                                                         task("gh", vlx::CapabilityType::Sync, "healthy")};
    v = f.view("mail");
    EXPECT_EQ(line_text(v.lines[2]), "  Status   PAUSED");
    EXPECT_EQ(v.lines[2].spans[1].style, bold(Color::Yellow));
    // The "p" hint names what the key would do next; the sync is paused, so it offers to resume
    // it.
    EXPECT_EQ(v.hints, hints({{"↑↓", "scroll"}, {"t", "trigger"}, {"p", "resume sync"}}));
    EXPECT_EQ(v.lines[1].spans[1].style, bold(Color::Blue));

    // The heading keeps the status in its own letter case, unlike the table cell. An AI connector
    // can be triggered but gets no pause hint.
    v = f.view("bot");
    EXPECT_EQ(line_text(v.lines[2]), "  Status   healthy");
    EXPECT_EQ(v.hints, hints({{"↑↓", "scroll"}, {"t", "trigger"}}));

    // An oauth capability takes an entry of its key, of either type, but never trigger hints.
    v = f.view("gh");
    EXPECT_EQ(line_text(v.lines[2]), "  Status   healthy");
    EXPECT_EQ(line_text(v.lines.back()), "  ···");
    EXPECT_EQ(v.hints, hints({{"↑↓", "scroll"}}));

    // An unknown tag still gets a view: a white type and a closing line in place of a section.
    v = f.view("odd");
    EXPECT_EQ(v.lines[1].spans[1].style, bold(Color::White));
    EXPECT_EQ(line_text(v.lines.back()), "  No details available.");
}

// --- run log -------------------------------------------------------------------------------

TEST(WorkersTuiRunLog, WrapsTheErrorMessageByCharacters) {
    // Words are added to a row while they fit. "abcd abcde" is 10 characters, one more than 9, so
    // it breaks; the final word is exactly 9 and fits.
    EXPECT_EQ(wrap_error_rows("abcd abcde abcdefgh abc abcdefghi", 9),
              (std::vector<std::string>{"abcd", "abcde", "abcdefgh", "abc", "abcdefghi"}));
    // A word longer than the width is kept whole on its own row, not cut: here 12 characters at
    // width 9.
    EXPECT_EQ(wrap_error_rows("abcdefghijkl ab", 9), (std::vector<std::string>{"abcdefghijkl", "ab"}));
    // Runs of blanks, no-break spaces and line feeds count as one separator, and those at either
    // end vanish. The result "a b c" is exactly 5 wide.
    EXPECT_EQ(wrap_error_rows("  a  b\u00a0\u00a0c\n", 5), (std::vector<std::string>{"a b c"}));
    EXPECT_EQ(wrap_error_rows("ééé ééé", 7), (std::vector<std::string>{"ééé ééé"}));  // 7 characters, 13 bytes
    EXPECT_EQ(wrap_error_rows("", 9), std::vector<std::string>{""});
    // At width 0 nothing fits, yet each word still gets its row, so wrapping always moves forward.
    EXPECT_EQ(wrap_error_rows("a b", 0), (std::vector<std::string>{"a", "b"}));
}

TEST(WorkersTuiRunLog, CutsLogLinesByBytesOnCharacterBoundaries) {
    // The width counts bytes, but a character is never split. Each character of "日本語字" takes 3
    // bytes: three make 9, a fourth would make 12, so the line breaks after the third at width 10.
    // Width 0 turns cutting off, and a tab fills up to column 8, giving "a" and seven spaces
    // before "b".
    const struct {
        std::string logs;
        std::size_t width;
        std::vector<std::string> lines;
    } cases[] = {
        {std::string(25, 'x') + "\n", 10, {std::string(10, 'x'), std::string(10, 'x'), std::string(5, 'x')}},
        {"日本語字\n", 10, {"日本語", "字"}},
        {"one\r\ntwo\n", 10, {"one", "two"}},
        {"\n", 10, {""}},
        {"a\n\nb", 10, {"a", "", "b"}},  // no final line feed
        {"😀x", 3, {"😀", "x"}},          // one character wider than the width stands alone
        {std::string(25, 'x'), 0, {std::string(25, 'x')}},
        {"a\tb\r", 20, {"a       b\xef\xbf\xbd"}},  // a lone carriage return is shown replaced
    };
    for (const auto& c : cases) EXPECT_EQ(log_display_lines(c.logs, c.width), c.lines) << c.logs;
    // Only as many lines as a frame needs are made.
    EXPECT_EQ(log_display_lines("a\nb\nc\n", 10, 2), (std::vector<std::string>{"a", "b"}));
    // The limit counts displayed rows, not lines of the log: one line of 25 characters stops after
    // two rows of 10.
    EXPECT_EQ(log_display_lines(std::string(25, 'x'), 10, 2), (std::vector<std::string>{std::string(10, 'x'), std::string(10, 'x')}));
    // The log holds sequences that would set the window title, clear the screen and change colour.
    // No escape character may be left in what is displayed.
    for (const std::string& line : log_display_lines("\x1b]0;title\x07\x1b[2Jred\x1b[31m!\n", 80)) {
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    }
}

TEST(WorkersTuiRunLog, SummaryBodyAndPlaceholders) {
    RunLogsScreen screen;
    screen.run = run("sync:mail");
    screen.run.run_id = "r-1";
    screen.run.actor_name = "";
    // The log text is already set, but while loading is true the placeholder is shown in its
    // place.
    screen.loading = true;
    screen.logs = "already here\n";
    std::vector<Line> lines = run_log_lines(screen, 40);
    EXPECT_EQ(texts(lines), (std::vector<std::string>{
                                "  Run      r-1",
                                "  Name     sync:mail",
                                "  Actor    -",
                                "  Exit     —",
                                "  Started  2026-03-04 05:06:07",
                                "  Ended    running",
                                line_text(rule_line(2, 40)),
                                "  Loading logs...",
                            }));
    // Index 3 is the Exit line, with the label in span 0 and the value in span 1. Yellow marks a
    // run without an exit code.
    EXPECT_EQ(lines[3].spans[1].style, Style{}.fg(Color::Yellow));
    EXPECT_EQ(lines[0].spans[0].style, Style{}.fg(Color::Cyan));

    screen.loading = false;
    screen.logs.clear();
    EXPECT_EQ(line_text(run_log_lines(screen, 40).back()), "  (no logs)");
    // A log of one line feed is one empty line, which differs from an empty log and gets no "(no
    // logs)" text.
    screen.logs = "\n";
    EXPECT_EQ(line_text(run_log_lines(screen, 40).back()), "");

    screen.run.exit_code = 0;
    EXPECT_EQ(run_log_lines(screen, 40)[3].spans[1].style, Style{}.fg(Color::Green));
    screen.run.exit_code = 137;
    EXPECT_EQ(run_log_lines(screen, 40)[3].spans[1].text, "137");
    EXPECT_EQ(run_log_lines(screen, 40)[3].spans[1].style, Style{}.fg(Color::Red));

    screen.run.result = nlohmann::json{{"type", "user_error"}, {"message", "nope"}};
    // Six summary lines, the rule and one log line make 8, so a result of type "user_error" adds
    // nothing.
    EXPECT_EQ(run_log_lines(screen, 40).size(), 8u);  // no Error line
    // The label column "  Error    " takes 11 of the 20 columns, which leaves 9 for the message
    // and gives the same five rows as the wrapping test.
    screen.run.result = nlohmann::json{{"type", "timeout_error"}, {"message", "abcd abcde abcdefgh abc abcdefghi"}};
    lines = run_log_lines(screen, 20);
    std::vector<std::string> all = texts(lines);
    // The message comes right after Exit, so it fills indexes 4 to 8 and pushes Started down.
    std::vector<std::string> error(all.begin() + 4, all.begin() + 9);
    EXPECT_EQ(error, (std::vector<std::string>{"  Error    abcd", "           abcde", "           abcdefgh",
                                               "           abc", "           abcdefghi"}));
    // Continuation rows begin with plain indentation, without the label's colour.
    EXPECT_EQ(lines[5].spans[0].style, Style{});
}

TEST(WorkersTuiClipboard, BuildsTheSequenceWithinTheLimit) {
    // The sequence is OSC 52 with "c" for the clipboard, the text in Base64 and a closing BEL. The
    // encoding carries line feeds and escapes through unharmed: the four bytes 68 69 0a 1b become
    // "aGkKGw==".
    EXPECT_EQ(vlx::tui::clipboard_sequence("hi\n\x1b").value(), "\x1b]52;c;aGkKGw==\x07");
    EXPECT_EQ(vlx::tui::clipboard_sequence("").value(), "\x1b]52;c;\x07");
    std::size_t limit = vlx::tui::clipboard_text_limit();
    // Base64 turns every 3 bytes, or a last part of them, into 4 characters, so the length grows
    // in steps of 4. The longest accepted text must fit, and one more step must not; together the
    // two checks show the limit is as high as it can be.
    Result<std::string> largest = vlx::tui::clipboard_sequence(std::string(limit, 'a'));
    ASSERT_TRUE(largest);
    EXPECT_LE(largest->size(), vlx::tui::kClipboardSequenceLimit);
    EXPECT_GT(largest->size() + 4, vlx::tui::kClipboardSequenceLimit);  // one more group would not fit
    Result<std::string> too_large = vlx::tui::clipboard_sequence(std::string(limit + 1, 'a'));
    // One byte over the limit gives an error, not a shortened text, and the message names both
    // sizes.
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error().message(), "the text is too large for the terminal clipboard (" +
                                               std::to_string(limit + 1) + " bytes, at most " + std::to_string(limit) +
                                               ")");
}

}  // namespace
}  // namespace vlx::workers::tui
