// `vlx apps workflows` against the fake service: list, get, pause and resume;
// trigger with and without --wait (the outcomes 0, 6, 7 and 8 from scripted
// run answers); runs list, get, logs (followed across attempts), attempts and
// cancel; every listing in its three output modes, and the completion caches
// the commands leave behind.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/signin_fixture.h"
#include "support/sleep_log.h"

namespace vlx::test {
namespace {

// Drives `vlx apps workflows` as a whole program, with answers that may change from one request to
// the next. Most tests register a reply, run the command through vlx_app(), and compare the
// output, the request bodies and the caches of IDs written under the test's home. Output depends
// on the mode: a table on a terminal, tab-separated lines without one, or JSON on request. Request
// lists and caches build up over the runs of a test, so indexes and expected cache contents depend
// on the order of the runs.
constexpr const char* kWorker = "0b7e9a3c-1f2d-4c5b-8a9e-112233445566";
constexpr const char* kRun = "5d1c0e2f-3a4b-4c6d-9e8f-001122334455";
// The two attempt IDs differ in their last digit alone. They contain letters, which lets a test
// pass one in upper case.
constexpr const char* kAttempt1 = "aaaaaaaa-0000-4000-8000-000000000001";
constexpr const char* kAttempt2 = "aaaaaaaa-0000-4000-8000-000000000002";

// These paths serve twice: to register a reply and to pick out the requests that were made to that
// endpoint.
constexpr const char* kCapabilities = "/api/v3/workersListCapabilities";
constexpr const char* kUpdateDisabled = "/api/v3/workersUpdateCapabilityDisabled";
constexpr const char* kRunCapability = "/api/v3/workersRunCapability";
constexpr const char* kGetRun = "/api/v3/workersGetWorkflowRun";
constexpr const char* kListRuns = "/api/v3/workersListWorkflowRuns";
constexpr const char* kRunLogs = "/api/v3/workersGetWorkflowRunLogs";
constexpr const char* kAttempts = "/api/v3/workersListWorkflowRunAttempts";
constexpr const char* kCancel = "/api/v3/workersCancelWorkflowRun";

// Builds the text of one run with a fixed start, no end and attempt number 1, whatever the status.
// `extra` goes in just before the closing brace, so it must be empty or begin with a comma.
std::string run_json(const std::string& status, const std::string& latest = kAttempt1, const std::string& extra = "") {
    return R"({"runId":")" + std::string(kRun) + R"(","latestAttemptRunId":")" + latest +
           R"(","workflowKey":"nightly","status":")" + status + R"(","startedAt":"2026-03-01T10:00:00Z",)" +
           R"("endedAt":null,"attemptNumber":1)" + extra + "}";
}

// Answers each request with the next reply of the list; the last one repeats.
Handler sequence(std::vector<Reply> replies) {
    // The counter and the list sit behind shared pointers so that copies of the handler move
    // through the same list; a mutex held by value would also make the lambda impossible to copy.
    // The list must not be empty, because size() - 1 would wrap around.
    auto state = std::make_shared<std::pair<std::mutex, std::size_t>>();
    auto shared = std::make_shared<std::vector<Reply>>(std::move(replies));
    return [state, shared](const RecordedRequest&) {
        std::lock_guard<std::mutex> lock(state->first);
        // The counter rises on each request and the index stops at the last reply: with three
        // replies, five requests get 0, 1, 2, 2, 2.
        std::size_t i = std::min(state->second++, shared->size() - 1);
        return (*shared)[i];
    };
}

Reply run_reply(const std::string& status, const std::string& latest = kAttempt1) {
    return Reply::json(200, R"({"run":)" + run_json(status, latest) + "}");
}

// Commands run in a project whose app.json names a worker. The tests that need other contents
// overwrite that file and rely on the fixture being set up anew for the next test.
class AppsWorkflows : public SignInE2E {
protected:
    // The login and the project file agree on environment and workspace, so commands pass the
    // project checks, and kWorker is the ID expected in the request bodies.
    void SetUp() override {
        save_file_login("prod", "ws-1", "Acme", kToken);
        std::filesystem::create_directories(project());
        write_file(
            project() / "app.json",
            nlohmann::json{{"version", "1"}, {"environment", "prod"}, {"workspaceId", "ws-1"}, {"workerId", kWorker}}
                .dump());
    }

    std::filesystem::path project() const { return home.root() / "proj"; }

    // Tests fill this by position, as in Run{{"list"}, true}, so the order of the members matters.
    // terminal_out selects the form for people; left false, the same command prints tab-separated
    // lines.
    struct Run {
        std::vector<std::string> args;
        bool terminal_out = false;
        std::optional<std::string> input = std::nullopt;
        std::map<std::string, std::string> extra = {};
        bool terminal_in_err = false;
        std::vector<TerminalStep> script = {};
    };
    // Runs one `apps workflows` command in the project directory and hands back its result. The
    // parts of the spec are moved out, so a Run is used up by the call.
    RunResult vlx_app(Run spec) {
        RunOptions o;
        o.args = std::move(spec.args);
        o.args.insert(o.args.begin(), {"apps", "workflows"});
        o.env = env();
        o.env["VELLIX_CLI_EXPERIMENTS"] = "apps";
        // The first pause between two polls becomes 10 ms, which keeps the tests that wait for a
        // run short. The test of the real schedule must not go through here.
        o.env["VLX_TEST_WORKFLOW_POLL_MS"] = "10";
        // Copied last, so a test can override the entries above as well as add its own.
        for (auto& [k, v] : spec.extra) o.env[k] = v;
        o.cwd = project().string();
        o.pty_stdout = spec.terminal_out;
        // Standard input and standard error go to the terminal together. A question can be asked
        // and answered in that case, independently of where standard output goes.
        o.pty_stdin = o.pty_stderr = spec.terminal_in_err;
        o.cols = 200;
        o.stdin_data = std::move(spec.input);
        o.script = std::move(spec.script);
        auto r = run(o);
        record(r);
        return r;
    }
    RunResult vlx_app(std::vector<std::string> args) { return vlx_app(Run{std::move(args)}); }

