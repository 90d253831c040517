// The worker browser's request tasks against the fake service, and its event loop on a
// pseudo-terminal: what each action sends, what it yields, and duplicate suppression.
#include <gtest/gtest.h>

#include <future>

#include "commands/workers/tui/event_loop.h"
#include "commands/workers/tui/requests.h"
#include "internal_service.h"
#include "json/json.h"
#include "support/record_cases.h"
#include "tui_pty.h"

namespace vlx::workers::tui {
namespace {

using namespace std::chrono_literals;
using test::Reply;

constexpr const char* kApi = "/api/v3/";

// Builds the path both for registering an answer and for finding the recorded request, so the two
// cannot drift apart.
std::string op(const std::string& name) { return kApi + name; }

// Runs one action through a RequestSet of its own, without the event loop, and hands back its
// outcome. It asks for a finished task before each wait, and the ten-second deadline turns a stuck
// request into a failure instead of a hang.
LoadOutcome run_task(InternalApiClient& client, const TuiAction& action) {
    RequestSet set(client);
    set.start(action);
    auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
        if (auto outcome = set.take_finished()) return std::move(*outcome);
        client.http().wait({}, 100ms);
    }
    // The function returns a value, so a fatal ASSERT cannot be used here; the failure is recorded
    // and the code goes on.
    ADD_FAILURE() << "the task did not finish";
    // A filler result to satisfy the return type. In a test that expects another kind of result,
    // the following std::get throws and ends the test.
    return LoadOutcome{std::nullopt, std::nullopt, "", 0ms, TuiLoadResult(result::WorkerHealth{})};
}

// Three entries of one key: an AI connector, then two syncs.
std::string statuses_text() {
    // The order is what the pause test relies on: looking for the sync "mail" must pass over the
    // AI connector of the same key and stop at "warning" before reaching "error".
    std::vector<SyncTaskStatus> tasks;
    auto add = [&](vlx::CapabilityType type, std::string status, bool disabled) {
        SyncTaskStatus t;
        t.capability_key = "mail";
        t.capability_type = type;
        t.status = std::move(status);
        t.disabled = disabled;
        tasks.push_back(std::move(t));
    };
    add(vlx::CapabilityType::AiConnector, "healthy", false);
    add(vlx::CapabilityType::Sync, "warning", true);
    add(vlx::CapabilityType::Sync, "error", false);
    // The text is made from the response type itself, so its field names are those of the
    // serializer and not a hand-written copy.
    GetSyncStatusResponse answer;
    answer.sync_tasks = test::raw_list(tasks);
    return *json::serialize(answer, json::Layout::Compact);
}

TEST(WorkersTuiRequests, RunsPagesCarryTheirCursor) {
    test::InternalService s;
    s.svc.on("POST", op("workersListRunsForWorker"), Reply::json(200, R"({"runs":[],"nextCursor":"c2"})"));
    auto client = s.client();
    // Without a cursor this asks for the first page: the body has no cursor field, and the result
    // is to replace the list (append is false). The next call passes "c1", which is sent along and
    // makes the result one to append.
    LoadOutcome first = run_task(client, action::LoadRuns{std::nullopt, "w1"});
    LoadOutcome more = run_task(client, action::LoadRuns{"c1", "w1"});
    auto requests = s.svc.requests_to("POST", op("workersListRunsForWorker"));
    // Has to be fatal, as the lines below index both requests.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, R"({"workerId":"w1","pageSize":100})");
    EXPECT_EQ(requests[1].body, R"({"workerId":"w1","pageSize":100,"cursor":"c1"})");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok");
    EXPECT_FALSE(std::get<result::Runs>(first.result.value).append);
    EXPECT_TRUE(std::get<result::Runs>(more.result.value).append);
    EXPECT_EQ(first.label, "Load runs (w1)");
    EXPECT_EQ(more.label, "Load more runs (w1)");
    // This is the method reported with the outcome, not the one on the wire: the service sees a
    // POST, while a load is reported as GET.
    EXPECT_EQ(first.method, "GET");
    // The outcome names the load it answers, in the same form the action itself gives.
    EXPECT_EQ(first.request, TuiAction(action::LoadRuns{std::nullopt, "w1"}).load_request());
}

TEST(WorkersTuiRequests, OauthTokensAreNeverKept) {
    struct Case {
        Reply reply;
        OauthState state;
    };
    // The three ways an answer becomes a state. A 200 keeps the expiry and nothing of the token, a
    // 404 means not connected and is no error, and another refusal such as 403 becomes a failure
    // with the status and message in its text.
    const Case cases[] = {
        {Reply::json(200, R"({"accessToken":"secret-at","expiresAt":"2030-01-01"})"), OauthConnected{"2030-01-01"}},
        {Reply::json(404, R"({"name":"NotFound","message":"no token"})"), OauthNotConnected{}},
        {Reply::json(403, R"({"name":"Forbidden","message":"nope"})"),
         OauthFailed{"Failed to get OAuth token (403 Forbidden Forbidden): nope"}},
    };
    for (const Case& c : cases) {
        // A new service for each case, so that the recorded request at index 0 belongs to this
        // case.
        test::InternalService s;
        s.svc.on("POST", op("workersGetOauthToken"), c.reply);
        auto client = s.client();
        LoadOutcome outcome = run_task(client, action::LoadOauthToken{"w1", "gh"});
        const auto& r = std::get<result::OauthToken>(outcome.result.value);
        EXPECT_EQ(r.state, c.state);
        EXPECT_EQ(r.capability_key, "gh");
        // An outcome without a label stays out of the activity log.
        EXPECT_FALSE(outcome.label);
        EXPECT_EQ(s.svc.requests().at(0).body, R"({"workerId":"w1","oauthCapabilityKey":"gh"})");
    }
}

TEST(WorkersTuiRequests, TriggersReadTheStatusAgainOnlyAfterSuccess) {
    {
        test::InternalService s;
        s.svc.on("POST", op("workersSyncForceRun"), Reply::json(500, R"({"name":"Boom","message":"down"})"));
        auto client = s.client();
        LoadOutcome outcome = run_task(client, action::Trigger{CapabilityType::Sync, "w1", "mail"});
        const auto& r = std::get<result::TriggerSync>(outcome.result.value);
        // Fatal, because the next line reads through the optional.
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->status, 500);
        EXPECT_EQ(s.svc.request_count(), 1u);  // no status read after a failure
        EXPECT_EQ(outcome.label, "Trigger sync \"mail\"");
        EXPECT_EQ(outcome.method, "POST");
        // A trigger changes something and is not a load, so it names no load request.
        EXPECT_FALSE(outcome.request);
    }
    {
        test::InternalService s;
        s.svc.on("POST", op("workersSyncForceRun"), Reply::json(200, R"({"success":true})"));
        // The trigger itself succeeds and the status read after it fails with a body that is not
        // JSON. The two must stay apart: reporting an error here would tell the user that the sync
        // was not started.
        s.svc.on("POST", op("workersGetSyncStatus"), Reply::text(502, "<html>bad gateway</html>"));
        auto client = s.client();
        LoadOutcome outcome = run_task(client, action::Trigger{CapabilityType::Sync, "w1", "mail"});
        const auto& r = std::get<result::TriggerSync>(outcome.result.value);
        EXPECT_FALSE(r.error);  // the failed read does not count
        EXPECT_FALSE(r.refreshed);
        EXPECT_EQ(s.svc.requests_to("POST", op("workersGetSyncStatus")).at(0).body, R"({"workerId":"w1"})");
    }
    {
        test::InternalService s;
        s.svc.on("POST", op("workersUpdateCapabilityDisabled"),
                 Reply::json(200, R"({"capability":{"_tag":"sync","key":"mail","disabled":true}})"));
        // Answers the read that follows the change with three entries for "mail", to see which one
        // is picked.
        s.svc.on("POST", op("workersGetSyncStatus"), Reply::json(200, statuses_text()));
        auto client = s.client();
        LoadOutcome outcome = run_task(client, action::SetPaused{CapabilityType::Sync, true, "w1", "mail"});
        const auto& r = std::get<result::SetCapabilityDisabled>(outcome.result.value);
        ASSERT_FALSE(r.error) << r.error->message;
        ASSERT_TRUE(r.refreshed);
        EXPECT_EQ(r.refreshed->status, "warning");  // the first entry of that key and type
        EXPECT_EQ(s.svc.requests_to("POST", op("workersUpdateCapabilityDisabled")).at(0).body,
                  R"({"workerId":"w1","capabilityKey":"mail","capabilityType":"sync","disabled":true})");
    }
    {
        test::InternalService s;
        s.svc.on("POST", op("workersUpdateCapabilityDisabled"),
                 Reply::json(409, R"({"name":"Conflict","message":"busy"})"));
        auto client = s.client();
        // false means resume, which shows in the label. The type is an AI connector this time, so
        // the error text has to name that type.
        LoadOutcome outcome = run_task(client, action::SetPaused{CapabilityType::AiConnector, false, "w1", "docs"});
        const auto& r = std::get<result::SetCapabilityDisabled>(outcome.result.value);
        ASSERT_TRUE(r.error);
        // rfind with position 0 is a prefix test; the rest of the message is left open.
        EXPECT_EQ(r.error->message.rfind("Unable to update ai_connector capability", 0), 0u) << r.error->message;
        EXPECT_EQ(outcome.label, "Resume ai_connector \"docs\"");
        EXPECT_EQ(s.svc.request_count(), 1u);
    }
}

