// The apps commands against answers of the internal RPC API in every JSON shape, and with a closed
// standard output. The RPC records read an answer strictly: a body that is not the record's
// object (null, a string, a number, an array that is no array form), a list element that is not
// its record and a repeated field are refused with the operation's parse error, nothing sent after
// it; only a member that holds any JSON value (a run's pending input request, a started run's
// result) is read as any value is, in which the last of repeated keys wins. Each command that
// writes standard output fails with its own write error when that output is closed, and reading
// an answer stays within the memory bound whatever its shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/answer_memory_rows.h"
#include "e2e/answer_types.h"
#include "e2e/command_tables.h"
#include "e2e/shaped_runs.h"
#include "json/json.h"
#include "records/build_stream.h"
#include "records/capabilities.h"
#include "records/exec_stream.h"
#include "support/fake_service.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace vlx::test {
namespace {

constexpr const char* kWorkspace = "11111111-1111-4111-8111-111111111111";
constexpr const char* kWorker = "55555555-5555-4555-8555-555555555555";
constexpr const char* kApp = "66666666-6666-4666-8666-666666666666";
constexpr const char* kRun = "77777777-7777-4777-8777-777777777777";
constexpr const char* kAttempt = "88888888-8888-4888-8888-888888888888";

const std::string kCapabilities = "/api/v3/workersListCapabilities";
const std::string kUpdateDisabled = "/api/v3/workersUpdateCapabilityDisabled";
const std::string kRunCapability = "/api/v3/workersRunCapability";
const std::string kGetRun = "/api/v3/workersGetWorkflowRun";
const std::string kListRuns = "/api/v3/workersListWorkflowRuns";
const std::string kRunLogs = "/api/v3/workersGetWorkflowRunLogs";
const std::string kAttempts = "/api/v3/workersListWorkflowRunAttempts";
const std::string kCancel = "/api/v3/workersCancelWorkflowRun";
const std::string kListSecrets = "/api/v3/workersListSecrets";
const std::string kPullEnv = "/api/v3/workersPullEnv";
const std::string kUpsert = "/api/v3/workersUpsertSecrets";
const std::string kCreateApp = "/api/v3/appsCreateApp";
const std::string kCreateBuild = "/api/v3/appsCreateBuild";
const std::string kCompleteBuild = "/api/v3/appsCompleteBuild";
const std::string kInstall = "/api/v3/appsInstallAppResources";

std::string post(const std::string& path) { return "POST " + path; }

// A run as the service sends it; `extra` adds members at its end.
std::string run(const std::string& extra = "") {
    return std::string(R"({"runId":")") + kRun + R"(","latestAttemptRunId":")" + kAttempt +
           R"(","workflowKey":"nightly","status":"success","startedAt":"2026-01-01T00:00:00Z","endedAt":null,)"
           R"("attemptNumber":1)" +
           extra + "}";
}

const std::string kWorkflow =
    R"({"_tag":"workflow","key":"nightly","workflowData":{"name":"Nightly","description":"","triggerTypes":["manual"]}})";
const std::string kListedCapabilities = R"({"capabilities":[)" + kWorkflow + "]}";
const std::string kUpdated = R"({"capability":{"_tag":"workflow","key":"nightly","disabled":true}})";
const std::string kStarted = std::string(R"({"result":{"status":"started","runId":")") + kRun + "\"}}";
const std::string kBuild = R"({"version":7,"sourceUpload":{"url":"{base}/upload","fields":{"key":"k"}}})";
const std::string kBuilt = R"({"_tag":"result","result":{"version":7,"currentBuildVersion":6}})";
const std::string kLogs = std::string(R"({"runId":")") + kRun + R"(","attemptRunId":")" + kAttempt +
                          R"(","attemptNumber":1,"logs":"done\n","logObjectStatus":"complete"})";

// A command whose shaped route is the internal API operation at `path`, answered `good` when the
// run is to get to its end; `before` answers the operations it sends first, `after` those it sends
// next. Run in the working directory unless `dir` names another.
ShapedCommand operation(std::vector<std::string> args, const std::string& path, std::string good,
                        std::vector<Route> before = {}, std::vector<Route> after = {}, std::string dir = "") {
    ShapedCommand command{std::move(args), std::move(dir), {}, post(path), {}};
    for (const Route& route : before) command.requests.push_back(route.method + " " + route.path);
    command.requests.push_back(post(path));
    for (const Route& route : after) command.requests.push_back(route.method + " " + route.path);
    command.answers = std::move(before);
    command.answers.insert(command.answers.end(), after.begin(), after.end());
    command.good = std::move(good);
    return command;
}