    // `index` counts the requests to this path alone, since the last clear. With too few requests
    // the result is a JSON null, so a comparison fails with a readable message instead of reading
    // past the end.
    nlohmann::json body(const std::string& path, std::size_t index = 0) const {
        auto reqs = svc.requests_to("POST", path);
        if (reqs.size() <= index) return nullptr;
        return nlohmann::json::parse(reqs[index].body);
    }
    std::size_t calls(const std::string& path) const { return svc.requests_to("POST", path).size(); }
    // The file name carries the kind, the environment and the worker, so IDs of different workers
    // stay apart. A null result means that the file was not written, which is different from an
    // empty list.
    nlohmann::json cache(const std::string& kind) const {
        std::string file = "vellix/cache/apps/" + kind + "-prod-" + kWorker + ".json";
        if (!home.exists(file)) return nullptr;
        return nlohmann::json::parse(home.read(file));
    }
};

// The terminal shows "\n" as "\r\n".
std::string from_terminal(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops a carriage return just where a line feed follows: "a\r\nb" becomes "a\nb", while
        // "a\rb" stays as it is and would show up in a comparison. The bound on i + 1 covers a
        // carriage return at the very end.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

TEST_F(AppsWorkflows, ListGetPauseAndResume) {
    // The three entries cover the cases the list must tell apart: a capability that is no workflow
    // and must be left out, a paused workflow with triggers and an input schema, and one with no
    // triggers and no `disabled` member, which counts as not paused.
    svc.on("POST", kCapabilities,
           Reply::json(200,
                       R"({"capabilities":[)"
                       R"({"_tag":"sync","key":"not-a-workflow"},)"
                       R"({"_tag":"workflow","key":"nightly","workflowData":{"name":"Nightly","description":"",)"
                       R"("triggerTypes":["cron","manual"],"manualInputSchema":{"required":["day"],)"
                       R"("properties":{"day":{"type":"string","description":"Which day"},"all":{"type":"boolean"}}},)"
                       R"("disabled":true}},)"
                       R"({"_tag":"workflow","key":"a","workflowData":{"name":"On push","description":"d",)"
                       R"("triggerTypes":[]}}]})"));
    auto human = vlx_app(Run{{"list"}, true});
    EXPECT_EQ(human.exit_code, 0) << human.describe();
    // Rows keep the order of the answer, whereas the cached keys below are sorted. "nightly" is
    // marked manual and has that trigger; "a" has none.
    EXPECT_EQ(from_terminal(human.out), "KEY      NAME     MANUAL  PAUSED  TRIGGERS\n"
                                        "nightly  Nightly  yes     yes     cron, manual\n"
                                        "a        On push  no      no      \n");
    EXPECT_EQ(body(kCapabilities), (nlohmann::json{{"workerId", kWorker}}));
    EXPECT_EQ(cache("workflow-keys"), nlohmann::json::parse(R"(["a","nightly"])"));
    EXPECT_EQ(cache("manual-workflow-keys"), nlohmann::json::parse(R"(["nightly"])"));

    auto plain = vlx_app({"ls"});
    // The triggers are joined by a comma without a blank. An empty trigger list leaves an empty
    // field between two tabs, so the number of columns stays the same for both rows.
    EXPECT_EQ(plain.out, "nightly\tNightly\tcron,manual\ttrue\ttrue\na\tOn push\t\tfalse\tfalse\n") << plain.describe();
    auto json = vlx_app({"list", "--json"});
    EXPECT_EQ(nlohmann::json::parse(json.out),
              nlohmann::json::parse(
                  R"([{"key":"nightly","paused":true,"name":"Nightly","description":"",)"
                  R"("triggerTypes":["cron","manual"],"manualInputSchema":{"required":["day"],)"
                  R"("properties":{"all":{"type":"boolean"},"day":{"type":"string","description":"Which day"}}}},)"
                  R"({"key":"a","paused":false,"name":"On push","description":"d","triggerTypes":[]}])"));
    // Parsed JSON compares equal whatever the order of its members, so the start of the text is
    // checked separately for member order and indentation. rfind with position 0 can match at the
    // beginning alone.
    EXPECT_EQ(json.out.rfind("[\n  {\n    \"key\": \"nightly\",\n    \"paused\": true,\n    \"name\"", 0), 0u)
        << json.out;

    // The empty description is shown as "-". The input fields are listed by name, `all` before
    // `day`, although the answer has them the other way round, and REQUIRED comes from the
    // schema's `required` list.
    auto get = vlx_app(Run{{"get", "nightly"}, true});
    EXPECT_EQ(
        from_terminal(get.out),
        "Key          nightly\nName         Nightly\nDescription  -\nTriggers     cron, manual\n\n"
        "MANUAL INPUT\nFIELD  TYPE     REQUIRED  DESCRIPTION\nall    boolean  no\nday    string   yes       Which day\n")
        << get.describe();
    EXPECT_EQ(vlx_app({"get", "a"}).out, "a\tOn push\t\tfalse\n");
    // "Nightly" is the workflow's name, not its key. The lookup goes by key and heeds upper and
    // lower case.
    auto unknown = vlx_app({"get", "Nightly"});
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_EQ(unknown.err, "error: No workflow 'Nightly' found for this app.\n"
                           "  hint: Run `vlx apps workflows list` to see deployed workflow keys.\n");

    // Pausing and resuming use the same endpoint and differ in the `disabled` flag they send: true
    // in the first request, false in the second.
    svc.on("POST", kUpdateDisabled, Reply::json(200, R"({"capability":{"_tag":"workflow","key":"nightly"}})"));
    auto pause = vlx_app(Run{{"pause", "nightly"}, true});
    EXPECT_EQ(pause.exit_code, 0) << pause.describe();
    EXPECT_NE(pause.err.find("Paused workflow 'nightly'"), std::string::npos) << pause.err;
    EXPECT_EQ(body(kUpdateDisabled),
              nlohmann::json::parse(std::string(R"({"workerId":")") + kWorker +
                                    R"(","capabilityKey":"nightly","capabilityType":"workflow","disabled":true})"));
    auto resume = vlx_app({"resume", "nightly", "--json"});
    EXPECT_EQ(resume.out, "{\n  \"key\": \"nightly\",\n  \"paused\": false\n}\n") << resume.describe();
    EXPECT_EQ(body(kUpdateDisabled, 1)["disabled"], false);
    EXPECT_EQ(vlx_app({"pause", "nightly", "--plain"}).out, "nightly\n");
}

TEST_F(AppsWorkflows, EmptyListsAndTheProjectChecks) {
    // The answer holds one capability, but no workflow. The list is empty after filtering, not
    // because the service sent nothing.
    svc.on("POST", kCapabilities, Reply::json(200, R"({"capabilities":[{"_tag":"sync","key":"s"}]})"));
    auto human = vlx_app(Run{{"list"}, true});
    // The notice goes to standard error, so a script that reads standard output gets nothing, or
    // an empty array with `--json`, and need not recognize a sentence.
    EXPECT_EQ(human.out, "");
    EXPECT_EQ(human.err, "No workflows found for this app.\n");
    EXPECT_EQ(vlx_app({"list", "--plain"}).out, "");
    EXPECT_EQ(vlx_app({"list", "--json"}).out, "[]\n");

    // An app config written for another environment is refused before any request.
    svc.clear_requests();
    // The project file says prod and the variable selects dev. Any request made for this run would
    // be counted below, since the list has just been cleared.
    auto other = vlx_app(Run{{"runs", "list"}, false, std::nullopt, {{"VELLIX_ENV", "dev"}}});
    EXPECT_NE(other.exit_code, 0);
    EXPECT_NE(other.err.find("vlx apps deploy"), std::string::npos) << other.err;
    EXPECT_EQ(svc.request_count(), 0u);

    // An app config without a worker.
    write_file(project() / "app.json", R"({"version":"1","environment":"prod","workspaceId":"ws-1"})");
    // `trigger` needs the worker ID from the file and has no other source here, so it stops before
    // sending.
    auto missing = vlx_app({"trigger", "nightly"});
    EXPECT_NE(missing.exit_code, 0);
    EXPECT_NE(missing.err.find("vlx apps deploy"), std::string::npos) << missing.err;
    EXPECT_EQ(svc.request_count(), 0u);
}

TEST_F(AppsWorkflows, TriggerWithoutWaiting) {
    // The status is "error", yet a trigger that does not wait exits with 0: starting the run
    // succeeded. The extra member `x` is there to be dropped from the JSON output.
    svc.on("POST", kRunCapability,
           Reply::json(200, R"({"result":{"runId":")" + std::string(kRun) + R"(","status":"error","x":1}})"));
    // Input made of nothing but white space counts as no input, and the workflow gets an empty
    // object as its arguments.
    auto human = vlx_app(Run{{"trigger", "nightly"}, true, std::string(" \n\t ")});
    EXPECT_EQ(human.exit_code, 0) << human.describe();
    EXPECT_EQ(from_terminal(human.out), "Run ID  " + std::string(kRun) + "\n");
    EXPECT_EQ(body(kRunCapability), (nlohmann::json{{"workerId", kWorker},
                                                    {"capabilityKey", "nightly"},
                                                    {"args", nlohmann::json::object()},
                                                    {"stream", false}}));
    EXPECT_EQ(cache("workflow-run-ids"), nlohmann::json::array({kRun}));

    auto plain = vlx_app(Run{{"trigger", "nightly"}, false, std::string(R"({"day":"mon"})")});
    EXPECT_EQ(plain.out, std::string(kRun) + "\n");
    EXPECT_EQ(body(kRunCapability, 1)["args"], nlohmann::json::parse(R"({"day":"mon"})"));
    // The data may be any JSON value, not just an object; the array is passed on as it is.
    auto json = vlx_app({"trigger", "nightly", "--data", "[1,2]", "--json"});
    EXPECT_EQ(json.out, "{\n  \"status\": \"error\",\n  \"runId\": \"" + std::string(kRun) + "\"\n}\n");
    EXPECT_EQ(body(kRunCapability, 2)["args"], nlohmann::json::parse("[1,2]"));

    auto bad_input = vlx_app({"trigger", "nightly", "--data", "{"});
    EXPECT_EQ(bad_input.exit_code, 1);
    EXPECT_EQ(bad_input.err.rfind("error: Invalid JSON in --data", 0), 0u) << bad_input.err;
    // Three triggers have been sent so far. The malformed `--data` is found before a fourth.
    EXPECT_EQ(calls(kRunCapability), 3u);

    // The earlier triggers have recorded kRun. Their file has to go, so that its absence after the
    // next run shows that an unusable answer records nothing.
    std::filesystem::remove(home.vellix_home() / "cache" / "apps" /
                            (std::string("workflow-run-ids-prod-") + kWorker + ".json"));
    // The run ID is a number where a string is needed. The command stops there, and no poll
    // follows although `--wait` was given.
    svc.on("POST", kRunCapability, Reply::json(200, R"({"result":{"runId":7,"status":"s"}})"));
    auto bad_answer = vlx_app({"trigger", "nightly", "--wait"});
    EXPECT_EQ(bad_answer.exit_code, 1);
    EXPECT_EQ(bad_answer.err, "error: Failed to parse trigger workflow response\n");
    EXPECT_EQ(bad_answer.out, "");
    EXPECT_EQ(cache("workflow-run-ids"), nullptr);
    EXPECT_EQ(calls(kGetRun), 0u);
}

TEST_F(AppsWorkflows, TriggerWaitOutcomes) {
    // The hints spell out worker and environment, so the suggested command does not depend on the
    // directory it is run from or on the selected environment.
    const std::string get_hint =
        std::string("`vlx apps workflows runs get ") + kRun + " --worker-id " + kWorker + " --env prod`";
    const std::string logs_hint =
        std::string("`vlx apps workflows runs logs ") + kRun + " --worker-id " + kWorker + " --env prod`";
    svc.on("POST", kRunCapability,
           Reply::json(200, R"({"result":{"status":"running","runId":")" + std::string(kRun) + R"("}})"));
    // `answers` are the replies to successive polls, the last one repeating. An empty `err` means
    // that standard error is not compared, and 0 polls that their number depends on timing and is
    // not checked.
    struct Case {
        std::vector<Reply> answers;
        std::vector<std::string> args;
        int exit_code;
        std::string out;
        std::string err;
        std::size_t polls;
    };
    const std::string run_line = "Run ID  " + std::string(kRun) + "\n";
    // The exit code tells the outcomes apart: 0 for success, 6 for a run that ended any other way,
    // 7 for one that waits for something, 8 when time runs out; a failed poll gives 5, or 4 when
    // the login is refused. The run ID is printed in all of them, with the last status seen. If no
    // poll was answered that status is "unknown" or, on the plain line of the abandoned fetch,
    // "-". "queued" does not end the wait.
    std::vector<Case> cases = {
        {{run_reply("running"), run_reply("queued"), run_reply("success")},
         {},
         0,
         run_line + "Status  success\n",
         "",
         3},
        {{run_reply("running"), run_reply("error")},
         {},
         6,
         run_line + "Status  error\n",
         "error: Workflow run " + std::string(kRun) + " finished with status error.\n  hint: See its logs with " +
             logs_hint + ".\n",
         2},
        {{run_reply("cancelled")},
         {"--plain"},
         6,
         std::string(kRun) + "\tcancelled\n",
         "error: Workflow run " + std::string(kRun) + " finished with status cancelled.\n  hint: See its logs with " +
             logs_hint + ".\n",
         1},
        {{run_reply("running"), run_reply("waiting", kAttempt2)},
         {},
         7,
         run_line + "Status  waiting\n",
         "error: Workflow run " + std::string(kRun) +
             " is waiting for input, an event, or a timer.\n  hint: Check it with " + get_hint + ".\n",
         2},
        {{run_reply("running")},
         {"--timeout", "1s"},
         8,
         run_line + "Status  running\n",
         "error: Timed out waiting for run " + std::string(kRun) +
             "; its last reported status was running.\n  hint: Check it later with " + get_hint + ".\n",
         0},
        // The deadline passes during the very first fetch, whose answer never comes (it is held
        // until the service stops): only a fetch abandoned at the deadline lets the run end.
        {{run_reply("success").after(std::chrono::minutes(5))},
         {"--timeout", "1", "--plain"},
         8,
         std::string(kRun) + "\t-\n",
         "error: Timed out waiting for run " + std::string(kRun) + ".\n  hint: Check it later with " + get_hint + ".\n",
         1},
        {{run_reply("running"), Reply::json(500, R"({"name":"Boom","message":"down"})")},
         {},
         5,
         run_line + "Status  running\n",
         "",
         2},
        {{Reply::json(401, R"({"name":"Unauthorized","message":"no"})")}, {}, 4, run_line + "Status  unknown\n", "", 1},
    };
    for (Case& c : cases) {
        svc.clear_requests();
        // A new handler for each row starts its list at the first answer. Together with the
        // cleared requests this makes the poll count belong to one row.
        svc.on("POST", kGetRun, sequence(c.answers));
        std::vector<std::string> args = {"trigger", "nightly", "--wait"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto started = std::chrono::steady_clock::now();
        auto r = vlx_app(Run{args, true});
        auto took = std::chrono::steady_clock::now() - started;
        SCOPED_TRACE(r.describe());
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(from_terminal(r.out), c.out);
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
        if (c.polls > 0) {
            EXPECT_EQ(calls(kGetRun), c.polls);
        }
        // Not the `--timeout` under test: the rows that end with exit code 8 must pass this too.
        EXPECT_FALSE(r.timed_out);
        // The time covers the whole process, so just a lower bound can be given, set a little
        // under one second. It also shows that the bare "1" in one row means seconds, like "1s" in
        // the other.
        if (c.exit_code == 8) {
            EXPECT_GE(took, std::chrono::milliseconds(950));
        }
        EXPECT_EQ(body(kGetRun), (nlohmann::json{{"workerId", kWorker}, {"runId", kRun}}));
    }
    // A failed poll keeps a hint of its own, or gets the one that names the started run.
    svc.on("POST", kGetRun, sequence({Reply::json(500, R"({"name":"Boom","message":"down"})")}));
    // The answer with status 500 brings no advice of its own, so the hint names the run that is
    // already going. After the 401 below, signing in is what helps, and that hint is kept instead.
    auto failed = vlx_app({"trigger", "nightly", "--wait"});
    EXPECT_NE(failed.err.find("hint: Run " + std::string(kRun) + " was started; check it with " + get_hint + "."),
              std::string::npos)
        << failed.err;
    svc.on("POST", kGetRun, sequence({Reply::json(401, R"({"name":"Unauthorized","message":"no"})")}));
    auto unauthorized = vlx_app({"trigger", "nightly", "--wait"});
    EXPECT_NE(unauthorized.err.find("hint: run `vlx login` to authenticate"), std::string::npos) << unauthorized.err;
    EXPECT_EQ(unauthorized.err.find("was started"), std::string::npos);

    // The same run was started by each row and is recorded once. Of the attempts, kAttempt2 came
    // with the waiting row alone, while later rows reported kAttempt1 again.
    EXPECT_EQ(cache("workflow-run-ids"), nlohmann::json::array({kRun}));
    EXPECT_EQ(cache("workflow-attempt-run-ids"),
              nlohmann::json::parse(std::string("[\"") + kAttempt1 + "\",\"" + kAttempt2 + "\"]"));
}

TEST_F(AppsWorkflows, TriggerWaitJsonAndPollSchedule) {
    using std::chrono::milliseconds;
    using Pauses = std::vector<std::chrono::nanoseconds>;
    svc.on("POST", kRunCapability,
           Reply::json(200, R"({"result":{"status":"running","runId":")" + std::string(kRun) + R"("}})"));
    // The run does not finish, so the deadline is what ends the command.
    svc.on("POST", kGetRun, run_reply("running"));
    // The pauses between fetches are read as vlx asks for them, so a busy machine changes none
    // of them; it can only move the deadline to an earlier pause.
    SleepLog sleeps(home.root() / "sleeps");

    // The real schedule: pauses of 0.5 and 1 s, each twice the one before, until the 2 s deadline
    // cuts one short (the 2 s pause after the third fetch, on an idle machine).
    RunOptions o;
    // Built by hand because vlx_app() would shorten the first pause to 10 ms and the real schedule
    // would not be seen.
    o.args = {"apps", "workflows", "trigger", "nightly", "--wait", "--timeout", "2s", "--json"};
    o.env = env();
    o.env["VELLIX_CLI_EXPERIMENTS"] = "apps";
    o.cwd = project().string();
    sleeps.attach(o.env);
    auto started = std::chrono::steady_clock::now();
    auto r = run(o);
    auto took = std::chrono::steady_clock::now() - started;
    record(r);
    EXPECT_EQ(r.exit_code, 8) << r.describe();
    auto out = nlohmann::json::parse(r.out);
    EXPECT_EQ(out["runId"], kRun);
    // The JSON holds the run as last fetched, besides its ID and status at the top level.
    EXPECT_EQ(out["status"], "running");
    EXPECT_EQ(out["run"], nlohmann::json::parse(run_json("running")));
    EXPECT_EQ(r.out.rfind("{\n  \"runId\"", 0), 0u);
    EXPECT_GE(took, milliseconds(2000));  // the deadline starts after the process does

    Pauses pauses = sleeps.lengths();
    ASSERT_GE(pauses.size(), 2u) << "the deadline came before the second fetch";
    std::chrono::nanoseconds sum{0};
    // Pause i should last 500 ms times 2 to the power i: 500, 1000, 2000. The last recorded pause
    // may have been cut by the deadline, so it has just an upper limit. On an idle machine the
    // first two take 1.5 s, which leaves at most 0.5 s for the third.
    for (std::size_t i = 0; i < pauses.size(); ++i) {
        std::chrono::nanoseconds scheduled = milliseconds(500) * (1 << i);
        if (i + 1 < pauses.size()) {
            EXPECT_EQ(pauses[i], scheduled) << "pause " << i;
        } else {
            EXPECT_LE(pauses[i], scheduled) << "the last pause";
        }
        sum += pauses[i];
    }
    // No pause runs past the deadline (whole, the first three would add up to 3.5 s).
    EXPECT_LE(sum, std::chrono::seconds(2));
    // A fetch before each pause, and at most one more that the deadline abandoned.
    EXPECT_GE(calls(kGetRun), pauses.size());
    EXPECT_LE(calls(kGetRun), pauses.size() + 1);

    // The pauses stop growing at twenty times the first (with a first pause of 10 ms).
    svc.clear_requests();
    // The pauses of the first run must be forgotten, because the list is compared as a whole
    // below.
    sleeps.clear();
    // Eight answers keep the wait going and the ninth ends it, which gives nine fetches with eight
    // pauses between them.
    std::vector<Reply> answers(8, run_reply("running"));
    answers.push_back(run_reply("success"));
    svc.on("POST", kGetRun, sequence(answers));
    std::map<std::string, std::string> recorded;
    // Writes the recorder's settings into an otherwise empty map, which vlx_app() then adds to its
    // own environment.
    sleeps.attach(recorded);
    auto capped = vlx_app(Run{.args = {"trigger", "nightly", "--wait", "--plain"}, .extra = recorded});
    EXPECT_EQ(capped.exit_code, 0) << capped.describe();
    EXPECT_EQ(calls(kGetRun), 9u);
    // Doubling from 10 ms would reach 320 ms at the sixth pause. The limit of twenty times the
    // first pause holds it and the ones after it at 200 ms.
    EXPECT_EQ(sleeps.lengths(), (Pauses{milliseconds(10), milliseconds(20), milliseconds(40), milliseconds(80),
                                        milliseconds(160), milliseconds(200), milliseconds(200), milliseconds(200)}));
}

TEST_F(AppsWorkflows, RunsListInThreeModes) {
    const std::string run2 = "6d1c0e2f-3a4b-4c6d-9e8f-001122334455";
    std::string second = run_json("success", kAttempt2);
    // run_json() has a fixed ID and no end time, so the second run is made by editing its text. 36
    // is the length of a UUID in text form and 14 that of `"endedAt":null`; if either text were
    // not found, replace would throw.
    second.replace(second.find(kRun), 36, run2);
    second.replace(second.find("\"endedAt\":null"), 14, "\"endedAt\":\"2026-03-01T10:05:00Z\"");
    svc.on("POST", kListRuns,
           Reply::json(200, R"({"runs":[)" + run_json("running") + "," + second + R"(],"nextCursor":"next-1"})"));
    auto human = vlx_app(Run{{"runs", "list"}, true});
    EXPECT_EQ(human.exit_code, 0) << human.describe();
    EXPECT_EQ(from_terminal(human.out),
              "RUN ID                                WORKFLOW  STATUS   STARTED AT  ENDED AT\n" + std::string(kRun) +
                  "  nightly   running  2026-03-01T10:00:00Z  -\n" + run2 +
                  "  nightly   success  2026-03-01T10:00:00Z  2026-03-01T10:05:00Z\n");
    // The notice about further runs goes to standard error, so the table stays clean for a reader
    // of standard output. The plain mode prints it as well; the JSON mode does not, as its
    // document already has the cursor.
    EXPECT_EQ(human.err, "\nMore runs may be available. Use --cursor next-1 to continue.\n");
    EXPECT_EQ(body(kListRuns), (nlohmann::json{{"workerId", kWorker}, {"pageSize", 100}}));
    // The raw body is compared too, because it shows the order of the members and that options not
    // given are left out rather than sent as null.
    EXPECT_EQ(svc.requests_to("POST", kListRuns)[0].body,
              R"({"workerId":")" + std::string(kWorker) + R"(","pageSize":100})");
    EXPECT_EQ(cache("workflow-run-ids"), nlohmann::json::array({kRun, run2}));
    EXPECT_EQ(cache("workflow-attempt-run-ids"), nlohmann::json::array({kAttempt1, kAttempt2}));

    // Each filter becomes a member of the request, and an explicit page size takes the place of
    // the default 100.
    auto plain = vlx_app({"runs", "ls", "nightly", "--status", "waiting", "--page-size", "2", "--cursor", "c1"});
    EXPECT_EQ(plain.out, std::string(kRun) + "\tnightly\trunning\t2026-03-01T10:00:00Z\t-\n" + run2 +
                             "\tnightly\tsuccess\t2026-03-01T10:00:00Z\t2026-03-01T10:05:00Z\n");
    EXPECT_EQ(plain.err, "\nMore runs may be available. Use --cursor next-1 to continue.\n");
    EXPECT_EQ(svc.requests_to("POST", kListRuns)[1].body,
              R"({"workerId":")" + std::string(kWorker) +
                  R"(","workflowKey":"nightly","status":"waiting","pageSize":2,"cursor":"c1"})");
    auto json = vlx_app({"runs", "list", "--json"});
    EXPECT_EQ(json.err, "");
    auto parsed = nlohmann::json::parse(json.out);
    EXPECT_EQ(parsed["nextCursor"], "next-1");
    EXPECT_EQ(parsed["runs"][0], nlohmann::json::parse(run_json("running")));

    // Without a `nextCursor` in the answer there is no notice, and the JSON output has no such
    // member either.
    svc.on("POST", kListRuns, Reply::json(200, R"({"runs":[]})"));
    auto empty = vlx_app(Run{{"runs", "list"}, true});
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err, "No workflow runs found.\n");
    EXPECT_EQ(vlx_app({"runs", "list", "--json"}).out, "{\n  \"runs\": []\n}\n");
}

