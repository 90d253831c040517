// The Kelt-backed data-source commands against the fake service's tool routes: create-from-kelt,
// subsets list, sync with its wait and time-out, detach.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/kelt_tools_fixture.h"

namespace vlx {
namespace {

using nlohmann::json;
using test::Reply;
using test::RunResult;

// Runs the Kelt subcommands of vlx and checks the exit code, both output streams and the JSON
// inputs that reached the service. A test registers a tool's answer with tool(), runs a command,
// then reads the recorded inputs back. Registering the same tool again changes the answer for the
// runs that follow, so the order of registrations and runs matters.
constexpr const char* kWorkspace = test::kKeltWorkspace;
constexpr const char* kSource = "1a2b3c4d-1a2b-4c3d-8e9f-0a1b2c3d4e5f";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class DatasourcesKeltE2E : public test::KeltToolsE2E {
protected:
    RunResult ds(std::vector<std::string> args) { return run_group("datasources", std::move(args)); }
};

// State and pending flag vary separately because the state alone does not say that a run is over:
// "succeeded" with a pending run still has to be waited on.
json sync_status(const std::string& state, bool pending) {
    return {{"data_source_id", kSource}, {"sync_id", "s1"},    {"state", state}, {"force_run_pending", pending},
            {"requested", true},         {"scheduled", false}, {"limit", 1000},  {"consecutive_failure_count", 0}};
}

TEST_F(DatasourcesKeltE2E, SyncWaitsUntilTheRunIsOver) {
    // A wait that looked at the state alone would stop at this answer and report success.
    json first = sync_status("succeeded", true);
    first["unsupported_views"] = {{{"view_id", "v9"}, {"name", "Board"}, {"problems", {"grouped", "too wide"}}}};
    std::atomic<int> polls{0};
    tool("kelt_sync_data_source", [&](const test::RecordedRequest& r) {
        // The trigger request gets the first answer; poll 1 then gets "running" and poll 2
        // "failed", which makes three requests in all.
        if (json::parse(r.body)["trigger"] == true) return Reply::json(200, first.dump());
        json next = ++polls >= 2 ? sync_status("failed", false) : sync_status("running", false);
        return Reply::json(200, next.dump());
    });
    auto r = vlx_without_pauses({"datasources", "sync", kSource, "--wait", "--plain"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    // The row shows the last poll's state and pending flag. The failed run still prints it to
    // standard output, and its empty last column keeps the tab.
    EXPECT_EQ(r.out, std::string(kSource) + "\tfailed\tfalse\t\n");
    EXPECT_TRUE(contains(r.err, "Kelt data source sync failed: sync failed")) << r.describe();
    auto sent = inputs("kelt_sync_data_source");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], (json{{"data_source_id", kSource}, {"trigger", true}}));
    // Polls send trigger false, so waiting reads the state without asking for another run.
    EXPECT_EQ(sent[1], (json{{"data_source_id", kSource}, {"trigger", false}}));

    // Without --wait: one request, the state printed, success; the unsupported views warned about.
    auto once = ds({"sync", kSource});
    // The handler above is still in place, so this run gets the pending answer, which counts as
    // success when nobody waits.
    EXPECT_EQ(once.exit_code, 0) << once.describe();
    EXPECT_TRUE(contains(once.err, "warning: unsupported view 'Board' (v9): grouped; too wide")) << once.describe();
    auto as_json = ds({"sync", kSource, "--json"});
    EXPECT_EQ(json::parse(as_json.out)["unsupported_views"].size(), 1u);
    // In JSON mode the views are already part of the document, so standard error stays free of
    // warnings.
    EXPECT_FALSE(contains(as_json.err, "warning"));
}

TEST_F(DatasourcesKeltE2E, SyncWaitTimesOutWithTheLastState) {
    // The state does not change, so the time-out is what ends this wait.
    tool("kelt_sync_data_source", sync_status("running", false));
    auto r = ds({"sync", kSource, "--wait", "--timeout", "1"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    // A timed-out wait prints no row; the last state appears in the error message instead.
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(contains(
        r.err, std::string("Timed out after 1s waiting for data source ") + kSource + " sync (last state: running)"))
        << r.describe();

    // A huge time-out does not overflow the deadline: the finished sync ends the wait at once.
    tool("kelt_sync_data_source", sync_status("succeeded", false));
    // The value is 2^64 - 1, the largest a 64-bit unsigned integer holds, so adding it to a clock
    // reading would wrap around.
    auto huge = ds({"sync", kSource, "--wait", "--timeout", "18446744073709551615"});
    EXPECT_EQ(huge.exit_code, 0) << huge.describe();
}

TEST_F(DatasourcesKeltE2E, CreateSubsetsDetach) {
    tool("create_database_from_kelt_table", json{{"created", false},
                                                 {"database_id", "db1"},
                                                 {"data_source_id", "ds1"},
                                                 {"view_id", "v1"},
                                                 {"model_view_id", "mv1"},
                                                 {"table_id", "t1"}});
    const std::string parent = "2b3c4d5e-2b3c-4d5e-9f0a-1b2c3d4e5f6a";
    auto created = ds({"create-from-kelt", "orders", "--parent", parent, "--idempotency-key", "k1"});
    ASSERT_EQ(created.exit_code, 0) << created.describe();
    // The row holds the database, data source, view and model view IDs and then the created flag;
    // the table ID is left out.
    EXPECT_EQ(created.out, "db1\tds1\tv1\tmv1\tfalse\n");
    json sent = inputs("create_database_from_kelt_table").at(0);
    EXPECT_EQ(sent["table_id"], "orders");
    EXPECT_EQ(sent["idempotency_key"], "k1");
    // rfind from position 0 matches at the very start, so this checks the key order of the raw
    // body, which a parsed object would not show.
    EXPECT_EQ(svc.requests_to("POST", "/v1/tools/create_database_from_kelt_table")
                  .at(0)
                  .body.rfind("{\"idempotency_key\"", 0),
              0u);

    tool("get_data_source_subsets", json{{"data_source_id", "ds1"},
                                         {"table_id", "t1"},
                                         {"model_view_id", "mv1"},
                                         {"views",
                                          {{{"view_id", "v1"},
                                            {"name", "All"},
                                            {"limit", 500},
                                            {"state", "ok"},
                                            {"problems", json::array()},
                                            {"filter", {{"and", {{{"p", 1}}}}}}}}}});
    auto plain = ds({"subsets", "list", kSource});
    ASSERT_EQ(plain.exit_code, 0) << plain.describe();
    // The three blank columns at the end keep their tabs, so the column count stays the same.
    EXPECT_EQ(plain.out, "v1\tAll\tok\t500\t\t\t\n");
    auto as_json = ds({"subsets", "ls", kSource, "--json"});
    json views = json::parse(as_json.out)["views"];
    EXPECT_EQ(views[0]["filter"], (json{{"and", {{{"p", 1}}}}}));
    // operator[] adds a null for a missing key, so this holds whether the key is absent or null.
    EXPECT_TRUE(views[0]["included_rows"].is_null());

    auto refused = ds({"detach", kSource});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_TRUE(contains(refused.err, std::string("Re-run `vlx datasources detach ") + kSource + " --yes` to detach."))
        << refused.describe();
    // No tool answer is registered for detach yet, and none is needed: the missing --yes stops the
    // command before a detach request is sent.
    EXPECT_TRUE(svc.requests_to("POST", "/v1/tools/kelt_detach_data_source").empty());
    tool("kelt_detach_data_source", json{{"status", "alreadyDetached"}, {"data_source_id", "ds1"}});
    auto detached = ds({"detach", kSource, "--yes"});
    ASSERT_EQ(detached.exit_code, 0) << detached.describe();
    // The printed ID comes from the answer, not from the argument, and being detached already
    // counts as success.
    EXPECT_EQ(detached.out, "ds1\talreadyDetached\n");
}

}  // namespace
}  // namespace vlx