std::map<std::string, ShapedCommand> listed_commands() {
    const std::string run_id(kRun);
    const std::string got = R"({"run":)" + run() + "}";
    const Route build{"POST", kCreateBuild, kBuild}, upload{"POST", "/upload", "", 204, Reply::empty(204)},
        built{"POST", kCompleteBuild, kBuilt}, started{"POST", kRunCapability, kStarted}, polled{"POST", kGetRun, got};
    const std::string secrets = R"({"secrets":[{"key":"A","createdAt":"2026-01-01"}]})";
    const std::string attempts = std::string(R"({"runId":")") + kRun + R"(","attempts":[{"attemptRunId":")" + kAttempt +
                                 R"(","attemptNumber":1,"status":"success","startedAt":"s","endedAt":null}]})";
    const std::string cancelled = R"({"run":)" + run() + R"(,"alreadyFinished":false})";
    using Args = std::vector<std::string>;
    const Args workflows = {"apps", "workflows"}, runs = {"apps", "workflows", "runs"};
    auto with = [](Args head, const Args& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    return {
        {"deploy: create",
         operation({"apps", "deploy", "--no-git", "--name", "Demo", "--plain"}, kCreateApp,
                   std::string(R"({"app":{"id":")") + kApp + "\"}}", {}, {build, upload, built}, "new-app")},
        {"deploy: build",
         operation({"apps", "deploy", "--no-git", "--plain"}, kCreateBuild, kBuild, {}, {upload, built}, "app")},
        {"deploy: stream",
         operation({"apps", "deploy", "--no-git", "--plain"}, kCompleteBuild, kBuilt, {build, upload}, {}, "app")},
        {"deploy --json",
         operation({"apps", "deploy", "--no-git", "--json"}, kCompleteBuild, kBuilt, {build, upload}, {}, "app")},
        {"env list", operation({"apps", "env", "list"}, kListSecrets, secrets)},
        {"env list --json", operation({"apps", "env", "list", "--json"}, kListSecrets, secrets)},
        {"env pull",
         operation({"apps", "env", "pull", "--no-file", "--yes"}, kPullEnv, R"({"env":[{"key":"A","value":"1"}]})")},
        {"env push", operation({"apps", "env", "push", "--yes"}, kPullEnv, R"({"env":[{"key":"A","value":"0"}]})", {},
                               {{"POST", kUpsert, "{}"}})},
        {"setup --plain", operation({"apps", "setup", "--plain"}, kInstall, "{}")},
        {"setup --json", operation({"apps", "setup", "--json"}, kInstall, "{}")},
        {"workflows list", operation(with(workflows, {"list"}), kCapabilities, kListedCapabilities)},
        {"workflows list --json", operation(with(workflows, {"list", "--json"}), kCapabilities, kListedCapabilities)},
        {"workflows get", operation(with(workflows, {"get", "nightly"}), kCapabilities, kListedCapabilities)},
        {"workflows get --json",
         operation(with(workflows, {"get", "nightly", "--json"}), kCapabilities, kListedCapabilities)},
        {"workflows pause", operation(with(workflows, {"pause", "nightly"}), kUpdateDisabled, kUpdated)},
        {"workflows pause --json",
         operation(with(workflows, {"pause", "nightly", "--json"}), kUpdateDisabled, kUpdated)},
        {"workflows resume", operation(with(workflows, {"resume", "nightly"}), kUpdateDisabled, kUpdated)},
        {"workflows resume --json",
         operation(with(workflows, {"resume", "nightly", "--json"}), kUpdateDisabled, kUpdated)},
        {"workflows trigger", operation(with(workflows, {"trigger", "nightly", "-d", "{}"}), kRunCapability, kStarted)},
        {"workflows trigger --json",
         operation(with(workflows, {"trigger", "nightly", "-d", "{}", "--json"}), kRunCapability, kStarted)},
        {"workflows trigger --verbose",
         operation(with({"--verbose"}, with(workflows, {"trigger", "nightly", "-d", "{}"})), kRunCapability, kStarted)},
        {"workflows trigger --wait",
         operation(with(workflows, {"trigger", "nightly", "-d", "{}", "--wait"}), kGetRun, got, {started})},
        {"workflows trigger --wait --json",
         operation(with(workflows, {"trigger", "nightly", "-d", "{}", "--wait", "--json"}), kGetRun, got, {started})},
        {"runs list", operation(with(runs, {"list"}), kListRuns, R"({"runs":[)" + run() + "]}")},
        {"runs list --json", operation(with(runs, {"list", "--json"}), kListRuns, R"({"runs":[)" + run() + "]}")},
        {"runs get", operation(with(runs, {"get", run_id}), kGetRun, got)},
        {"runs get --plain", operation(with(runs, {"get", run_id, "--plain"}), kGetRun, got)},
        {"runs get --json", operation(with(runs, {"get", run_id, "--json"}), kGetRun, got)},
        {"runs logs", operation(with(runs, {"logs", run_id}), kRunLogs, kLogs)},
        {"runs logs --json", operation(with(runs, {"logs", run_id, "--json"}), kRunLogs, kLogs)},
        {"runs logs --follow", operation(with(runs, {"logs", run_id, "--follow"}), kRunLogs, kLogs, {}, {polled})},
        {"runs logs --follow: run",
         operation(with(runs, {"logs", run_id, "--follow"}), kGetRun, got, {{"POST", kRunLogs, kLogs}})},
        {"runs attempts", operation(with(runs, {"attempts", run_id}), kAttempts, attempts)},
        {"runs attempts --json", operation(with(runs, {"attempts", run_id, "--json"}), kAttempts, attempts)},
        {"runs cancel", operation(with(runs, {"cancel", run_id, "--yes", "--plain"}), kCancel, cancelled)},
        {"runs cancel --json", operation(with(runs, {"cancel", run_id, "--yes", "--json"}), kCancel, cancelled)},
    };
}