TEST_F(AppsWorkflows, RunsGetAndTheAttemptCheck) {
    // The answer describes attempt 1 while naming attempt 2 as the latest, so the two IDs cannot
    // be confused unnoticed. It gives the same attempt whatever is asked for, which the
    // `--attempt` runs below depend on.
    svc.on("POST", kGetRun,
           Reply::json(200, R"({"run":)" +
                                run_json("waiting", kAttempt2,
                                         R"(,"attemptRunId":")" + std::string(kAttempt1) +
                                             R"(","workflowInputRequest":{"name":"Approve","stepKey":"review",)"
                                             R"("requestPageId":"1f2e-3d4c","expiresAt":"2026-03-02T00:00:00Z"})") +
                                "}"));
    auto human = vlx_app(Run{{"runs", "get", kRun}, true, std::nullopt, {{"NO_HYPERLINK", "1"}}});
    EXPECT_EQ(human.exit_code, 0) << human.describe();
    // The answer address is formed from the page ID without its hyphens: "1f2e-3d4c" becomes
    // "/1f2e3d4c".
    EXPECT_EQ(from_terminal(human.out),
              "Run ID          " + std::string(kRun) +
                  "\nWorkflow        nightly\nStatus          waiting\nStarted at      2026-03-01T10:00:00Z\n"
                  "Ended at        -\nAttempt         1\nAttempt run ID  " +
                  kAttempt1 + "\nInput request   Approve (step review)\nAnswer at       " + svc.base_url() +
                  "/1f2e3d4c\nExpires at      2026-03-02T00:00:00Z\n");
    EXPECT_EQ(body(kGetRun), (nlohmann::json{{"workerId", kWorker}, {"runId", kRun}}));
    // Both the attempt shown and the latest one are recorded, in that order.
    EXPECT_EQ(cache("workflow-attempt-run-ids"), nlohmann::json::array({kAttempt1, kAttempt2}));

    // The ID is typed in upper case and sent in lower case. The comparison with the returned
    // attempt therefore succeeds.
    auto plain = vlx_app({"runs", "get", kRun, "--attempt", "AAAAAAAA-0000-4000-8000-000000000001", "--plain"});
    EXPECT_EQ(plain.out, std::string(kRun) + "\tnightly\twaiting\t2026-03-01T10:00:00Z\t-\t1\t" + kAttempt1 +
                             "\tApprove\treview\t" + svc.base_url() + "/1f2e3d4c\t2026-03-02T00:00:00Z\n")
        << plain.describe();
    EXPECT_EQ(body(kGetRun, 1)["attemptRunId"], kAttempt1);
    auto json = vlx_app({"runs", "get", kRun, "--json"});
    EXPECT_EQ(nlohmann::json::parse(json.out)["run"]["workflowInputRequest"]["stepKey"], "review");

    // Attempt 2 is asked for and attempt 1 comes back. Showing it would pass off one attempt as
    // another, so the command prints nothing to standard output and fails.
    auto other = vlx_app({"runs", "get", kRun, "--attempt", kAttempt2});
    EXPECT_EQ(other.exit_code, 5);
    EXPECT_EQ(other.out, "");
    EXPECT_EQ(other.err, "error: The server did not return attempt `" + std::string(kAttempt2) +
                             "`.\n  hint: This Vellix environment may not support `--attempt` yet. Retry without it "
                             "to read the latest attempt.\n");
}

