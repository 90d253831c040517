// The worker browser's state, driven headless: key sequences, ticks and request results in,
// state and queued requests out.
#include <gtest/gtest.h>

#include "commands/workers/tui/app.h"
#include "scoped_env.h"
#include "support/record_cases.h"

namespace vlx::workers::tui {

// Queued actions in failure messages: kind, identity fields and label.
void PrintTo(const TuiAction& action, std::ostream* os) {
    *os << "action#" << action.value.index();
    // Triggers and pause changes have no load request, so a failure message shows just their
    // variant index and label.
    if (auto request = action.load_request()) *os << "(" << request->worker_id << "," << request->second << ")";
    if (auto label = action.label()) *os << " \"" << *label << "\"";
}

namespace {

using namespace std::chrono_literals;
using vlx::tui::Key;
using vlx::tui::KeyKind;

// Fields other than the ID and name keep their defaults, which is enough because the tests tell
// workers apart by these two.
Worker worker(std::string id, std::string name) {
    Worker w;
    w.worker_id = std::move(id);
    w.name = std::move(name);
    return w;
}

// The tag is the capability type as text, such as "sync" or "oauth"; the app decides from it which
// commands and follow-up loads a capability gets.
Capability capability(std::string tag, std::string key) {
    Capability c;
    c.tag = std::move(tag);
    c.key = std::move(key);
    return c;
}

// The default worker is w1, the one the tests put first in the list and so the one selected at the
// start.
vlx::Run run(std::string id, std::string name, std::string worker_id = "w1") {
    vlx::Run r;
    r.run_id = std::move(id);
    r.name = std::move(name);
    r.worker_id = std::move(worker_id);
    return r;
}

// The disabled flag is separate from the status text: a task can read "healthy" and still be
// paused, and the pause tests depend on that combination.
SyncTaskStatus task(std::string key, vlx::CapabilityType type, std::string status, bool disabled = false) {
    SyncTaskStatus t;
    t.capability_key = std::move(key);
    t.capability_type = type;
    t.status = std::move(status);
    t.disabled = disabled;
    return t;
}

// The status is the HTTP code of the failed request. Leave it out for a failure that has none; the
// activity log then records 0.
LoadError failure(std::string message, std::optional<std::uint16_t> status = std::nullopt) {
    return LoadError{std::move(message), std::nullopt, status, 0};
}

// A browser with a clock the test moves.
struct Browser {
    // Time stands still unless a test adds to this value, so refresh intervals and expiry can be
    // checked to the millisecond without sleeping.
    Clock::time_point clock = Clock::time_point{} + 1000s;
    TuiApp app{"space-1"};
    std::vector<std::string> copied;