// The records of the shaped routes that commands read into records of their own: the workflows
// in the capabilities as sent, a started run, a line of the build stream.
const std::map<std::string, ShapedCommand>& commands() {
    static const std::map<std::string, ShapedCommand> all = [] {
        std::map<std::string, AnswerType> own;
        for (const char* key : {"workflows list", "workflows list --json", "workflows get", "workflows get --json"})
            own[key] = &json::ops<SentCapabilityList>;
        for (const char* key : {"workflows trigger", "workflows trigger --json", "workflows trigger --verbose"})
            own[key] = &json::ops<RunCapabilityResult>;
        for (const char* key : {"deploy: stream", "deploy --json"})
            own[key] = &json::ops<BuildStreamLine<AppBuildResult>>;
        return with_answer_types(listed_commands(), own);
    }();
    return all;
}

struct ShapeRow {
    std::string command;  // a key of commands()
    std::string answer;   // the body of its shaped route
    int exit_code;
    std::string out;
    std::string err;
    std::size_t sent;  // how many of the command's requests it sends
};

const std::string kDeploying = std::string("Deploying to workspace: ") + kWorkspace + "\n";
const std::string kNoApp = kDeploying + "error: Failed to parse create app response\n";
const std::string kNoBuild = kDeploying + "error: Failed to parse create app build response\n";
const std::string kBuildFailed =
    kDeploying + "error: App build failed.\n  hint: Fix the errors above, then run `vlx apps deploy` again.\n";
const std::string kInstallUrl = std::string("{base}/apps/") + kApp + "/install?spaceId=" + kWorkspace + "\n";
const std::string kNoSecrets = "error: Failed to parse list environment variables response\n";
const std::string kNoEnv = "error: Failed to parse pull env response\n";
const std::string kNoCapabilities = "error: Failed to parse list capabilities response\n";
const std::string kNoUpdate = "error: Failed to parse update capability response\n";
const std::string kNoStart = "error: Failed to parse execute capability response\n";
const std::string kNoTrigger = "error: Failed to parse trigger workflow response\n";
const std::string kNoRun = "error: Failed to parse workflow run response\n";
const std::string kNoPolledRun = kNoRun + "  hint: Run " + kRun +
                                 " was started; check it with `vlx apps workflows runs get " + kRun + " --worker-id " +
                                 kWorker + " --env prod`.\n";
const std::string kNoRuns = "error: Failed to parse list workflow runs response\n";
const std::string kNoLogs = "error: Failed to parse workflow run logs response\n";
const std::string kNoAttempts = "error: Failed to parse workflow run attempts response\n";
const std::string kNoCancel = "error: Failed to parse cancelled workflow run response\n";
// The plain line of `runs get` up to the pending input request's four fields.
const std::string kRunLine = std::string(kRun) + "\tnightly\tsuccess\t2026-01-01T00:00:00Z\t-\t1\t" + kAttempt + "\t";