// Every member of a pending input request is shown with its control characters as spaces (tab,
// line feed and C1 controls alike), on a terminal and on the plain line.
TEST_F(AppsWorkflows, ThePendingInputRequestShowsControlCharactersAsSpaces) {
    svc.on("POST", kGetRun,
           Reply::json(200, R"({"run":)" +
                                run_json("waiting", kAttempt1,
                                         R"(,"workflowInputRequest":{"name":"Approve\tit\u0085\nnow",)"
                                         R"("stepKey":"s\n1\t\u009b","requestPageId":"1f2e\t3d\n4c\u0085",)"
                                         R"("expiresAt":"2026-02-01\n\t\u009b"})") +
                                "}"));
    auto human = vlx_app(Run{{"runs", "get", kRun}, true, std::nullopt, {{"NO_HYPERLINK", "1"}}});
    EXPECT_EQ(human.exit_code, 0) << human.describe();
    const std::string shown = from_terminal(human.out);
    EXPECT_NE(shown.find("\nInput request   Approve it  now (step s 1  )\nAnswer at       " + svc.base_url() +
                         "/1f2e 3d 4c \nExpires at      2026-02-01   \n"),
              std::string::npos)
        << shown;
    auto plain = vlx_app({"runs", "get", kRun, "--plain"});
    EXPECT_EQ(plain.exit_code, 0) << plain.describe();
    // On the plain line a tab or line feed kept from the answer would add a column or a row, so
    // the replacement also protects the format. Blanks at the end of a value are not trimmed.
    EXPECT_TRUE(plain.out.ends_with("\tApprove it  now\ts 1  \t" + svc.base_url() + "/1f2e 3d 4c \t2026-02-01   \n"))
        << plain.out;
}

