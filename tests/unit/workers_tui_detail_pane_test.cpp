// The detail pane of the workers terminal app.
#include <gtest/gtest.h>

#include "commands/workers/tui/capability_sections.h"
#include "commands/workers/tui/detail_pane.h"
#include "support/record_cases.h"
#include "workers_tui_samples.h"

namespace vlx::workers::tui {
namespace {

using test::bold;
using test::capability;
using test::kNow;
using test::line_text;
using test::run;
using test::task;
using test::texts;
using vlx::tui::Color;
using vlx::tui::Style;

// Checks the worker detail pane and the screen of a single capability through the lines, rows and
// hints built from their state. Sample runs, tasks, capabilities and the fixed current time come
// from the shared test helpers, so the tests here set only the fields they are about. The first
// tests call the pane's builders directly, while the last puts state into an application object
// and asks for the view as that state goes from absent to loaded. Text and style are compared
// separately, and many checks find a line or span by its index.
TEST(WorkersTuiDetailContent, InfoLinesSpinnerAndPlaceholders) {
    EXPECT_EQ(spinner_frame(13), "⠸");
    EXPECT_EQ(spinner_frame(0), "⠋");
    Worker w;
    w.worker_id = "w-1";
    w.created_at = "2026-01-02T03:04:05.678Z";
    w.updated_at = "2026-02-03T04:05:06Z";
    w.updated_by_name = "";
    EXPECT_EQ(texts(worker_info_lines(w)), (std::vector<std::string>{
                                               "  Worker ID      w-1",
                                               "  Created        2026-01-02 03:04:05",
                                               "  Updated        2026-02-03 04:05:06",
                                               "  Updated by     -",
                                           }));
    EXPECT_EQ(worker_info_lines(w)[0].spans[0].style, styles::label());
    w.updated_by_name = "Ada\x1b[31m";
    EXPECT_EQ(line_text(worker_info_lines(w)[3]).find('\x1b'), std::string::npos);
}

TEST(WorkersTuiDetailContent, CapabilityStatusCells) {
    using vlx::CapabilityType::AiConnector;
    using vlx::CapabilityType::Sync;
    // Two entries share the key "mail", the AI connector's first. A capability of type sync or
    // ai_connector needs the entry of its own type, while other types take the first one with the
    // key, so swapping these two would change the "tool" case.
    std::vector<SyncTaskStatus> tasks{
        task("mail", AiConnector, "warning"),     task("mail", Sync, "error", true), task("hook", Sync, "initializing"),
        task("cfg", Sync, "needs_configuration"), task("odd", Sync, "Degraded"),     task("ok", AiConnector, "healthy"),
    };
    LoadState<std::vector<SyncTaskStatus>> statuses = tasks;
    // Pairs a capability with its expected cell. The text is the status in upper case, except that
    // a disabled task reads PAUSED; the colour follows the status, with white for one that has no
    // colour of its own.
    struct Case {
        Capability cap;
        std::string text;
        Style style;
    } cases[] = {
        {capability("sync", "mail"), "PAUSED", bold(Color::Yellow)},  // disabled wins over "error"
        {capability("ai_connector", "mail"), "WARNING", bold(Color::Yellow)},
        {capability("webhook", "hook"), "INITIALIZING", bold(Color::Cyan)},  // any type matches by key
        {capability("tool", "mail"), "WARNING", bold(Color::Yellow)},        // the first entry of either type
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
    // Neither a list not yet loaded nor a failed load is an error for the cell; it shows a dash in
    // both cases.
    for (LoadState<std::vector<SyncTaskStatus>> state : {LoadState<std::vector<SyncTaskStatus>>{NotLoaded{}},
                                                         LoadState<std::vector<SyncTaskStatus>>{LoadFailed{"x"}}}) {
        EXPECT_EQ(capability_status_cell(capability("sync", "mail"), state).text, "—");
    }
    // Builds a single row from a capability and the loaded statuses; cell 1 holds its type, in
    // upper case and in the colour of that type.
    vlx::tui::Row row = capability_row(capability("ai_connector", "ok"), statuses);
    EXPECT_EQ(row.cells[1].text(), "AI_CONNECTOR");
    EXPECT_EQ(row.cells[1].spans[0].style, bold(Color::Blue));
}

TEST(WorkersTuiDetailContent, RunRowsFilterLineAndEnvList) {
    vlx::Run ok = run("sync:mail", 0);
    ok.actor_name = "";
    ok.ended_at = "2026-03-04T05:07:00Z";
    vlx::Run negative = run("tool:x", -2);
    negative.actor_name = "Ada";
    vlx::Run running = run("tool:y");
    // The builder takes pointers, so the runs must outlive the call. In order they are a success
    // with an empty actor, a failure with a negative code, and a run that has neither an exit code
    // nor an end time.
    std::vector<vlx::tui::Row> rows = build_run_rows({&ok, &negative, &running});
    // Flattens a row to its cell texts. Index 3 is the exit code and index 5 the end time.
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
    EXPECT_EQ(cells(rows[2])[3], "—");
    EXPECT_EQ(cells(rows[2])[5], "—");
    // An unfinished run looks like a successful one in row colour; red is kept for codes other
    // than 0.
    EXPECT_EQ(rows[2].row_style, Style{});

    // While the filter is being edited a block cursor follows the text, even when it is empty;
    // afterwards a hint on clearing takes its place.
    EXPECT_EQ(line_text(run_filter_line(TextFilter{std::string(), true})), " / █");
    EXPECT_EQ(line_text(run_filter_line(TextFilter{std::string("ab"), false})), " / ab  (Esc to clear)");

    // The 34-letter key overflows its column, and the date then follows without a gap instead of
    // the key being cut.
    std::vector<Line> env =
        env_lines({Secret{"API_KEY", "2026-01-01T00:00:00Z"}, Secret{std::string(34, 'K'), "2026-01-02T00:00:00Z"}});
    EXPECT_EQ(texts(env), (std::vector<std::string>{
                              "KEY                           CREATED",
                              "",
                              "API_KEY                       2026-01-01 00:00:00",
                              std::string(34, 'K') + "2026-01-02 00:00:00",
                              "",
                              "hint: use `vlx workers env` to manage env vars",
                          }));
}

// Keeps the application and a screen open on worker "w1" together, since a view is computed from
// both. detail() gives access to that worker's state for filling in, and view() switches the
// screen to a key and records a failure if no view comes back.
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

// Puts the expected leading hints before the four that close every list, in the order in which
// they are compared.
HintPairs hints(std::vector<std::pair<std::string, std::string>> first) {
    for (auto [k, l] : {std::pair{"r", "refresh"}, {"esc", "back"}, {"?", "help"}, {"q", "quit"}})
        first.emplace_back(k, l);
    return first;
}

TEST(WorkersTuiCapabilityScreen, HeadingStatusAndHints) {
    CapabilityFixture f;
    f.screen.capability_key = "mail";
    EXPECT_FALSE(capability_view(f.app, f.screen, kNow));  // no detail state
    // A failed load leaves the view empty, just as missing state does.
    f.detail().capabilities = LoadFailed{"boom"};
    EXPECT_FALSE(capability_view(f.app, f.screen, kNow));
    f.detail().capabilities =
        vlx::test::raw_list<Capability>({capability("sync", "mail"), capability("oauth", "gh"),
                                         capability("ai_connector", "bot"), capability("custom", "odd")});
    f.screen.capability_key = "gone";  // dropped by a reload
    EXPECT_FALSE(capability_view(f.app, f.screen, kNow));

    // Before the sync status arrives: no Status line and no trigger or pause hints.
    CapabilityView v = f.view("mail");
    EXPECT_EQ(texts(v.lines),
              (std::vector<std::string>{"  Name     mail", "  Type     sync", line_text(rule_line(2, 40)),
                                        "  Syncable status not available"}));
    EXPECT_EQ(v.hints, hints({{"↑↓", "scroll"}}));

    // Gives a paused sync that is also in error, a healthy AI connector, and a Sync entry whose
    // key belongs to the oauth capability.
    f.detail().sync_status = std::vector<SyncTaskStatus>{task("mail", vlx::CapabilityType::Sync, "error", true),
                                                         task("bot", vlx::CapabilityType::AiConnector, "healthy"),
                                                         task("gh", vlx::CapabilityType::Sync, "healthy")};
    v = f.view("mail");
    EXPECT_EQ(line_text(v.lines[2]), "  Status   PAUSED");
    EXPECT_EQ(v.lines[2].spans[1].style, bold(Color::Yellow));
    // Because the task is disabled, "p" is labelled as resuming. The "bot" view below has the
    // trigger hint without a pause hint.
    EXPECT_EQ(v.hints, hints({{"↑↓", "scroll"}, {"t", "trigger"}, {"p", "resume sync"}}));
    EXPECT_EQ(v.lines[1].spans[1].style, bold(Color::Blue));

    v = f.view("bot");
    // The heading shows the status as stored, in lower case, where the table cell would show
    // HEALTHY.
    EXPECT_EQ(line_text(v.lines[2]), "  Status   healthy");
    EXPECT_EQ(v.hints, hints({{"↑↓", "scroll"}, {"t", "trigger"}}));

    // An oauth capability takes an entry of its key, of either type, but never trigger hints.
    v = f.view("gh");
    EXPECT_EQ(line_text(v.lines[2]), "  Status   healthy");
    // No oauth state has been set for "gh", so its section is still the waiting dots.
    EXPECT_EQ(line_text(v.lines.back()), "  ···");
    EXPECT_EQ(v.hints, hints({{"↑↓", "scroll"}}));

    // The tag "custom" has no section of its own; the view is built all the same, with a white
    // type and a closing notice.
    v = f.view("odd");
    EXPECT_EQ(v.lines[1].spans[1].style, bold(Color::White));
    EXPECT_EQ(line_text(v.lines.back()), "  No details available.");
}

}  // namespace
}  // namespace vlx::workers::tui