std::vector<ShapeRow> rows() {
    const std::string run_id(kRun), attempt(kAttempt);
    const std::string one_attempt =
        R"({"attemptRunId":")" + attempt + R"(","attemptNumber":1,"status":"success","startedAt":"s","endedAt":null)";
    auto got = [](const std::string& extra) { return R"({"run":)" + run(extra) + "}"; };
    auto attempts = [&](const std::string& list) { return R"({"runId":")" + run_id + R"(","attempts":)" + list; };
    // Answers that are no record at all (null, a string, a number, an array of no fields) fail
    // the read; a line of the build stream that is none is passed over.
    struct Refused {
        std::string command;
        std::string err;
        std::size_t sent;
        std::string out = "";  // printed before the failure
    };
    const std::vector<Refused> refused = {
        {"deploy: create", kNoApp, 1},
        {"deploy: build", kNoBuild, 1},
        {"deploy: stream", kBuildFailed, 3},
        {"env list", kNoSecrets, 1},
        {"env pull", kNoEnv, 1},
        {"env push", kNoEnv, 1},
        {"workflows list", kNoCapabilities, 1},
        {"workflows get", kNoCapabilities, 1},
        {"workflows pause", kNoUpdate, 1},
        {"workflows resume", kNoUpdate, 1},
        {"workflows trigger", kNoStart, 1},
        // The started run's output comes before the error of its poll.
        {"workflows trigger --wait", kNoPolledRun, 2, run_id + "\t-\n"},
        {"runs list", kNoRuns, 1},
        {"runs get", kNoRun, 1},
        {"runs logs", kNoLogs, 1},
        // What a followed log printed stays printed when the run's answer breaks.
        {"runs logs --follow: run", kNoRun, 2, "done\n"},
        {"runs attempts", kNoAttempts, 1},
        {"runs cancel", kNoCancel, 1},
    };
    std::vector<ShapeRow> table = {
        // The array form of a record is its fields in order.
        {"deploy: create", std::string(R"([{"id":")") + kApp + "\"}]", 0, kInstallUrl, kDeploying, 4},
        {"deploy: create", R"({"app":[1]})", 5, "", kNoApp, 1},
        {"deploy: create", R"({"app":{"id":"a"},"app":{"id":"b"}})", 5, "", kNoApp, 1},
        {"deploy: create", R"({"app":{"id":"a","id":"b"}})", 5, "", kNoApp, 1},
        {"deploy: build", R"([7,["{base}/upload",{}]])", 0, kInstallUrl, kDeploying, 3},
        {"deploy: build", R"({"version":7,"version":8,"sourceUpload":{"url":"{base}/upload","fields":{}}})", 5, "",
         kNoBuild, 1},
        {"deploy: build", R"({"version":7,"sourceUpload":{"url":"x","url":"{base}/upload","fields":{}}})", 5, "",
         kNoBuild, 1},
        // A stream line's array form is its tag and its variant's fields; one with a repeated key
        // is no stream line and is passed over.
        {"deploy: stream", R"(["result",{"version":7,"currentBuildVersion":6}])", 0, kInstallUrl, kDeploying, 3},
        {"deploy: stream", R"({"_tag":"log","_tag":"result","result":{"version":7,"currentBuildVersion":6}})", 5, "",
         kBuildFailed, 3},
        {"deploy: stream", R"({"_tag":"result","result":{"version":7,"version":7,"currentBuildVersion":6}})", 5, "",
         kBuildFailed, 3},
        {"env list", R"([[["A","c"]]])", 0, "A\tc\n", "", 1},
        {"env list", R"({"secrets":[null]})", 5, "", kNoSecrets, 1},
        {"env list", R"({"secrets":[],"secrets":[]})", 5, "", kNoSecrets, 1},
        {"env list", R"({"secrets":[{"key":"A","key":"B","createdAt":"c"}]})", 5, "", kNoSecrets, 1},
        {"env pull", R"([[["A","1"]]])", 0, "A=1\n", "", 1},
        {"env pull", R"({"env":[null]})", 5, "", kNoEnv, 1},
        {"env pull", R"({"env":[],"env":[]})", 5, "", kNoEnv, 1},
        {"env pull", R"({"env":[{"key":"A","key":"B","value":"1"}]})", 5, "", kNoEnv, 1},
        {"env push", R"({"env":[5]})", 5, "", kNoEnv, 1},
        {"env push", R"({"env":[],"env":[]})", 5, "", kNoEnv, 1},
        // A capability without workflow data is no workflow.
        {"workflows list", R"([[["workflow","k"]]])", 0, "", "", 1},
        {"workflows list", R"({"capabilities":[null]})", 5, "", kNoCapabilities, 1},
        {"workflows list", R"({"capabilities":[],"capabilities":[]})", 5, "", kNoCapabilities, 1},
        {"workflows list", R"({"capabilities":[{"_tag":"workflow","key":"a","key":"b"}]})", 5, "", kNoCapabilities, 1},
        {"workflows list",
         R"({"capabilities":[{"_tag":"workflow","key":"a","workflowData":{"name":"A","name":"B","description":"","triggerTypes":[]}}]})",
         5, "", kNoCapabilities, 1},
        {"workflows get", R"({"capabilities":["x"]})", 5, "", kNoCapabilities, 1},
        // The manual input schema is any JSON value: of its repeated keys the last counts.
        {"workflows get --json",
         R"({"capabilities":[{"_tag":"workflow","key":"nightly","workflowData":{"name":"N","description":"","triggerTypes":[],)"
         R"("manualInputSchema":{"properties":{"a":{"type":"string"},"a":{"type":"number"}}}}}]})",
         0,
         "{\n  \"key\": \"nightly\",\n  \"name\": \"N\",\n  \"description\": \"\",\n  \"triggerTypes\": [],\n"
         "  \"manualInputSchema\": {\n    \"properties\": {\n      \"a\": {\n        \"type\": \"number\"\n      }\n"
         "    }\n  }\n}\n",
         "", 1},
        {"workflows pause", R"({"capability":{},"capability":{}})", 5, "", kNoUpdate, 1},
        {"workflows pause", R"({"capability":{"_tag":"w","key":"k","key":"k","disabled":true}})", 5, "", kNoUpdate, 1},
        {"workflows resume", R"({"capability":[]})", 5, "", kNoUpdate, 1},
        {"workflows resume", R"({"capability":["workflow","nightly",false]})", 0, "nightly\n", "", 1},
        {"workflows trigger", R"({"result":{},"result":{}})", 5, "", kNoStart, 1},
        // The result is any JSON value, read as the started run afterwards.
        {"workflows trigger", R"({"result":null})", 1, "", kNoTrigger, 1},
        {"workflows trigger", R"({"result":"x"})", 1, "", kNoTrigger, 1},
        {"workflows trigger", R"({"result":["started","r-1"]})", 0, "r-1\n", "", 1},
        // Read as its parsed value: an array form too long is refused with its length, no position.
        {"workflows trigger --verbose", R"({"result":["started","r-1","x"]})", 1, "",
         kNoTrigger + "  caused by: invalid length 3, expected fewer elements in array\n", 1},
        {"workflows trigger", R"({"result":{"status":"started","runId":"r\u0001"}})", 1, "", kNoTrigger, 1},
        {"workflows trigger", R"({"result":{"status":"a","status":"b","runId":"r\u0001","runId":")" + run_id + "\"}}",
         0, run_id + "\n", "", 1},
        {"workflows trigger --wait", R"({"run":{},"run":{}})", 5, run_id + "\t-\n", kNoPolledRun, 2},
        {"workflows trigger --wait", got(R"(,"status":"x")"), 5, run_id + "\t-\n", kNoPolledRun, 2},
        {"runs list", "[[]]", 0, "", "", 1},
        {"runs list", R"({"runs":[null]})", 5, "", kNoRuns, 1},
        {"runs list", R"({"runs":[],"runs":[]})", 5, "", kNoRuns, 1},
        {"runs list", R"({"runs":[],"nextCursor":"a","nextCursor":"b"})", 5, "", kNoRuns, 1},
        {"runs list", R"({"runs":[)" + run(R"(,"runId":"x")") + "]}", 5, "", kNoRuns, 1},
        {"runs get", R"({"run":null})", 5, "", kNoRun, 1},
        {"runs get", R"({"run":[]})", 5, "", kNoRun, 1},
        {"runs get", R"({"run":)" + run() + R"(,"run":)" + run() + "}", 5, "", kNoRun, 1},
        {"runs get", got(R"(,"endedAt":"x")"), 5, "", kNoRun, 1},
        // The pending input request is any JSON value: each member counts only as text, the last
        // of repeated keys wins, and a request that is no object has no members.
        {"runs get",
         got(R"(,"workflowInputRequest":{"name":5,"name":"Approve","stepKey":"s","stepKey":null,"expiresAt":["t"]})"),
         0, kRunLine + "Approve\t-\t-\t-\n", "", 1},
        {"runs get", got(R"(,"workflowInputRequest":"x")"), 0, kRunLine + "-\t-\t-\t-\n", "", 1},
        {"runs get", got(R"(,"workflowInputRequest":[{"name":"A"}])"), 0, kRunLine + "-\t-\t-\t-\n", "", 1},
        {"runs get --plain",
         got(R"(,"workflowInputRequest":{"requestPageId":"a-b","requestPageId":7,"databaseBlockId":"c-d","expiresAt":"t"})"),
         0, kRunLine + "-\t-\t{base}/cd\tt\n", "", 1},
        {"runs logs", R"([")" + run_id + R"(",")" + attempt + R"(",1,"done\n","complete"])", 0, "done\n", "", 1},
        {"runs logs", R"({"runId":"r","runId":"r"})", 5, "", kNoLogs, 1},
        {"runs logs --follow: run", got(R"(,"status":"running")"), 5, "done\n", kNoRun, 2},
        {"runs attempts", attempts("[null]}"), 5, "", kNoAttempts, 1},
        {"runs attempts", attempts("[],\"attempts\":[]}"), 5, "", kNoAttempts, 1},
        {"runs attempts", attempts("[" + one_attempt + R"(,"status":"x"}]})"), 5, "", kNoAttempts, 1},
        {"runs cancel", "[" + run() + ",true]", 0, run_id + "\tsuccess\n", "", 1},
        {"runs cancel", R"({"run":null,"alreadyFinished":false})", 5, "", kNoCancel, 1},
        {"runs cancel", R"({"run":)" + run() + R"(,"alreadyFinished":true,"alreadyFinished":false})", 5, "", kNoCancel,
         1},
    };
    for (const Refused& r : refused) {
        for (const char* answer : {"null", R"("x")", "5", "[]"})
            table.push_back({r.command, answer, 5, r.out, r.err, r.sent});
    }
    return table;
}