// Building the answer through the JSON library escapes line feeds and control bytes in `text`. The
// status "complete" means that no more text is coming for this attempt; "streaming" keeps a
// follower polling.
Reply logs_reply(const std::string& attempt, int number, const std::string& text,
                 const std::string& object_status = "complete") {
    return Reply::json(200, nlohmann::json{{"runId", kRun},
                                           {"attemptRunId", attempt},
                                           {"attemptNumber", number},
                                           {"logs", text},
                                           {"logObjectStatus", object_status}}
                                .dump());
}

TEST_F(AppsWorkflows, LogsOfOneAttempt) {
    svc.on("POST", kRunLogs, logs_reply(kAttempt2, 2, "step 1\n\x1b[31mred\x1b[0m\tdone"));
    auto human = vlx_app(Run{{"runs", "logs", kRun}, true});
    EXPECT_EQ(human.exit_code, 0) << human.describe();
    // On a terminal the escape character is replaced by U+FFFD, so the log cannot change colors or
    // move the cursor, while tabs and line feeds stay. The plain output below passes the text
    // through byte for byte. Neither adds a line feed at the end.
    EXPECT_EQ(from_terminal(human.out),
              "== Attempt 2 (" + std::string(kAttempt2) + ") ==\nstep 1\n\xEF\xBF\xBD[31mred\xEF\xBF\xBD[0m\tdone");
    EXPECT_EQ(cache("workflow-attempt-run-ids"), nlohmann::json::array({kAttempt2}));
    auto plain = vlx_app({"runs", "logs", kRun, "--plain"});
    EXPECT_EQ(plain.out, "step 1\n\x1b[31mred\x1b[0m\tdone");
    auto json = vlx_app({"runs", "logs", kRun, "--json"});
    EXPECT_EQ(nlohmann::json::parse(json.out)["logObjectStatus"], "complete");
    // The service answers with attempt 2 whatever is asked. Attempt 1 was requested, as the fourth
    // body shows, so the log is withheld.
    auto wrong = vlx_app({"runs", "logs", kRun, "--attempt", kAttempt1});
    EXPECT_EQ(wrong.exit_code, 5);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(body(kRunLogs, 3)["attemptRunId"], kAttempt1);
}