TEST(WorkersTuiRequests, HealthSwallowsFailuresAndUnauthorizedHasNoStatus) {
    test::InternalService s;
    s.svc.on("POST", op("workersGetSyncStatus"), Reply::json(500, "{}"));
    s.svc.on("POST", op("workersListWorkers"), Reply::json(401, "{}"));
    auto client = s.client();
    // The row number 4 is not sent anywhere; it comes back with the result so that the answer can
    // be matched to its row in the list.
    LoadOutcome checked = run_task(client, action::LoadHealth{4, "w9"});
    const auto& health = std::get<result::WorkerHealth>(checked.result.value);
    EXPECT_EQ(health.row, 4u);
    // A failed check gives an empty health and no error text, so it cannot disturb the list.
    EXPECT_FALSE(health.health);
    LoadOutcome workers = run_task(client, action::LoadWorkers{});
    EXPECT_EQ(workers.result.error_text(), "Failed to list workers: unauthorized");
    ActivityLog log;
    log.record(workers, Clock::now());
    // A 401 is reported as "unauthorized" without a status, and the log stores 0 for that.
    EXPECT_EQ(log.entries().at(0).status, 0);
}

// The loop on a pseudo-terminal: the first pass loads the workers, keys move and quit, and a
// refresh while the list is still loading is not sent twice.
TEST(WorkersTuiLoop, DrawsLoadsAndSuppressesDuplicates) {
    test::InternalService s;
    // A catch-all for requests this test does not script, such as the details and health checks
    // the loop starts by itself. They fail quickly, and the list must still work.
    s.svc.on_regex("POST", "/api/v3/.*",
                   [](const test::RecordedRequest&) { return Reply::json(500, R"({"name":"X","message":"no"})"); });
    // The delay holds the first load open long enough for the "rr" below to arrive while it is
    // running.
    s.svc.on(
        "POST", op("workersListWorkers"),
        Reply::json(200, R"({"workers":[{"workerId":"w1","name":"Alpha","spaceId":"s","createdAt":"c","updatedAt":"u"},
                                             {"workerId":"w2","name":"Beta","spaceId":"s","createdAt":"c","updatedAt":"u"}]})")
            .after(1500ms));
    auto client = s.client();
    vlx::tui::Pty pty(12, 60);
    auto opened = vlx::tui::FullScreen::open(pty.slave(), pty.slave());
    ASSERT_TRUE(opened.ok());
    vlx::tui::FullScreen screen = std::move(opened).value();
    TuiApp app("space");
    // The loop blocks until it is told to quit, so it gets its own thread. The future is declared
    // after screen, app and client, which the thread uses by reference, so its destructor waits
    // for the thread before they are destroyed.
    auto loop = std::async(std::launch::async, [&] { return run_event_loop(screen, app, client); });
    // Keys are typed once the first load has reached the service; any earlier and they could come
    // before there is a duplicate to drop.
    ASSERT_TRUE(s.svc.wait_for_requests(1));
    pty.type("rr");  // while the first load runs (it answers after 1.5 s): dropped
    // "j" needs rows to move through, so wait until the list has been drawn.
    ASSERT_TRUE(pty.wait_for("Alpha")) << pty.screen();
    pty.type("j");
    pty.type("q");
    ASSERT_EQ(loop.wait_for(5s), std::future_status::ready);
    // After get() the loop has ended, so the checks below can read the app without a race.
    EXPECT_TRUE(loop.get().ok());
    EXPECT_EQ(s.svc.requests_to("POST", op("workersListWorkers")).size(), 1u);
    EXPECT_EQ(app.workers.list.size(), 2u);
    EXPECT_EQ(app.workers_screen().selected, 1u);
    // Moving to the second worker created its detail state, though the requests for it were
    // answered with errors.
    EXPECT_EQ(app.workers.details.count("w2"), 1u);
    // Labelled requests are logged; health checks are not.
    bool listed = false;
    for (const ActivityEntry& entry : app.activity_log.entries()) {
        EXPECT_EQ(entry.label.find("health"), std::string::npos);
        if (entry.label == "Load workers") listed = true;
    }
    EXPECT_TRUE(listed);
    ASSERT_TRUE(screen.restore().ok());
    // Checks that the terminal is back in its normal line mode after restore().
    EXPECT_TRUE(pty.cooked());
}

}  // namespace
}  // namespace vlx::workers::tui