// One home per row: an app project whose file names the worker (as older deploys wrote it), the
// same with an app of this version (deploy), a directory without one (a first deploy) and the
// variables env push sends.
void prepare(const TempHome& home) {
    const std::string config = std::string(R"({"version":"1","environment":"prod","workspaceId":")") + kWorkspace;
    home.write("work/app.json", config + R"(","workerId":")" + kWorker + "\"}");
    home.write("work/.env", "A=1\n");
    home.write("app/app.json", config + R"(","appId":")" + kApp + "\"}");
    for (const char* dir : {"app", "new-app"}) {
        home.write(std::string(dir) + "/package.json", R"({"name":"p"})");
        home.write(std::string(dir) + "/APP.md", "# App\n");
    }
}

void add_env(ShapedRuns& runs, std::size_t i) {
    RunOptions& o = runs.options(i);
    o.env["VLX_TEST_WORKFLOW_POLL_MS"] = "1";
    o.env["NO_HYPERLINK"] = "1";
}

// The first `count` requests of a command of commands().
std::vector<std::string> first_requests(const std::string& command, std::size_t count) {
    const std::vector<std::string>& requests = commands().at(command).requests;
    return {requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(std::min(count, requests.size()))};
}

TEST(AnswerShapesApps, EveryShapeIsReadAsTheRecordReadsIt) {
    ShapedRuns runs(prepare);
    const std::vector<ShapeRow> table = rows();
    for (const ShapeRow& row : table) add_env(runs, runs.add(commands().at(row.command), row.answer));
    const std::vector<RunResult> results = runs.run_all();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ShapeRow& row = table[i];
        const RunResult& r = results[i];
        SCOPED_TRACE(row.command + " answered " + row.answer);
        EXPECT_EQ(r.exit_code, row.exit_code) << r.describe();
        EXPECT_EQ(r.out, runs.with_base(i, row.out));
        EXPECT_EQ(without_trace(runs.with_home(i, r.err)), row.err);
        EXPECT_EQ(runs.sent(i), first_requests(row.command, row.sent));
    }
}

