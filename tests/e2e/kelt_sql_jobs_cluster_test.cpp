// `vlx kelt sql`, `jobs` and `cluster` against the fake service's /v1/tools/<tool> routes: the
// inputs sent, the three output modes, the waits and their time-outs, the size cache.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/kelt_tools_fixture.h"
#include "support/sleep_log.h"

namespace vlx {
namespace {

using nlohmann::json;
using test::Reply;
using test::RunOptions;
using test::RunResult;

// The tests give the fake service a fixed or computed answer per tool route, run the built vlx on
// it, and compare exit code, output and error text, and often the recorded request body.
// Registering a tool again replaces its earlier answer, which is how one test walks through
// several service states. Recorded requests pile up within a test, so the index given to
// inputs(...).at(n) counts the earlier runs too, unless clear_requests was called between. The
// builders sql_answer, job and cluster give minimal records, to which a test adds just the
// optional fields it is about.
constexpr const char* kWorkspace = test::kKeltWorkspace;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class KeltOpsE2E : public test::KeltToolsE2E {};

// rowCount stays 0 whatever rows are passed, so the rows a test expects to see printed must come
// from "rows" itself. With two columns declared, a row needs two cells.
json sql_answer(json rows) {
    return {{"columns", {{{"name", "id"}, {"pgType", "int4"}}, {{"name", "Note"}, {"pgType", "jsonb"}}}},
            {"rows", std::move(rows)},
            {"rowCount", 0},
            {"durationMs", 12.5}};
}

// -- sql --------------------------------------------------------------------------

TEST_F(KeltOpsE2E, SqlSendsTheStatementVerbatimAndPrintsEachMode) {
    // A brace list becomes a JSON object only when all its elements are pairs starting with a
    // string. So {1, nullptr} is an array, while {{"a", 1}} is the object {"a":1}.
    json rows = {{1, nullptr}, {2, {{"a", 1}}}, {1.5, "x\ty"}, {true, "NULL"}};
    tool("kelt_sql_query", sql_answer(rows));

    auto plain = kelt({"sql", "  SELECT 1  ", "--timeout", "45"});
    ASSERT_EQ(plain.exit_code, 0) << plain.describe();
    // The text form is lossy: JSON null and the string "NULL" both print as NULL, and the tab
    // inside "x\ty" becomes a space so that it can't be taken for a column break.
    EXPECT_EQ(plain.out, "1\tNULL\n2\t{\"a\":1}\n1.5\tx y\ntrue\tNULL\n");
    // The blanks around the statement must survive, and --timeout is in seconds but travels in
    // milliseconds: 45 becomes 45000.
    EXPECT_EQ(inputs("kelt_sql_query").at(0), (json{{"sql", "  SELECT 1  "}, {"timeoutMs", 45000}}));

    auto as_json = kelt({"sql", "SELECT 1", "--json"});
    ASSERT_EQ(as_json.exit_code, 0) << as_json.describe();
    json printed = json::parse(as_json.out);
    // Unlike the text form, --json keeps cell types and the embedded tab, so the rows compare
    // equal to what the service sent.
    EXPECT_EQ(printed["rows"], rows);
    EXPECT_EQ(printed["columns"][1], (json{{"name", "Note"}, {"pgType", "jsonb"}}));
    // The whole input is compared, so this also shows that without --timeout no timeoutMs key is
    // sent.
    EXPECT_EQ(inputs("kelt_sql_query").at(1), (json{{"sql", "SELECT 1"}}));

    // From standard input and from a file.
    auto from_stdin = kelt({"sql"}, std::string("SELECT 2\n"));
    ASSERT_EQ(from_stdin.exit_code, 0) << from_stdin.describe();
    // The final newline of standard input is part of the statement and is not trimmed.
    EXPECT_EQ(inputs("kelt_sql_query").at(2)["sql"], "SELECT 2\n");
    home.write("q.sql", "SELECT 3");
    auto from_file = kelt({"sql", "--file", (home.root() / "q.sql").string()});
    ASSERT_EQ(from_file.exit_code, 0) << from_file.describe();
    EXPECT_EQ(inputs("kelt_sql_query").at(3)["sql"], "SELECT 3");
}

TEST_F(KeltOpsE2E, SqlEmptyResultAndInputErrors) {
    // An explicit json::array() is needed: a default json value is null, not an empty list.
    tool("kelt_sql_query", sql_answer(json::array()));
    auto human = kelt({"sql", "SELECT 1", "--json"});
    ASSERT_EQ(human.exit_code, 0);
    EXPECT_EQ(json::parse(human.out)["rows"], json::array());
    auto plain = kelt({"sql", "SELECT 1", "--plain"});
    ASSERT_EQ(plain.exit_code, 0);
    EXPECT_EQ(plain.out, "");

    // The messages tell three blank inputs apart: a blank argument, blank input asked for with
    // "--file -", and blank input read because no source was named.
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> stdin_data;
        std::string message;
    } cases[] = {
        {{"sql", "   "}, std::nullopt, "SQL query must not be empty"},
        {{"sql", "--file", "-"}, std::string(" \n"), "SQL input must not be empty"},
        {{"sql"}, std::string("\n\n"), "Provide SQL as an argument, via --file <path>, or on stdin"},
        {{"sql", "--file", "/nonexistent/q.sql"},
         std::nullopt,
         "Failed to read SQL file /nonexistent/q.sql: No such file or directory (os error 2)"},
        {{"sql", "--file", (home.root() / "latin1.sql").string()},
         std::nullopt,
         "Failed to read SQL file " + (home.root() / "latin1.sql").string() + ": stream did not contain valid UTF-8"},
    };
    // The table above holds just the path, so the file may be written here, but it must exist
    // before the loop runs. Byte e9 opens a three-byte UTF-8 sequence and the quote after it is no
    // continuation byte, which makes the text invalid.
    home.write("latin1.sql", "SELECT '\xe9'");
    // Two requests are already recorded by the runs above. The same count after the loop proves
    // that bad input is refused before anything is sent.
    std::size_t before = svc.requests_to("POST", "/v1/tools/kelt_sql_query").size();
    for (const auto& c : cases) {
        auto r = kelt(c.args, c.stdin_data.value_or(""));
        EXPECT_EQ(r.exit_code, 2) << r.describe();
        EXPECT_TRUE(contains(r.err, c.message)) << r.describe();
    }
    EXPECT_EQ(svc.requests_to("POST", "/v1/tools/kelt_sql_query").size(), before);
}

// -- jobs -------------------------------------------------------------------------

json job(const std::string& id, const std::string& status) {
    // Attempts, target, SQLSTATE, error and label are left out, so a test sees how absent fields
    // print unless it sets them.
    return {{"id", id}, {"kind", "table_index"}, {"status", status}, {"createdAt", "2026-01-01T00:00:00Z"}};
}

TEST_F(KeltOpsE2E, JobsListFiltersAndRows) {
    json a = job("j1", "failed");
    a["attempts"] = 2;
    a["maxAttempts"] = 5;
    a["error"] = "boom";
    // With both an error and a label set, the last column must show the error; j2 has no error and
    // shows its label instead.
    a["label"] = "ignored";
    a["pgSqlstate"] = "23505";
    a["targetId"] = "t1";
    json b = job("j2", "running");
    b["attempts"] = 1;
    b["label"] = "Index build";
    tool("kelt_list_jobs", json{{"jobs", {a, b, job("j3", "queued")}}});

    // The fake service does not filter: it returns all three jobs, of another kind than "sync".
    // The test therefore covers how the options are sent, not what they select.
    auto plain = kelt({"jobs", "list", "--status", "failed", "--status", "running", "--kind", "sync", "--limit", "3"});
    ASSERT_EQ(plain.exit_code, 0) << plain.describe();
    // Attempts print as "2/5" with a maximum and as "1" without one. Missing middle columns print
    // "-", but a row with neither error nor label ends in an empty column.
    EXPECT_EQ(plain.out, "j1\ttable_index\tfailed\t2/5\tt1\t23505\tboom\n"
                         "j2\ttable_index\trunning\t1\t-\t-\tIndex build\n"
                         "j3\ttable_index\tqueued\t-\t-\t-\t\n");
    EXPECT_EQ(inputs("kelt_list_jobs").at(0),
              (json{{"statuses", {"failed", "running"}}, {"kinds", {"sync"}}, {"limit", 3}}));

    auto all = kelt({"jobs", "ls", "--json"});
    ASSERT_EQ(all.exit_code, 0) << all.describe();
    EXPECT_EQ(json::parse(all.out).size(), 3u);
    // The raw body is compared so that unused filters are left out altogether, not sent as null or
    // empty lists.
    EXPECT_EQ(svc.requests_to("POST", "/v1/tools/kelt_list_jobs").at(1).body, "{}");
}

TEST_F(KeltOpsE2E, JobsListEmpty) {
    tool("kelt_list_jobs", json{{"jobs", json::array()}});
    auto as_json = kelt({"jobs", "list", "--json"});
    EXPECT_EQ(as_json.out, "[]\n");
    auto plain = kelt({"jobs", "list", "--plain"});
    EXPECT_EQ(plain.out, "");
    // An empty list is silent on standard error as well, so a script gets no stray notice.
    EXPECT_EQ(plain.err, "");
}

TEST_F(KeltOpsE2E, JobsWaitEndsOnFinalStatus) {
    json failed = job("j1", "failed");
    failed["pgSqlstate"] = "23505";
    failed["error"] = "duplicate key";
    // One handler picks the ending by job ID, and any ID other than "ok" and "gone" gets the
    // failed record. It holds that record by reference, so the record must outlive the runs below.
    tool("kelt_get_job", [&](const test::RecordedRequest& r) {
        std::string id = json::parse(r.body)["jobId"];
        if (id == "ok") return Reply::json(200, job("ok", "succeeded").dump());
        if (id == "gone") return Reply::json(200, job("gone", "canceled").dump());
        return Reply::json(200, failed.dump());
    });

    auto ok = kelt({"jobs", "wait", "ok"});
    ASSERT_EQ(ok.exit_code, 0) << ok.describe();
    // A single record leaves absent fields out, where the list prints "-" for them.
    EXPECT_EQ(ok.out, "id\tok\nkind\ttable_index\nstatus\tsucceeded\ncreated_at\t2026-01-01T00:00:00Z\n");
    EXPECT_EQ(svc.requests_to("POST", "/v1/tools/kelt_get_job").size(), 1u);

    auto bad = kelt({"jobs", "wait", "j1", "--json"});
    EXPECT_EQ(bad.exit_code, 1) << bad.describe();
    // A failed job still has its record printed on standard output; the explanation goes to
    // standard error and the exit code is 1.
    EXPECT_EQ(json::parse(bad.out)["pgSqlstate"], "23505");
    EXPECT_TRUE(contains(bad.err, "Job j1 failed (pg_sqlstate=23505): duplicate key")) << bad.describe();

    auto canceled = kelt({"jobs", "wait", "gone"});
    EXPECT_EQ(canceled.exit_code, 1);
    EXPECT_TRUE(contains(canceled.err, "Job gone was canceled: Job was canceled.")) << canceled.describe();
}

TEST_F(KeltOpsE2E, JobsWaitTimesOutWithTheLastRecord) {
    using std::chrono::seconds;
    using Pauses = std::vector<std::chrono::nanoseconds>;
    // The pauses between polls are read as vlx asks for them, so a busy machine changes none of
    // them; it can only move the deadline to an earlier pause.
    test::SleepLog sleeps(home.root() / "sleeps");
    auto e = kenv();
    sleeps.attach(e);
    // Both logs are emptied first, so pauses and requests are counted per run. The environment is
    // copied so that cutting the pauses short affects this run alone.
    auto wait = [&](std::vector<std::string> args, bool cut = false) {
        sleeps.clear();
        svc.clear_requests();
        args.insert(args.begin(), {"kelt", "jobs", "wait"});
        auto run_env = e;
        if (cut) test::cut_sleeps(run_env);
        auto r = test::run_vlx(std::move(args), run_env);
        record(r);
        return r;
    };

    // A whole pause of 2 s between two polls (asked for; no deadline is near, so it is cut short).
    std::atomic<int> polled{0};
    tool("kelt_get_job", [&](const test::RecordedRequest&) {
        return Reply::json(200, job("j8", ++polled == 1 ? "running" : "succeeded").dump());
    });
    auto done = wait({"j8"}, true);
    EXPECT_EQ(done.exit_code, 0) << done.describe();
    EXPECT_EQ(svc.requests_to("POST", "/v1/tools/kelt_get_job").size(), 2u);
    // The log holds the length asked for, so it reads 2 s although the pause was cut short.
    EXPECT_EQ(sleeps.lengths(), Pauses{seconds(2)});

    // At the deadline, 3 s after the wait began, the last record is printed with the error. On an
    // idle machine the polls come at 0 and 2 s and the second pause ends at the deadline.
    tool("kelt_get_job", json(job("j9", "running")));
    auto started = std::chrono::steady_clock::now();
    auto r = wait({"j9", "--timeout", "3"});
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_TRUE(contains(r.out, "status\trunning\n")) << r.describe();
    EXPECT_TRUE(contains(r.err, "Timed out waiting for job j9 (status: running).")) << r.describe();
    EXPECT_TRUE(contains(r.err, "vlx kelt jobs get j9")) << r.describe();
    // Only a lower bound is checked: the time includes starting the process, and a busy machine
    // can stretch it.
    EXPECT_GE(took, seconds(3));
    Pauses pauses = sleeps.lengths();
    ASSERT_FALSE(pauses.empty()) << "the first poll outlasted the deadline";
    std::chrono::nanoseconds sum{0};
    for (std::size_t i = 0; i < pauses.size(); ++i) {
        // A pause before the last must be the full 2 s; the last may be shortened to the time
        // left. If the first poll takes 0.4 s, the pauses are 2 s and 0.6 s, and their sum of 2.6
        // s stays within the 3 s limit.
        if (i + 1 < pauses.size()) EXPECT_EQ(pauses[i], seconds(2)) << "pause " << i;
        else EXPECT_LE(pauses[i], seconds(2)) << "the last pause";
        sum += pauses[i];
    }
    EXPECT_LE(sum, seconds(3)) << "a pause ran past the deadline";
    // Polls start at least 2 s apart, so a third would start at 4 s or later, past the 3 s
    // deadline. A slow machine may manage just one.
    EXPECT_LE(svc.requests_to("POST", "/v1/tools/kelt_get_job").size(), 2u) << "a poll after the deadline";

    // An answer that never comes: the request is cut at the deadline and nothing is printed. (The
    // held answer is let go when the service stops.)
    tool("kelt_get_job", [](const test::RecordedRequest&) {
        // The 4 s delay outlasts the 1 s time-out used below, so the deadline has to interrupt a
        // request in progress, not a pause.
        return Reply::json(200, job("slow", "running").dump()).after(std::chrono::seconds(4));
    });
    auto slow = kelt({"jobs", "wait", "slow", "--timeout", "1"});
    EXPECT_EQ(slow.exit_code, 1) << slow.describe();
    EXPECT_EQ(slow.out, "");
    // No record ever arrived, so the message has no "(status: ...)" part, unlike the time-out of
    // j9.
    EXPECT_TRUE(contains(slow.err, "Timed out waiting for job slow.")) << slow.describe();
}

// -- cluster ----------------------------------------------------------------------

json cluster(const std::string& status, bool role_ready) {
    // There is no "size" key here, which is why the middle column is empty in the rows expected
    // below unless a test adds one.
    return {{"spaceId", kWorkspace},
            {"status", status},
            {"availableSizes", {"VLX_10", "VLX_20"}},
            {"readRoleReady", role_ready},
            {"jobId", "job-1"}};
}

TEST_F(KeltOpsE2E, ClusterProvisionWaitsUntilReady) {
    tool("kelt_provision_cluster", cluster("provisioning", false));
    std::atomic<int> polls{0};
    tool("kelt_get_cluster_status", [&](const test::RecordedRequest&) {
        // The first status poll still says provisioning and the second says ready, so the wait has
        // to go round once more after its first poll.
        bool ready = ++polls >= 2;
        return Reply::json(200, cluster(ready ? "ready" : "provisioning", ready).dump());
    });
    auto r = vlx_without_pauses({"kelt", "cluster", "provision", "--size", "VLX_10", "--wait", "--plain"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // The printed row is the last polled record, not the answer to the provision call, which said
    // provisioning and false.
    EXPECT_EQ(r.out, "ready\t\ttrue\n");
    // --wait is handled by vlx itself and must not show up in the input sent.
    EXPECT_EQ(inputs("kelt_provision_cluster").at(0), (json{{"size", "VLX_10"}}));
    EXPECT_EQ(polls.load(), 2);
    // The availableSizes of an answer are saved as a side effect, in a file named after the
    // environment and the workspace.
    EXPECT_EQ(home.read(std::string("vellix/cache/kelt/cluster-sizes-prod-") + kWorkspace + ".json"),
              R"(["VLX_10","VLX_20"])");
}

TEST_F(KeltOpsE2E, ClusterProvisionWaitFailsOrTimesOut) {
    tool("kelt_provision_cluster", cluster("failed", false));
    auto failed = kelt({"cluster", "provision", "--wait"});
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(failed.out, "failed\t\tfalse\n");
    EXPECT_TRUE(contains(failed.err, "Kelt cluster provisioning failed.")) << failed.describe();
    // A provision answer that is already final ends the wait without a single status poll.
    EXPECT_TRUE(svc.requests_to("POST", "/v1/tools/kelt_get_cluster_status").empty());

    tool("kelt_provision_cluster", cluster("provisioning", false));
    auto timed_out = kelt({"cluster", "provision", "--wait", "--timeout", "1", "--json"});
    EXPECT_EQ(timed_out.exit_code, 1);
    // This test registers no status answer, so the record printed at the time-out is the one the
    // provision call returned.
    EXPECT_EQ(json::parse(timed_out.out)["status"], "provisioning");
    EXPECT_TRUE(contains(timed_out.err, "Timed out waiting for Kelt cluster provisioning.")) << timed_out.describe();
    EXPECT_TRUE(contains(timed_out.err, "vlx kelt cluster status")) << timed_out.describe();

    // Without --wait any status is printed and the command succeeds.
    tool("kelt_provision_cluster", cluster("failed", false));
    EXPECT_EQ(kelt({"cluster", "provision"}).exit_code, 0);
}

TEST_F(KeltOpsE2E, ClusterStatusCheckAndHumanForm) {
    json status = cluster("ready", false);
    status["provider"] = "aws";
    status["size"] = "VLX_10";
    tool("kelt_get_cluster_status", status);
    auto ok = kelt({"cluster", "status", "--check"});
    ASSERT_EQ(ok.exit_code, 0) << ok.describe();
    // --check goes by the status alone: it passes here although the read role is not ready.
    EXPECT_EQ(ok.out, "ready\tVLX_10\tfalse\n");

    tool("kelt_get_cluster_status", cluster("provisioning", false));
    auto not_ready = kelt({"cluster", "status", "--check"});
    EXPECT_EQ(not_ready.exit_code, 1);
    EXPECT_TRUE(contains(not_ready.err, "Kelt cluster is not ready (status: provisioning).")) << not_ready.describe();

    // A size refused by the service points at the sizes command.
    svc.on("POST", "/v1/tools/kelt_provision_cluster",
           Reply::json(400, R"({"object":"error","status":400,"code":"validation_error","message":"bad size"})"));
    auto refused = kelt({"cluster", "provision", "--size", "nope"});
    EXPECT_EQ(refused.exit_code, 5) << refused.describe();
    EXPECT_TRUE(contains(refused.err, "vlx kelt cluster sizes")) << refused.describe();
    // The same refusal without --size must not carry the hint, so the hint depends on the option
    // and not just on the error code.
    auto unhinted = kelt({"cluster", "provision"});
    EXPECT_FALSE(contains(unhinted.err, "vlx kelt cluster sizes")) << unhinted.describe();
}

TEST_F(KeltOpsE2E, ClusterSizesTable) {
    // The extra pair of braces makes "sizes" an array holding one object.
    tool("kelt_list_cluster_sizes", json{{"sizes",
                                          {{{"name", "VLX_10"},
                                            {"default", true},
                                            {"vcpu", 2},
                                            {"memoryGb", 8},
                                            {"minStorageGb", 10},
                                            {"maxStorageGb", 100}}}}});
    auto plain = kelt({"cluster", "sizes"});
    ASSERT_EQ(plain.exit_code, 0) << plain.describe();
    EXPECT_EQ(plain.out, "VLX_10\tyes\t2\t8 GB\t10-100 GB\n");
    // Listing the sizes fills the same cache file as provisioning does, with the names alone.
    EXPECT_EQ(home.read(std::string("vellix/cache/kelt/cluster-sizes-prod-") + kWorkspace + ".json"), R"(["VLX_10"])");
    auto as_json = kelt({"cluster", "sizes", "--json"});
    // --json prints the bare array without the "sizes" wrapper and keeps the service's key names.
    EXPECT_EQ(json::parse(as_json.out).at(0)["memoryGb"], 8);
}

// A key the answer repeats counts with its last value: an earlier one that does not fit fails
// nothing, in a list element, a record of its own or at the top.
TEST_F(KeltOpsE2E, RepeatedKeysOfAnAnswerCountWithTheirLastValue) {
    // The answers are written as raw text because a json object can't hold the same key twice. The
    // ID is left out here so that each job answer can put its own repeated "id" in front.
    const std::string job_fields = R"("kind":"table_index","status":"queued","createdAt":"2026-01-01T00:00:00Z")";
    auto answer = [](std::string text) { return Reply::json(200, std::move(text)); };
    svc.on("POST", "/v1/tools/kelt_list_jobs", answer(R"({"jobs":[{"id":null,"id":"j1",)" + job_fields + "}]}"));
    svc.on("POST", "/v1/tools/kelt_get_job", answer(R"({"id":5,"id":"j2",)" + job_fields + "}"));
    svc.on("POST", "/v1/tools/kelt_list_cluster_sizes",
           answer(R"({"sizes":null,"sizes":[{"name":"VLX_10","default":true,"vcpu":2,"memoryGb":8,)"
                  R"("minStorageGb":10,"maxStorageGb":100}]})"));
    // The repeated key here is rowCount, first a string and then a number. A reader that checked
    // values as it met them would fail on "x".
    svc.on("POST", "/v1/tools/kelt_sql_query",
           answer(R"({"columns":[{"name":"id","pgType":"int4"}],"rows":[[1]],"rowCount":"x","rowCount":1,)"
                  R"("durationMs":1})"));
    // Commands, results and the expected texts below are matched by index, so a new command needs
    // its text at the same position.
    const std::vector<std::vector<std::string>> commands = {{"kelt", "jobs", "list"},
                                                            {"kelt", "jobs", "get", "j2"},
                                                            {"kelt", "cluster", "sizes"},
                                                            {"kelt", "sql", "SELECT 1"}};
    std::vector<RunOptions> options;
    for (const auto& args : commands) {
        RunOptions& o = options.emplace_back();
        o.args = args;
        o.env = kenv();
    }
    const std::vector<RunResult> results = test::run_all(options);
    const std::string want[] = {
        "j1\ttable_index\tqueued\t-\t-\t-\t\n",
        "id\tj2\nkind\ttable_index\nstatus\tqueued\ncreated_at\t2026-01-01T00:00:00Z\n",
        "VLX_10\tyes\t2\t8 GB\t10-100 GB\n",
        "1\n",
    };
    for (std::size_t i = 0; i < results.size(); ++i) {
        record(results[i]);
        EXPECT_EQ(results[i].exit_code, 0) << results[i].describe();
        EXPECT_EQ(results[i].out, want[i]) << results[i].describe();
    }
}

}  // namespace
}  // namespace vlx