TEST_F(AppsWorkflows, FollowLogsAcrossTwoAttempts) {
    // Each pass answers the latest attempt's whole text. The run is asked for only
    // once the log stops streaming; it ends when the latest attempt is final.
    auto script = [&] {
        // Both runs below need the same story from its beginning, so the request lists are cleared
        // and new handlers start again at their first answers.
        svc.clear_requests();
        // Each answer repeats the text so far, and just the new part may be printed: after
        // "one\ntw" the second answer adds "o\nthr" and the third "ee". The third is complete, but
        // a newer attempt has begun, so the next passes read attempt 2 from its start.
        svc.on("POST", kRunLogs,
               sequence({logs_reply(kAttempt1, 1, "one\ntw", "streaming"),
                         logs_reply(kAttempt1, 1, "one\ntwo\nthr", "streaming"),
                         logs_reply(kAttempt1, 1, "one\ntwo\nthree"), logs_reply(kAttempt2, 2, "again\n"),
                         logs_reply(kAttempt2, 2, "again\nlast\n"), logs_reply(kAttempt2, 2, "again\nlast\n")}));
        svc.on("POST", kGetRun,
               sequence({run_reply("error", kAttempt2) /* final, but a newer attempt has begun */,
                         run_reply("waiting", kAttempt2), run_reply("waiting", kAttempt2),
                         run_reply("error", kAttempt2)}));
    };
    script();
    auto human = vlx_app(Run{{"runs", "logs", kRun, "--follow"}, true});
    EXPECT_EQ(human.exit_code, 0) << human.describe();
    // "three" has no line feed at its end, so one is added before the heading of the next attempt.
    // The plain output below has no headings and adds nothing, which joins the texts to
    // "threeagain".
    EXPECT_EQ(from_terminal(human.out), "== Attempt 1 (" + std::string(kAttempt1) +
                                            ") ==\none\ntwo\nthree\n== Attempt 2 (" + kAttempt2 +
                                            ") ==\nagain\nlast\n");
    // Two answers in a row say "waiting", but the notice appears once. The exit code is 0 although
    // the run failed, since following reports on the log and not on the outcome.
    EXPECT_EQ(human.err, "Run " + std::string(kRun) +
                             " is waiting for input, an event, or a timer; still following.\n"
                             "Run " +
                             std::string(kRun) + " finished with status error.\n");
    // The first two log answers are still streaming and lead to no question about the run. Each of
    // the other four is followed by one, and the last of those ends the command.
    EXPECT_EQ(calls(kRunLogs), 6u);
    EXPECT_EQ(calls(kGetRun), 4u);
    // No request names an attempt. That is what lets the service move on to the newer one while
    // the command follows.
    for (const auto& request : svc.requests_to("POST", kRunLogs)) {
        EXPECT_EQ(nlohmann::json::parse(request.body), (nlohmann::json{{"workerId", kWorker}, {"runId", kRun}}));
    }

    script();
    auto plain = vlx_app({"runs", "logs", kRun, "-f", "--plain"});
    EXPECT_EQ(plain.exit_code, 0) << plain.describe();
    EXPECT_EQ(plain.out, "one\ntwo\nthreeagain\nlast\n");
    // Following records nothing.
    EXPECT_EQ(cache("workflow-attempt-run-ids"), nullptr);
}