const TableRows kShapeRows(CommandTable::AnswerShapes, [] { return lines_of(rows(), commands()); });

struct ClosedRow {
    std::string command;  // a key of commands(), its answers good
    std::string err;
    std::size_t sent = SIZE_MAX;  // how many of the command's requests it sends: all unless given
};

const std::string kWriteFailed = "error: Failed to write output\n";
const std::string kJsonWriteFailed = "error: Failed to write JSON output\n";

std::vector<ClosedRow> closed_rows() {
    return {
        {"deploy: stream", kDeploying + kWriteFailed},
        {"deploy --json", kDeploying + kJsonWriteFailed},
        {"env list", kWriteFailed},
        {"env list --json", kJsonWriteFailed},
        {"env pull", kWriteFailed},
        {"setup --plain", kWriteFailed},
        {"setup --json", kJsonWriteFailed},
        {"workflows list", kWriteFailed},
        {"workflows list --json", kJsonWriteFailed},
        {"workflows get", kWriteFailed},
        {"workflows get --json", kJsonWriteFailed},
        {"workflows pause", kWriteFailed},
        {"workflows pause --json", kJsonWriteFailed},
        {"workflows resume", kWriteFailed},
        {"workflows resume --json", kJsonWriteFailed},
        {"workflows trigger", kWriteFailed},
        {"workflows trigger --json", kJsonWriteFailed},
        {"workflows trigger --wait", kWriteFailed},
        {"workflows trigger --wait --json", kJsonWriteFailed},
        {"runs list", kWriteFailed},
        {"runs list --json", kJsonWriteFailed},
        {"runs get", kWriteFailed},
        {"runs get --json", kJsonWriteFailed},
        {"runs logs", kWriteFailed},
        {"runs logs --json", kJsonWriteFailed},
        // A failed write ends the following before the run is asked for.
        {"runs logs --follow", kWriteFailed, 1},
        {"runs attempts", kWriteFailed},
        {"runs attempts --json", kJsonWriteFailed},
        {"runs cancel", kWriteFailed},
        {"runs cancel --json", kJsonWriteFailed},
    };
}