    // Both hooks capture this object's address, so a Browser must stay where it was made; a copied
    // or moved one would still use the clock and clipboard list of the first. The app is
    // constructed before the hooks are set.
    Browser() {
        app.now = [this] { return clock; };
        app.clipboard = [this](std::string_view text) -> Status {
            copied.emplace_back(text);
            // An empty Status means success, so the app goes on to report "Copied to clipboard".
            return {};
        };
    }
    std::vector<TuiAction> take() {
        // Reading the queue empties it, so each call returns just what was queued since the last
        // one. The clear() is needed because a moved-from vector is valid but not guaranteed to be
        // empty.
        std::vector<TuiAction> out = std::move(app.pending);
        app.pending.clear();
        return out;
    }
    void keys(std::string_view chars) {
        // Sends one key event per byte, so it suits ASCII text only. A multi-byte character has to
        // go through Key::character as a whole string, as the filter test does.
        for (char c : chars) app.handle_key(Key::character(std::string(1, c)));
    }
    void key(KeyKind kind) { app.handle_key(Key::of(kind)); }
    // The worker list loaded; the first worker's detail state made with its four loads taken.
    void list(std::vector<Worker> workers) {
        take();
        app.apply_load_result(result::Workers{std::move(workers)});
        // This also drops the health loads, one per worker, so that a test's next take() shows
        // only what its own keys and results caused.
        take();
    }
    // at() throws for a worker whose detail state was never made, instead of quietly creating an
    // empty one.
    WorkerDetailState& detail(const std::string& id) { return app.workers.details.at(id); }
    WorkersScreen& screen() { return app.workers_screen(); }
};

// The loads are listed in the order in which the app queues them, since the vectors are compared
// element by element. A run load without a cursor asks for the first page.
std::vector<TuiAction> first_loads(const std::string& id) {
    return {action::LoadCapabilities{id}, action::LoadSyncStatus{id}, action::LoadRuns{std::nullopt, id},
            action::LoadSecrets{id}};
}

TEST(WorkersTuiState, StartsWithOneWorkerListLoadAndReadsNoColor) {
    {
        test::ScopedEnv env;
        env.set("NO_COLOR", "");
        TuiApp app("s");
        EXPECT_TRUE(app.no_color);
        // The constructor queues this load itself, before any key or tick, which is why other
        // tests call take() or list() before they look at the queue.
        EXPECT_EQ(app.pending, (std::vector<TuiAction>{action::LoadWorkers{}}));
        EXPECT_EQ(app.breadcrumb(), "Workers");
    }
    test::ScopedEnv env;
    env.unset("NO_COLOR");
    EXPECT_FALSE(TuiApp("s").no_color);
}

TEST(WorkersTuiState, NormalizesStatusTexts) {
    // One byte over the limit of 120. The ellipsis comes after the 120 letters that are kept and
    // does not count toward them.
    std::string ascii121(121, 'a');
    // 119 letters and the two bytes of "é" make 121. A cut at 120 would leave half a character, so
    // the cut moves back to 119 and the ellipsis follows.
    std::string multibyte = std::string(119, 'a') + "é";  // the 121st byte is inside "é"
    const std::pair<std::string, std::string> cases[] = {
        {"Bad gateway <html><body>oops</body></html>", "Bad gateway"},
        {"two\n\n   words", "two words"},
        {"<html>", ""},
        {ascii121, std::string(120, 'a') + "…"},
        {multibyte, std::string(119, 'a') + "…"},
        {std::string(120, 'b'), std::string(120, 'b')},
    };
    // Text from the HTML on is dropped together with the space before it, a run of spaces and
    // newlines becomes one space, and a text of exactly 120 bytes stays whole without an ellipsis.
    for (const auto& [in, out] : cases) EXPECT_EQ(normalize_status_text(in), out) << in;
}

TEST(WorkersTuiState, FiltersMatchNamesIgnoringCase) {
    std::vector<WorkerRow> rows{{worker("w1", "Mail Sync"), {}},
                                {worker("w2", "crm-İmport"), {}},
                                {worker("w3", "other"), {}}};
    // The result holds positions in the unfiltered list, not rows, so a match on the first worker
    // gives 0.
    EXPECT_EQ(filter_workers(rows, std::string("SYNC")), std::vector<std::size_t>{0});
    EXPECT_EQ(filter_workers(rows, std::string("w2")), std::vector<std::size_t>{});  // IDs are not searched
    EXPECT_EQ(filter_workers(rows, std::string("")), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(filter_workers(rows, std::nullopt), (std::vector<std::size_t>{0, 1, 2}));
    // Full Unicode lower-casing turns "İ" into "i" followed by a combining dot, two code points.
    // Folding ASCII letters alone would miss this match.
    EXPECT_EQ(filter_workers(rows, std::string("i̇mport")), std::vector<std::size_t>{1});
    LoadState<std::vector<vlx::Run>> runs = std::vector<vlx::Run>{run("r1", "sync:Mail"), run("r2", "tool:x")};
    EXPECT_EQ(filter_runs(runs, std::string("MAIL")).size(), 1u);
    // Runs that are not loaded yet filter to an empty result, so the load state itself can be
    // passed in.
    EXPECT_TRUE(filter_runs(LoadState<std::vector<vlx::Run>>{NotLoaded{}}, std::nullopt).empty());
}

TEST(WorkersTuiState, ListNavigationWrapsAndLoadsNewWorkersOnce) {
    Browser b;
    b.take();
    // The result is applied directly because list() would throw away the very actions checked
    // here.
    b.app.apply_load_result(
        result::Workers{std::vector<Worker>{worker("w1", "a"), worker("w2", "b"), worker("w3", "c")}});
    std::vector<TuiAction> queued = b.take();
    // Health loads for all rows come first, each with its row index and worker ID. The four detail
    // loads follow for the selected worker alone, so w2 and w3 get none yet.
    std::vector<TuiAction> expected{action::LoadHealth{0, "w1"}, action::LoadHealth{1, "w2"},
                                    action::LoadHealth{2, "w3"}};
    for (auto& a : first_loads("w1")) expected.push_back(a);
    EXPECT_EQ(queued, expected);

    b.key(KeyKind::Up);  // from the first to the last
    EXPECT_EQ(b.screen().selected, 2u);
    // Selecting w3 for the first time makes its detail state and queues its loads. The wrap jumped
    // over w2, so nothing is loaded for it.
    EXPECT_EQ(b.take(), first_loads("w3"));
    b.keys("j");  // from the last to the first, seen before: nothing queued
    EXPECT_EQ(b.screen().selected, 0u);
    EXPECT_TRUE(b.take().empty());

    Browser one;
    one.list({worker("w1", "a")});
    // With one row, Down wraps onto the same row, whose detail state exists already, so nothing is
    // queued.
    one.key(KeyKind::Down);
    EXPECT_EQ(one.screen().selected, 0u);
    EXPECT_TRUE(one.take().empty());
}

TEST(WorkersTuiState, FilterEditingTakesEveryKeyButCtrlC) {
    Browser b;
    b.list({worker("w1", "alpha"), worker("w2", "Quota"), worker("w3", "beta")});
    // Moves the selection to row 1, so that the reset to row 0 after the first typed letter can be
    // seen. The loads this queues for w2 are dropped.
    b.key(KeyKind::Down);
    b.take();
    b.keys("/");
    EXPECT_TRUE(b.screen().filter.editing);
    b.keys("Q");
    EXPECT_EQ(*b.screen().filter.text, "Q");
    EXPECT_EQ(b.screen().selected, 0u);  // each change resets the selection
    b.keys("q");                         // q is text here, not quit
    EXPECT_FALSE(b.app.quit);
    // This character is four bytes in UTF-8 but arrives as one key. The Backspace below must
    // remove all four at once, or the text would end in a broken character.
    b.app.handle_key(Key::character("𝄞"));
    EXPECT_EQ(*b.screen().filter.text, "Qq𝄞");
    b.key(KeyKind::Backspace);
    EXPECT_EQ(*b.screen().filter.text, "Qq");
    b.key(KeyKind::Backspace);
    b.key(KeyKind::Backspace);
    b.key(KeyKind::Backspace);  // on an empty text: stays present
    EXPECT_EQ(b.screen().filter.text, std::string());
    EXPECT_TRUE(b.screen().filter.editing);
    b.key(KeyKind::Enter);  // an empty filter is removed
    EXPECT_EQ(b.screen().filter.text, std::nullopt);

    // The slash opens the editor and the other letters go into it. Enter ends the editing but
    // keeps the text as the filter, and "qu" matches just "Quota" at position 1.
    b.keys("/qu");
    b.key(KeyKind::Enter);
    EXPECT_EQ(filter_workers(b.app.workers.list, b.screen().filter.text), std::vector<std::size_t>{1});
    b.key(KeyKind::Escape);  // Back removes a filter in force
    EXPECT_EQ(b.screen().filter.text, std::nullopt);
    b.key(KeyKind::Escape);  // and then changes nothing
    EXPECT_EQ(b.app.screens.size(), 1u);

    b.keys("/x");
    b.app.overlay = overlay::Error{"boom", std::nullopt};  // a popup while typing gets no keys
    // While a filter is being edited the editor comes before the popup, so r is added to the text
    // instead of closing the popup as it does in the next test.
    b.keys("r");
    EXPECT_EQ(*b.screen().filter.text, "xr");
    // Ctrl+C quits even with an editor and a popup both open.
    b.key(KeyKind::Interrupt);
    EXPECT_TRUE(b.app.quit);
}

TEST(WorkersTuiState, PopupsTakeTheKeys) {
    Browser b;
    b.list({worker("w1", "a")});
    b.app.overlay = overlay::Error{"boom", std::nullopt};
    b.keys("r");  // closes only
    EXPECT_FALSE(b.app.overlay);
    // Without a popup r refreshes the worker list, so the empty queue shows that the popup used up
    // the key.
    EXPECT_TRUE(b.take().empty());
    b.app.overlay = overlay::Error{"boom", std::nullopt};
    b.keys("q");  // closes and quits
    EXPECT_FALSE(b.app.overlay);
    EXPECT_TRUE(b.app.quit);

    Browser c;
    c.app.overlay = overlay::Confirm{ConfirmAction{ConfirmAction::Trigger{CapabilityType::Sync, "w1", "mail"}}};
    // The confirmation ignores a capital Y, q and Enter: it stays open, and unlike in the error
    // popup q does not quit. Lower-case y is what confirms.
    c.keys("Yq");
    c.key(KeyKind::Enter);
    EXPECT_TRUE(c.app.overlay);
    EXPECT_FALSE(c.app.quit);
    // Drops the worker list load from the constructor, so the next take() holds the confirmed
    // action alone.
    c.take();
    c.keys("y");
    EXPECT_FALSE(c.app.overlay);
    EXPECT_EQ(c.take(), (std::vector<TuiAction>{action::Trigger{CapabilityType::Sync, "w1", "mail"}}));
    c.app.overlay = overlay::Confirm{ConfirmAction{ConfirmAction::SetPaused{CapabilityType::Sync, true, "w1", "mail"}}};
    // Escape closes the question and queues nothing; n does the same in the capability test below.
    c.key(KeyKind::Escape);
    EXPECT_FALSE(c.app.overlay);
    EXPECT_TRUE(c.take().empty());

    Browser d;
    for (int i = 0; i < 3; ++i)
        d.app.activity_log.push("GET", "e" + std::to_string(i), std::nullopt, 200, 1ms, d.clock);
    d.keys("L");
    // Five presses against three entries stop at index 2. The activity log stops at its ends,
    // while the worker list wraps around.
    for (int i = 0; i < 5; ++i) d.key(KeyKind::Down);
    EXPECT_EQ(std::get<overlay::ActivityLog>(*d.app.overlay).selected, 2u);
    for (int i = 0; i < 5; ++i) d.keys("k");
    EXPECT_EQ(std::get<overlay::ActivityLog>(*d.app.overlay).selected, 0u);
    // A key such as x closes the help popup but not the activity log; L both opens and closes the
    // log.
    d.keys("x");
    EXPECT_TRUE(d.app.overlay);
    d.keys("L");
    EXPECT_FALSE(d.app.overlay);

    // Releases and repeats do nothing; Alt+q quits like q.
    Browser e;
    e.app.handle_key(Key::character("q"), KeyPhase::Release);
    e.app.handle_key(Key::character("q"), KeyPhase::Repeat);
    EXPECT_FALSE(e.app.quit);
    e.app.handle_key(Key::alt_character("q"));
    EXPECT_TRUE(e.app.quit);
}

TEST(WorkersTuiState, DetailTabsRunsAndPaging) {
    Browser b;
    b.list({worker("w1", "a"), worker("w2", "b")});
    // The flag after the worker ID says whether the page is added to the runs already shown; false
    // replaces them. "c1" is the cursor for the next page, without which the paging below could
    // not start.
    b.app.apply_load_result(result::Runs{
        "w1", false,
        ListRunsResponse{vlx::test::raw_list<vlx::Run>({run("r1", "sync:mail"), run("r2", "tool:x")}), "c1"}});
    b.keys("t");  // on the list: nothing, no message
    EXPECT_FALSE(b.app.status);
    b.key(KeyKind::Enter);
    EXPECT_EQ(b.screen().focus, Pane::Detail);
    EXPECT_TRUE(b.take().empty());  // the state exists already
    // The detail pane opens on the capabilities tab, and l steps to the next one, the runs.
    b.keys("l");
    EXPECT_EQ(b.detail("w1").tab, DetailTab::Runs);
    EXPECT_EQ(b.detail("w1").runs_table.selected, 0u);
    b.keys("j");
    b.keys("j");  // on the last run with a cursor: the next page, selection kept
    EXPECT_EQ(b.detail("w1").runs_table.selected, 1u);
    EXPECT_EQ(b.take(), (std::vector<TuiAction>{action::LoadRuns{"c1", "w1"}}));
    // The cursor changes the label: without one the same action reads "Load runs", as the label
    // table below checks.
    EXPECT_EQ(*TuiAction(action::LoadRuns{"c1", "w1"}).label(), "Load more runs (w1)");
    b.keys("j");  // the page is still loading: wraps
    EXPECT_EQ(b.detail("w1").runs_table.selected, 0u);
    b.app.apply_load_result(result::Runs{
        "w1", true, ListRunsResponse{vlx::test::raw_list<vlx::Run>({run("r3", "sync:old")}), std::nullopt}});
    // The page was sent with the add flag set, so r3 joins r1 and r2: 2 + 1 = 3.
    EXPECT_EQ(loaded(b.detail("w1").runs)->size(), 3u);
    // The flag has to be cleared when the page arrives, since j on the last run wraps instead of
    // asking for a page while it is set.
    EXPECT_FALSE(b.detail("w1").loading_more_runs);

    // With the focus on the runs tab the slash edits this worker's run filter, not the filter of
    // the worker list.
    b.keys("/MAIL");
    b.key(KeyKind::Enter);
    EXPECT_EQ(filter_runs(b.detail("w1").runs, b.detail("w1").run_filter.text).size(), 1u);
    b.key(KeyKind::Escape);  // removes the run filter, focus stays
    EXPECT_EQ(b.detail("w1").run_filter.text, std::nullopt);
    EXPECT_EQ(b.screen().focus, Pane::Detail);
    b.key(KeyKind::Enter);  // opens the logs of the selected run
    // An assertion that stops the test, because the std::get calls below would throw on any other
    // kind of screen.
    ASSERT_TRUE(std::holds_alternative<RunLogsScreen>(b.app.top()));
    EXPECT_EQ(b.take(), (std::vector<TuiAction>{action::LoadRunLogs{"w1", "r1"}}));
    EXPECT_EQ(b.app.breadcrumb(), "Workers › r1");
    // No logs have arrived yet. The clipboard hook must not be called here, or the list of copied
    // texts checked below would have a second entry.
    b.keys("c");
    EXPECT_EQ(b.app.status->text, "Nothing to copy");
    // Each Down scrolls by three, so three presses give 9. Five presses up would pass the top and
    // stop at 0 instead of going negative.
    for (int i = 0; i < 3; ++i) b.key(KeyKind::Down);
    EXPECT_EQ(std::get<RunLogsScreen>(b.app.top()).scroll, 9);
    for (int i = 0; i < 5; ++i) b.keys("k");
    EXPECT_EQ(std::get<RunLogsScreen>(b.app.top()).scroll, 0);
    // A result for another run ID is ignored, so a late answer for logs opened earlier cannot
    // replace those of the run on screen.
    b.app.apply_load_result(result::RunLogs{"other", std::string("nope")});
    EXPECT_EQ(std::get<RunLogsScreen>(b.app.top()).logs, "");
    b.app.apply_load_result(result::RunLogs{"r1", std::string("line 1\nline 2")});
    b.keys("c");
    EXPECT_EQ(b.copied, std::vector<std::string>{"line 1\nline 2"});
    EXPECT_EQ(b.app.status->text, "Copied to clipboard");
    EXPECT_EQ(b.app.status->kind, StatusKind::Success);
    b.keys("?");
    // Help lists the commands of the current screen, six here and eight on the worker list below,
    // so adding or removing a command there changes these counts.
    EXPECT_EQ(std::get<overlay::Help>(*b.app.overlay).entries.size(), 6u);
    b.keys("x");
    b.key(KeyKind::Escape);
    EXPECT_EQ(b.app.screens.size(), 1u);
    b.key(KeyKind::Escape);
    b.key(KeyKind::Escape);  // detail -> list
    EXPECT_EQ(b.screen().focus, Pane::List);
    b.keys("?");
    EXPECT_EQ(std::get<overlay::Help>(*b.app.overlay).entries.size(), 8u);
}

TEST(WorkersTuiState, CapabilityCommandsAndConfirmations) {
    Browser b;
    b.list({worker("w1", "a")});
    // The table rows are docs 0, mail 1, calc 2, gh 3 and gl 4; the j and k keys below move
    // between the first three.
    b.app.apply_load_result(result::Capabilities{
        "w1", ListCapabilitiesResponse{
                  vlx::test::raw_list<Capability>({capability("ai_connector", "docs"), capability("sync", "mail"),
                                                   capability("tool", "calc"), capability("oauth", "gh"),
                                                   capability("oauth", "gl")}),
                  std::nullopt}});
    // Each OAuth capability needs its own token read, so the two of them queue two loads. The
    // connector, the sync and the tool queue none.
    EXPECT_EQ(b.take(),
              (std::vector<TuiAction>{action::LoadOauthToken{"w1", "gh"}, action::LoadOauthToken{"w1", "gl"}}));
    // Statuses belong to capabilities by key and type. "mail" is healthy but disabled, which is
    // why p offers to resume it.
    b.app.apply_load_result(result::SyncStatus{
        "w1", std::vector<SyncTaskStatus>{task("docs", vlx::CapabilityType::AiConnector, "healthy"),
                                          task("mail", vlx::CapabilityType::Sync, "healthy", true)}});
    b.key(KeyKind::Tab);
    EXPECT_EQ(b.detail("w1").capabilities_table.selected, 0u);
    b.keys("p");  // an AI connector cannot be paused
    EXPECT_EQ(b.app.status->text, "Only available for sync capabilities");
    // An AI connector can be triggered although it cannot be paused: triggering is open to both
    // syncable types, pausing to syncs alone.
    b.keys("t");
    EXPECT_EQ(std::get<overlay::Confirm>(*b.app.overlay).action.prompt(), "Trigger ai_connector \"docs\"?");
    // Answers no. The trigger never reaches the queue, as the take() after the next confirmation
    // shows.
    b.keys("n");
    b.keys("j");
    b.keys("p");  // a paused sync is resumed
    EXPECT_EQ(std::get<overlay::Confirm>(*b.app.overlay).action.prompt(), "Resume sync \"mail\"?");
    b.keys("y");
    EXPECT_EQ(b.take(), (std::vector<TuiAction>{action::SetPaused{CapabilityType::Sync, false, "w1", "mail"}}));
    // Moves on to the tool "calc", which has no sync task and so cannot be triggered.
    b.keys("j");
    b.keys("t");
    EXPECT_EQ(b.app.status->text, "Only available for syncable capabilities");

    b.keys("k");
    b.keys("?");
    // A copy of the entries, so the list stays valid after the next key closes the popup. The text
    // for p follows the selection: it says "Resume" because the selected sync is paused.
    auto help = std::get<overlay::Help>(*b.app.overlay).entries;
    EXPECT_NE(std::find(help.begin(), help.end(), HelpEntry{"p", "Resume sync"}), help.end());
    b.keys(" ");
    b.keys("v");  // the runs of this capability
    EXPECT_EQ(b.detail("w1").tab, DetailTab::Runs);
    EXPECT_EQ(b.detail("w1").run_filter.text, "mail");
    // Goes back to the capabilities tab, where "mail" is still selected, so Enter opens its
    // screen.
    b.key(KeyKind::Left);
    b.key(KeyKind::Enter);  // the capability screen
    ASSERT_TRUE(std::holds_alternative<CapabilityScreen>(b.app.top()));
    EXPECT_EQ(b.app.breadcrumb(), "Workers › mail");
    // The screen shows data the worker's detail state already holds, so opening it loads nothing.
    EXPECT_TRUE(b.take().empty());
    // A refresh here reads just what the screen can see change, the sync status and the first page
    // of runs, and not the capability list or the secrets.
    b.keys("r");
    EXPECT_EQ(b.take(), (std::vector<TuiAction>{action::LoadSyncStatus{"w1"}, action::LoadRuns{std::nullopt, "w1"}}));
    b.key(KeyKind::Tab);  // no focus toggle here
    b.keys("p");
    EXPECT_EQ(std::get<overlay::Confirm>(*b.app.overlay).action.prompt(), "Resume sync \"mail\"?");
}

TEST(WorkersTuiState, LoadedDataFailuresAndRefreshes) {
    Browser b;
    b.list({worker("w1", "a")});
    b.app.apply_load_result(
        result::Capabilities{"w1", failure("Failed to list capabilities (500 Internal Server Error)")});
    // Nothing had been loaded before, so the failure itself becomes the state of the pane. Compare
    // the secrets below, where older data is kept.
    EXPECT_EQ(std::get<LoadFailed>(b.detail("w1").capabilities).message,
              "Failed to load capabilities: Failed to list capabilities (500 Internal Server Error)");
    // An empty list still counts as loaded, so the failure after it is treated as a failed
    // refresh. The message is normalized too: "down <html>" is shown as "down".
    b.app.apply_load_result(result::Secrets{"w1", std::vector<Secret>{}});
    b.app.apply_load_result(result::Secrets{"w1", failure("down <html>")});
    EXPECT_TRUE(loaded(b.detail("w1").secrets));  // data shown stays
    EXPECT_EQ(b.app.status->text, "Refresh failed: Failed to load secrets: down");
    // This worker has no detail state that could hold the failure, so it goes to the status line.
    b.app.apply_load_result(result::Runs{"nobody", false, failure("x")});
    EXPECT_EQ(b.app.status->text, "Refresh failed: Failed to load runs: x");

    // Health rows by index, else by worker ID.
    b.app.apply_load_result(result::WorkerHealth{"w1", 7, std::string("error")});
    EXPECT_EQ(b.app.workers.list[0].health.text, "error");
    // Row 0 exists but belongs to w1. An index counts only when the ID there matches too;
    // otherwise a reordered list would show one worker's health on another.
    b.app.apply_load_result(result::WorkerHealth{"gone", 0, std::string("healthy")});
    EXPECT_EQ(b.app.workers.list[0].health.text, "error");

    // The worker list: fewer matching rows move the selection, a failure opens the error popup.
    Browser c;
    c.list({worker("w1", "a"), worker("w2", "b"), worker("w3", "c")});
    c.screen().selected = 2;
    c.app.apply_load_result(result::Workers{std::vector<Worker>{worker("w1", "a")}});
    EXPECT_EQ(c.screen().selected, 0u);
    c.app.apply_load_result(
        result::Workers{LoadError{"Failed to list workers: unauthorized", "run `vlx login`", std::nullopt, 1}});
    // A reference into the open popup, not a copy, so it must not be used after the overlay is
    // reset below.
    auto& error = std::get<overlay::Error>(*c.app.overlay);
    EXPECT_EQ(error.hint, "run `vlx login`");
    // The message is also kept on the screen, and the rows of the last good load stay, so closing
    // the popup does not leave an empty list.
    EXPECT_EQ(c.screen().load_error, "Failed to list workers: unauthorized");
    EXPECT_EQ(c.app.workers.list.size(), 1u);

    // Refresh of the list drops every detail state.
    c.app.overlay.reset();
    c.take();
    c.keys("r");
    EXPECT_TRUE(c.app.workers.details.empty());
    EXPECT_TRUE(c.screen().loading);
    EXPECT_EQ(c.take(), (std::vector<TuiAction>{action::LoadWorkers{}}));

    // A trigger that succeeded queues one status read and one first page.
    c.app.apply_load_result(result::TriggerSync{"w1", "mail", CapabilityType::Sync, std::nullopt, std::nullopt});
    EXPECT_EQ(c.app.status->text, "Syncable capability triggered");
    EXPECT_EQ(c.take(), (std::vector<TuiAction>{action::LoadSyncStatus{"w1"}, action::LoadRuns{std::nullopt, "w1"}}));
    // A failed change reloads nothing. The true flag is the state that was asked for, which is why
    // the message says "Pause".
    c.app.apply_load_result(
        result::SetCapabilityDisabled{CapabilityType::Sync, true, "w1", "mail", failure("nope"), std::nullopt});
    EXPECT_EQ(c.app.status->text, "Pause sync failed: nope");
    EXPECT_EQ(c.app.status->kind, StatusKind::Error);
    EXPECT_TRUE(c.take().empty());
}

TEST(WorkersTuiState, TicksRefreshOnTheirSchedule) {
    Browser b;
    b.take();
    b.app.on_tick();  // an empty list queues nothing
    EXPECT_TRUE(b.take().empty());
    // The time is not recorded while the list is empty, so the first tick after the workers arrive
    // refreshes their health at once.
    EXPECT_FALSE(b.app.workers.list_refreshed_at);
    b.list({worker("w1", "a"), worker("w2", "b")});
    b.app.on_tick();
    // The focus is still on the list, so the tick reads the health of each worker but no details.
    EXPECT_EQ(b.take(), (std::vector<TuiAction>{action::LoadHealth{0, "w1"}, action::LoadHealth{1, "w2"}}));
    // 4.9 seconds after the last refresh is too early; 100 ms more makes the five seconds at which
    // the next one is due.
    b.clock += 4900ms;
    b.app.on_tick();
    EXPECT_TRUE(b.take().empty());
    b.clock += 100ms;
    b.app.overlay = overlay::Help{};
    b.app.on_tick();  // a popup holds every refresh
    EXPECT_TRUE(b.take().empty());
    b.app.overlay.reset();
    // Focusing the detail pane adds the selected worker's status and first run page to the
    // refresh. The clock has not moved since the popup held the tick, so the refresh was put off
    // and not lost.
    b.key(KeyKind::Tab);
    b.app.on_tick();
    EXPECT_EQ(b.take(), (std::vector<TuiAction>{action::LoadHealth{0, "w1"}, action::LoadHealth{1, "w2"},
                                                action::LoadSyncStatus{"w1"}, action::LoadRuns{std::nullopt, "w1"}}));

    // The status line lasts three whole seconds.
    b.app.set_status(StatusKind::Info, "hello");
    b.clock += 2900ms;
    b.app.expire_status();
    EXPECT_TRUE(b.app.status);
    b.clock += 100ms;
    b.app.expire_status();
    EXPECT_FALSE(b.app.status);

    // Run logs refresh every two seconds once loaded.
    b.app.open_run_logs(worker("w1", "a"), run("r1", "x"));
    b.take();
    b.app.on_tick();
    EXPECT_TRUE(b.take().empty());  // still loading
    b.app.apply_load_result(result::RunLogs{"r1", std::string("ok")});
    // The first tick after the logs arrive refreshes at once; the two seconds count from that
    // refresh, not from the moment of loading.
    b.app.on_tick();
    EXPECT_EQ(b.take(), (std::vector<TuiAction>{action::LoadRunLogs{"w1", "r1"}}));
    // 1.9 seconds is short of the two for logs. The five-second refresh is not due either, as 3 +
    // 1.9 = 4.9 seconds have passed since the last one.
    b.clock += 1900ms;
    b.app.on_tick();
    EXPECT_TRUE(b.take().empty());
}

TEST(WorkersTuiActions, LabelsIdentitiesAndHealth) {
    struct Case {
        TuiAction action;
        std::optional<std::string> label;
        std::string_view method;
        // True for the loads, false for the actions that change something, which have no load
        // request to be compared by.
        bool identity;
    };
    const Case cases[] = {
        {action::LoadHealth{3, "w"}, std::nullopt, "GET", true},
        {action::LoadCapabilities{"w"}, "Load capabilities (w)", "GET", true},
        {action::LoadSyncStatus{"w"}, "Load sync status (w)", "GET", true},
        {action::LoadRuns{std::nullopt, "w"}, "Load runs (w)", "GET", true},
        {action::LoadSecrets{"w"}, "Load secrets (w)", "GET", true},
        {action::LoadOauthToken{"w", "gh"}, std::nullopt, "GET", true},
        {action::LoadWorkers{}, "Load workers", "GET", true},
        {action::LoadRunLogs{"w", "r"}, "Load run logs (r)", "GET", true},
        {action::Trigger{CapabilityType::AiConnector, "w", "k"}, "Trigger ai_connector \"k\"", "POST", false},
        {action::SetPaused{CapabilityType::Sync, true, "w", "k"}, "Pause sync \"k\"", "PATCH", false},
        {action::SetPaused{CapabilityType::Sync, false, "w", "k"}, "Resume sync \"k\"", "PATCH", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.action.label(), c.label);
        EXPECT_EQ(c.action.method(), c.method);
        EXPECT_EQ(c.action.load_request().has_value(), c.identity);
    }
    // The row index is not part of the identity: the same worker's health read stays the same
    // request when the row moves.
    EXPECT_EQ(TuiAction(action::LoadHealth{1, "w"}).load_request(),
              TuiAction(action::LoadHealth{2, "w"}).load_request());
    // The cursor is part of it, so the first page and a later page of the same worker are two
    // requests.
    EXPECT_NE(TuiAction(action::LoadRuns{std::nullopt, "w"}).load_request(),
              TuiAction(action::LoadRuns{"c", "w"}).load_request());
    // The kind counts as well, even when the worker is the same.
    EXPECT_NE(TuiAction(action::LoadSyncStatus{"w"}).load_request(),
              TuiAction(action::LoadHealth{0, "w"}).load_request());

    using T = vlx::CapabilityType;
    // An error outranks a warning wherever it stands, and a warning outranks the rest. Between
    // "healthy" and "paused" the first task wins, so their order matters. Disabled tasks are left
    // out: a disabled error next to a warning gives "warning", and when no task remains there is
    // no health at all.
    const std::pair<std::vector<SyncTaskStatus>, std::optional<std::string>> health[] = {
        {{task("a", T::Sync, "healthy"), task("b", T::Sync, "paused")}, "healthy"},
        {{task("a", T::Sync, "paused"), task("b", T::Sync, "healthy")}, "paused"},
        {{task("a", T::Sync, "warning"), task("b", T::Sync, "error"), task("c", T::Sync, "healthy")}, "error"},
        {{task("a", T::Sync, "error", true), task("b", T::Sync, "warning")}, "warning"},
        {{task("a", T::Sync, "error", true)}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& [tasks, expected] : health) EXPECT_EQ(health_of(tasks), expected);
}

TEST(WorkersTuiActions, ActivityLogKeepsTheNewestHundred) {
    ActivityLog log;
    auto now = Clock::now();
    // Records "req 0" to "req 100", one more than the log holds, so "req 0" is dropped and "req 1"
    // becomes the oldest.
    for (int i = 0; i < 101; ++i) {
        log.record(LoadOutcome{std::nullopt, "req " + std::to_string(i), "GET", 1ms,
                               TuiLoadResult(result::Secrets{"w", std::vector<Secret>{}})},
                   now);
    }
    // Stops the test on a wrong size, since front() and back() on an empty container would be
    // undefined behavior.
    ASSERT_EQ(log.size(), 100u);
    EXPECT_EQ(log.entries().front().label, "req 100");
    EXPECT_EQ(log.entries().back().label, "req 1");
    // The outcome carries no HTTP code for a success, so the entry is given 200.
    EXPECT_EQ(log.entries().front().status, 200);

    log.record(LoadOutcome{std::nullopt, "fails", "GET", 1ms, TuiLoadResult(result::Workers{failure("refused")})}, now);
    log.record(LoadOutcome{std::nullopt, "404", "POST", 1ms,
                           TuiLoadResult(result::TriggerSync{"w", "k", CapabilityType::Sync, failure("gone", 404),
                                                             std::nullopt})},
               now);
    // An outcome without a label is not recorded, so the 404 entry is still the newest, with the
    // refused load right behind it.
    log.record(
        LoadOutcome{std::nullopt, std::nullopt, "GET", 1ms, TuiLoadResult(result::WorkerHealth{"w", 0, std::nullopt})},
        now);
    EXPECT_EQ(log.entries()[0].label, "404");
    EXPECT_EQ(log.entries()[0].status, 404);
    // The refused load had no HTTP status, which the log shows as 0.
    EXPECT_EQ(log.entries()[1].status, 0);
    EXPECT_EQ(log.entries()[1].error, "refused");
}

}  // namespace
}  // namespace vlx::workers::tui