TEST_F(AppsWorkflows, AttemptsInThreeModes) {
    // The second attempt has no `endedAt` member at all, and it is shown as "-" like a null one.
    // The times are not dates, which shows that they are printed as received.
    svc.on("POST", kAttempts,
           Reply::json(200, R"({"runId":")" + std::string(kRun) + R"(","attempts":[{"attemptRunId":")" + kAttempt1 +
                                R"(","attemptNumber":1,"status":"error","startedAt":"t0","endedAt":"t1"},)"
                                R"({"attemptRunId":")" +
                                kAttempt2 +
                                R"(","attemptNumber":2,"status":"running","startedAt":"t2"}],"nextCursor":"n2"})"));
    auto human = vlx_app(Run{{"runs", "attempts", kRun}, true});
    EXPECT_EQ(human.exit_code, 0) << human.describe();
    EXPECT_EQ(from_terminal(human.out), "ATTEMPT  ATTEMPT RUN ID                        STATUS   STARTED AT  ENDED AT\n"
                                        "1        " +
                                            std::string(kAttempt1) +
                                            "  error    t0  t1\n"
                                            "2        " +
                                            kAttempt2 + "  running  t2  -\n");
    EXPECT_EQ(human.err, "\nMore attempts are available. Use --cursor n2 to continue.\n");
    EXPECT_EQ(svc.requests_to("POST", kAttempts)[0].body,
              R"({"workerId":")" + std::string(kWorker) + R"(","runId":")" + kRun + R"(","pageSize":100})");
    // The newer attempt comes first in the cache, although the listing begins with the older one.
    EXPECT_EQ(cache("workflow-attempt-run-ids"), nlohmann::json::array({kAttempt2, kAttempt1}));

    auto plain = vlx_app({"runs", "attempts", kRun, "--page-size", "1", "--cursor", "c"});
    EXPECT_EQ(plain.out, "1\t" + std::string(kAttempt1) + "\terror\tt0\tt1\n2\t" + kAttempt2 + "\trunning\tt2\t-\n");
    // Unlike `runs list`, this listing gives no notice about further pages in its plain form.
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(body(kAttempts, 1)["cursor"], "c");
    auto json = vlx_app({"runs", "attempts", kRun, "--json"});
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(nlohmann::json::parse(json.out)["attempts"][1]["endedAt"], nullptr);

    // An empty page is still a success; the sentence goes to standard error and standard output
    // stays empty.
    svc.on("POST", kAttempts, Reply::json(200, R"({"runId":")" + std::string(kRun) + R"(","attempts":[]})"));
    auto empty = vlx_app(Run{{"runs", "attempts", kRun}, true});
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err, "No attempts found for this run.\n");
}