TEST(ClosedOutputApps, AClosedStandardOutputFailsWithTheWriteError) {
    ShapedRuns runs(prepare);
    const std::vector<ClosedRow> table = closed_rows();
    for (const ClosedRow& row : table) {
        const ShapedCommand& command = commands().at(row.command);
        const std::size_t i = runs.add(command, command.good);
        add_env(runs, i);
        runs.options(i) = with_closed(runs.options(i), 1);
    }
    const std::vector<RunResult> results = runs.run_all();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ClosedRow& row = table[i];
        const RunResult& r = results[i];
        SCOPED_TRACE(row.command);
        EXPECT_EQ(r.exit_code, 1) << r.describe();
        EXPECT_EQ(runs.with_home(i, r.err), row.err);
        EXPECT_EQ(runs.sent(i), first_requests(row.command, row.sent));
    }
}

const TableRows kClosedRows(CommandTable::ClosedOutput, [] { return lines_of(closed_rows(), commands()); });

// The memory rows: every command with the bulk in an unused member of its answer, the members the
// commands print or read holding the bulk, one long line of the build stream, and each list of its
// smallest records, for people on a terminal and as JSON.
std::string workflow_with(const std::string& member) {
    return R"({"capabilities":[{"_tag":"workflow","key":"nightly","workflowData":{"name":"N","description":"",)"
           R"("triggerTypes":[],)" +
           member + "}}]}";
}

std::vector<MemoryRow> memory_rows() {
    std::vector<MemoryRow> rows;
    auto add = [&rows](std::vector<MemoryRow> more) {
        for (MemoryRow& row : more) rows.push_back(std::move(row));
    };
    for (const char* command :
         {"deploy: create", "deploy: build", "deploy: stream", "env list", "env pull", "env push", "workflows list",
          "workflows get", "workflows pause", "workflows resume", "workflows trigger", "workflows trigger --wait",
          "runs list", "runs get", "runs logs", "runs logs --follow: run", "runs attempts", "runs cancel"})
        add(unused_member_rows(command, commands().at(command)));
    auto in_member = [&rows](const std::string& command, const std::string& what,
                             std::function<std::string(const std::string&)> body, std::vector<Shape> shapes,
                             std::vector<std::string> extra = {}) {
        for (Shape shape : shapes) {
            rows.push_back(bulk_row(command, what, shape, body));
            rows.back().extra = extra;
        }
    };
    const std::vector<Shape> deep = {Shape::Numbers, Shape::Deep};
    auto schema = [](const std::string& b) { return workflow_with(R"("manualInputSchema":)" + b); };
    in_member("workflows list --json", "manual input schema", schema, deep);
    in_member("workflows get", "manual input schema", schema, deep);
    in_member("workflows get --json", "manual input schema", schema, deep);
    // A schema whose fields are read for people: the bulk beside its properties, in one property.
    in_member(
        "workflows get", "manual input schema beside its properties",
        [](const std::string& b) {
            return workflow_with(R"("manualInputSchema":{"x":)" + b +
                                 R"(,"required":["a"],"properties":{"a":{"type":"string","y":)" + b + "}}}");
        },
        deep);
    in_member(
        "workflows list --json", "connections",
        [](const std::string& b) { return workflow_with(R"("connections":)" + b); }, deep);
    in_member(
        "workflows list", "capability config",
        [](const std::string& b) {
            return R"({"capabilities":[{"_tag":"workflow","key":"k","config":)" + b +
                   R"(,"workflowData":{"name":"N","description":"","triggerTypes":[]}}]})";
        },
        deep);
    in_member(
        "workflows trigger", "started run",
        [](const std::string& b) {
            return std::string(R"({"result":{"x":)") + b + R"(,"status":"started","runId":")" + kRun + "\"}}";
        },
        deep);
    auto request = [](const std::string& b) {
        return R"({"run":)" + run(R"(,"workflowInputRequest":{"x":)" + b + R"(,"name":"Approve"})") + "}";
    };
    in_member("runs get", "pending input request", request, deep);
    in_member("runs get --json", "pending input request", request, deep);
    in_member("workflows trigger --wait", "pending input request", request, deep);
    auto listed_request = [](const std::string& b) {
        return R"({"runs":[)" + run(R"(,"workflowInputRequest":)" + b) + "]}";
    };
    in_member("runs list", "pending input request", listed_request, deep);
    in_member("runs list --json", "pending input request", listed_request, deep);
    // One long line of the build stream: a log line the deploy prints, then its result; and the
    // bulk in an unused member of the result line's result.
    rows.push_back({"deploy: stream", "long log line (8 MiB)", [] {
                        return Reply::json(200, R"({"_tag":"log","event":{"stream":"stdout","data":")" +
                                                    std::string(8 * kMiB, 'd') + "\"}}\n" + kBuilt);
                    }});
    in_member(
        "deploy: stream", "build result",
        [](const std::string& b) {
            return R"({"_tag":"result","result":{"x":)" + b + R"(,"version":7,"currentBuildVersion":6}})";
        },
        deep);
    // The logs are one long text.
    rows.push_back({"runs logs", "long logs (8 MiB)", [] {
                        return Reply::json(200, std::string(R"({"runId":")") + kRun + R"(","attemptRunId":")" +
                                                    kAttempt + R"(","attemptNumber":1,"logs":")" +
                                                    std::string(8 * kMiB, 'l') + R"(","logObjectStatus":"complete"})");
                    }});
    // Long lists of the smallest records.
    struct Listed {
        std::string command;
        std::string element;
        std::string before;
        std::string after = "}";
        bool json = true;
        std::string what = "long list";  // the row's name, one of its own for each list of a command
    };
    const std::vector<Listed> lists = {
        {"workflows list",
         R"({"_tag":"workflow","key":"k","workflowData":{"name":"n","description":"","triggerTypes":[]}})",
         R"({"capabilities":)"},
        {"workflows get",
         R"({"_tag":"workflow","key":"nightly","workflowData":{"name":"n","description":"","triggerTypes":[]}})",
         R"({"capabilities":)", "}", false},
        // Capabilities of other kinds, which are no workflows: none is held past its text.
        {"workflows list", R"({"_tag":"tool","key":"k","state":null})", R"({"capabilities":)", "}", true,
         "long list of capabilities of other kinds"},
        {"runs list",
         R"({"runId":"r","latestAttemptRunId":"a","workflowKey":"k","status":"s","startedAt":"t","endedAt":null,)"
         R"("attemptNumber":1})",
         R"({"runs":)"},
        {"runs attempts", R"({"attemptRunId":"a","attemptNumber":1,"status":"s","startedAt":"t","endedAt":null})",
         std::string(R"({"runId":")") + kRun + R"(","attempts":)"},
        {"env list", R"({"key":"A","createdAt":"c"})", R"({"secrets":)"},
        {"env pull", R"({"key":"A","value":"1"})", R"({"env":)", "}", false},
    };
    for (const Listed& list : lists) {
        for (bool json : {false, true}) {
            if (json && !list.json) continue;
            MemoryRow row{list.command, list.what + (json ? " as JSON (8 MiB)" : " (8 MiB)"), [list] {
                              return Reply::json(200, list.before + repeated_list(list.element, 8 * kMiB) + list.after);
                          }};
            if (json) row.extra = {"--json"};
            else row.terminal = true;
            rows.push_back(std::move(row));
        }
    }
    // The workflow looked for after a long list of capabilities of other kinds.
    rows.push_back({"workflows get", "long list of other capabilities (8 MiB)",
                    [] {
                        std::string tools = repeated_list(R"({"_tag":"tool","key":"k","state":null})", 8 * kMiB);
                        tools.pop_back();
                        return Reply::json(200, R"({"capabilities":)" + tools +
                                                    R"(,{"_tag":"workflow","key":"nightly","workflowData":)"
                                                    R"({"name":"n","description":"","triggerTypes":[]}}]})");
                    },
                    true});
    return with_position_rows(std::move(rows), commands());
}

const TableRows kMemoryRows(CommandTable::AnswerMemory, [] { return memory_lines(commands(), memory_rows()); });

class AnswerMemoryApps : public testing::TestWithParam<std::string> {};

TEST_P(AnswerMemoryApps, ReadingAnAnswerStaysWithinItsBound) {
    std::vector<MemoryRow> rows;
    for (MemoryRow& row : memory_rows()) {
        if (row.command == GetParam()) rows.push_back(std::move(row));
    }
    expect_memory_within_bound(commands(), rows, prepare,
                               [](ShapedRuns& runs, const ShapedCommand& command, Reply answer) {
                                   const std::size_t i = runs.add(command, std::move(answer));
                                   add_env(runs, i);
                                   return i;
                               });
}

std::vector<std::string> memory_commands() {
    std::vector<std::string> out;
    for (const MemoryRow& row : memory_rows()) {
        if (std::find(out.begin(), out.end(), row.command) == out.end()) out.push_back(row.command);
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Commands, AnswerMemoryApps, testing::ValuesIn(memory_commands()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace
}  // namespace vlx::test