TEST_F(AppsWorkflows, Cancel) {
    // No terminal and no `--yes`, so the question cannot be asked. The command refuses instead of
    // taking silence for consent.
    auto refused = vlx_app({"runs", "cancel", kRun});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "error: Cancelling workflow run " + std::string(kRun) +
                               " requires confirmation.\n  hint: Use --yes to cancel without confirmation in a "
                               "non-interactive environment.\n");
    EXPECT_EQ(calls(kCancel), 0u);

    // With input and standard error on a terminal the question appears, and "n" answers it.
    // Declining is a normal end with exit code 0, and nothing is sent.
    auto declined = vlx_app(Run{{"runs", "cancel", kRun},
                                true,
                                std::nullopt,
                                {},
                                true,
                                {type_when("Cancel workflow run " + std::string(kRun) + "?", "n\r")}});
    EXPECT_EQ(declined.exit_code, 0) << declined.describe();
    EXPECT_EQ(calls(kCancel), 0u);

    // Registered after the two runs that must not reach it. From here on `--yes` skips the
    // question.
    svc.on("POST", kCancel, Reply::json(200, R"({"run":)" + run_json("cancelled") + R"(,"alreadyFinished":false})"));
    auto plain = vlx_app({"runs", "cancel", kRun, "--yes", "--plain"});
    EXPECT_EQ(plain.out, std::string(kRun) + "\tcancelled\n") << plain.describe();
    EXPECT_EQ(body(kCancel), (nlohmann::json{{"workerId", kWorker}, {"runId", kRun}}));
    auto human = vlx_app(Run{{"runs", "cancel", kRun, "--yes"}, true});
    // The confirmation for people goes to standard error; the plain mode above prints the run ID
    // and status on standard output.
    EXPECT_EQ(human.out, "");
    EXPECT_NE(human.err.find("Cancelled workflow run " + std::string(kRun)), std::string::npos) << human.err;

    // The service accepts the request but the run had already ended. The command must not claim a
    // cancellation, so it warns and names the status the run really has.
    svc.on("POST", kCancel, Reply::json(200, R"({"run":)" + run_json("success") + R"(,"alreadyFinished":true})"));
    auto finished = vlx_app(Run{{"runs", "cancel", kRun, "--yes"}, true});
    EXPECT_NE(finished.err.find("warning:"), std::string::npos) << finished.err;
    EXPECT_NE(finished.err.find("Workflow run " + std::string(kRun) + " already finished with status success"),
              std::string::npos);
    auto json = vlx_app({"runs", "cancel", kRun, "--yes", "--json"});
    EXPECT_EQ(nlohmann::json::parse(json.out)["alreadyFinished"], true);
}

}  // namespace
}  // namespace vlx::test
