// `vlx workers`: the dispatcher's checks (project environment, worker ID) and
// list, get, create, rename, delete, availability, capabilities list, runs
// list and runs logs against the fake service, in their three output modes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/signin_fixture.h"

namespace vlx::test {
namespace {

// The workspace SetUp signs in to. worker_json repeats this ID as a literal in spaceId, and the
// expected output of get and rename repeats that literal.
constexpr const char* kWorkspace = "ws-1";
constexpr const char* kWorkerId = "0b7e9a3c-1f2d-4c5b-8a9e-112233445566";
// Upper case on purpose of the checks below: request bodies are compared with this exact spelling,
// so a command that lowered the case of a typed ID would fail them.
constexpr const char* kOtherId = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";
// Has the form of a UUID because `runs logs` refuses other run IDs, such as `run-1`, with status
// 2.
constexpr const char* kRunId = "5d1c0e2f-3a4b-4c6d-9e8f-001122334455";

// Paths of the fake service. Replies are registered and requests looked up by method and path, and
// these operations all use POST, reads included.
constexpr const char* kListWorkers = "/api/v3/workersListWorkers";
constexpr const char* kGetWorker = "/api/v3/workersGetWorker";
constexpr const char* kCreateWorker = "/api/v3/workersCreateWorker";
constexpr const char* kRenameWorker = "/api/v3/workersRenameWorker";
constexpr const char* kDeleteWorker = "/api/v3/workersDeleteWorker";
constexpr const char* kAvailability = "/api/v3/workersGetAvailability";
constexpr const char* kCapabilities = "/api/v3/workersListCapabilities";
constexpr const char* kListRuns = "/api/v3/workersListRunsForWorker";
constexpr const char* kRunLogs = "/api/v3/workersGetRunLogs";

// Builds a worker object by plain concatenation, with no escaping: `name` must already be valid
// inside a JSON string, and a non-empty `extra` must begin with a comma. Without `extra` the
// object has no updatedByName, which the plain and human outputs show as `-`.
std::string worker_json(const std::string& id, const std::string& name, const std::string& extra = "") {
    return R"({"workerId":")" + id + R"(","name":")" + name +
           R"(","spaceId":"ws-1","createdAt":"2026-01-02T03:04:05Z","updatedAt":"2026-02-03T04:05:06Z")" + extra + "}";
}

// Adds a project directory to the signed-in fixture, and three ways to run vlx there that differ
// in which standard streams are terminals. That choice decides the default output mode and whether
// the command may ask questions. GoogleTest builds a new fixture object for each test, so replies
// and files set in one test are not meant to serve another.
class WorkersBasics : public SignInE2E {
protected:
    // Tests begin signed in to ws-1 in the prod environment and with no workers.json. The
    // directory has to exist before the first run, since it is the working directory of the child
    // process.
    void SetUp() override {
        save_file_login("prod", kWorkspace, "Acme", kToken);
        std::filesystem::create_directories(project());
    }

    // The last component matters: `workers create` proposes it as the worker's name, and a test
    // expects `proj` in the request body.
    std::filesystem::path project() const { return home.root() / "proj"; }
    // The text is written without being parsed, so a test can also store invalid JSON. Tests call
    // this again midway to swap the project file between two runs.
    void write_project_file(const std::string& text, const std::string& name = "workers.json") const {
        write_file(project() / name, text);
    }

    // vlx in the project directory; `terminal` puts stdin, stdout and stderr on a terminal.
    RunResult run_in_project(std::vector<std::string> args, bool terminal = false,
                             std::vector<TerminalStep> script = {}, std::map<std::string, std::string> extra = {}) {
        RunOptions o;
        o.args = std::move(args);
        o.env = env();
        // Applied after env(), so a test's value replaces the fixture's value of the same name. An
        // empty string is still a set variable, which one availability check relies on.
        for (auto& [k, v] : extra) o.env[k] = v;
        o.cwd = project().string();
        o.pty_stdin = o.pty_stdout = o.pty_stderr = terminal;
        // Wide enough for the tables here. The widest expected row takes 38 + 11 + 22 + 22 + 10 =
        // 103 columns, so the terminal's width does not shape the result.
        o.cols = 200;
        o.script = std::move(script);
        auto r = run(o);
        record(r);
        return r;
    }
    // Leaves the three streams off a terminal. Commands then print tab-separated lines without
    // needing --plain, and one that would have to ask a question fails instead of waiting.
    RunResult in_project(std::vector<std::string> args) { return run_in_project(std::move(args)); }
    // Only standard output on a terminal: the human table, errors still on a pipe.
    RunResult with_terminal_stdout(std::vector<std::string> args, std::map<std::string, std::string> extra = {}) {
        // Standard error stays separate, so a test can tell a notice from table data. The terminal
        // turns each line feed into a carriage return and line feed, which is why human output is
        // expected with \r\n and piped output with \n.
        RunOptions o;
        o.args = std::move(args);
        o.env = env();
        for (auto& [k, v] : extra) o.env[k] = v;
        o.cwd = project().string();
        o.pty_stdout = true;
        o.cols = 200;
        auto r = run(o);
        record(r);
        return r;
    }
};

// ---------------------------------------------------------------------------
// Dispatcher

TEST_F(WorkersBasics, MissingWorkerIdNamesTheProjectFile) {
    // No workers.json exists yet and no ID is given, so neither source can supply one.
    auto r = in_project({"workers", "get"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_EQ(r.err, "error: No worker ID found. Provide a worker ID or run from a directory with workers.json.\n"
                     "  hint: Run `vlx workers deploy` first, or pass a worker ID explicitly.\n");

    // The message names just the last component of the configured path: `conf/staging.json` is
    // reported as `staging.json`.
    r = in_project({"--workers-config-file", "conf/staging.json", "workers", "runs", "list"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_TRUE(r.err.starts_with("error: No worker ID found. Provide a worker ID or run from a directory with "
                                  "staging.json.\n"))
        << r.err;
    // Covers both runs above: a missing ID is found locally, before the service is contacted.
    EXPECT_EQ(svc.request_count(), 0u);
}

TEST_F(WorkersBasics, ProjectFileOfAnotherEnvironmentStopsTheCommand) {
    // The file says dev while the runs below pass `--env prod`. The worker ID is valid, so the
    // environment is the one thing left to object to.
    write_project_file(R"({"version":"1","environment":"dev","workerId":")" + std::string(kWorkerId) + R"("})");
    const std::string refusal =
        "error: workers.json was created for the \"dev\" environment, but you are using \"prod\".\n"
        "  hint: Use `--env dev` to target this config's environment. To redeploy in the selected environment, "
        "delete the worker and workers.json, then run `vlx workers deploy`.\n";
    // The first entry spells out its type because the element type cannot be deduced from nested
    // braces alone. Both list, which needs no worker ID, and delete with --yes are in the set:
    // neither skipping the ID nor skipping the confirmation skips the environment check.
    for (std::vector<std::string> args : {std::vector<std::string>{"--env", "prod", "workers", "list"},
                                          {"--env", "prod", "workers", "get"},
                                          {"--env", "prod", "workers", "delete", "--yes"},
                                          {"--env", "prod", "workers", "availability"}}) {
        auto r = in_project(args);
        EXPECT_EQ(r.exit_code, 1) << r.describe();
        // Index 3 is the subcommand, after `--env`, `prod` and `workers`, so a failure names the
        // command that differed.
        EXPECT_EQ(r.err, refusal) << args[3];
    }
    // A set but empty VELLIX_WORKSPACE_ID does not lift the check for availability.
    auto empty = run_in_project({"--env", "prod", "workers", "availability"}, false, {}, {{"VELLIX_WORKSPACE_ID", ""}});
    EXPECT_EQ(empty.err, refusal);
    // Counts the four refused commands and the run with the empty variable together. It has to
    // come before the successful run below, which does send a request.
    EXPECT_EQ(svc.request_count(), 0u);

    // A workspace named by VELLIX_WORKSPACE_ID lets availability run.
    svc.on("POST", kAvailability,
           Reply::json(200, R"({"membershipType":"owner","workersAvailability":"enabled","canCreateWorker":true,)"
                            R"("customBlocksAvailability":"enabled"})"));
    // The project file still says dev here, so success comes from the variable alone.
    auto r = run_in_project({"--env", "prod", "workers", "availability", "--plain"}, false, {},
                            {{"VELLIX_WORKSPACE_ID", kWorkspace}});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    // Plain columns are workers availability, can create, custom blocks, membership. This differs
    // from the order of the keys in the reply, where membershipType comes first.
    EXPECT_EQ(r.out, "enabled\ttrue\tenabled\towner\n");

    // Commands that start a new project are not checked.
    r = in_project({"--env", "prod", "workers", "new", "--help"});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
}

TEST_F(WorkersBasics, WorkerIdFromTheProjectFile) {
    // Registered before the refusals although they must not reach it. A command that wrongly went
    // ahead would get a good answer and show up in the exit status and the request count.
    svc.on("POST", kGetWorker, Reply::json(200, R"({"worker":)" + worker_json(kWorkerId, "alpha") + "}"));

    // The environment matches, so the check passes and the worker ID itself is examined next:
    // `alpha` is not a UUID and gives status 1, not the 5 of a missing ID.
    write_project_file(R"({"version":"1","environment":"prod","workerId":"alpha"})");
    auto r = in_project({"workers", "get"});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.err,
              "error: Invalid worker ID in workers.json `alpha`. Expected a UUID.\n"
              "  hint: Run `vlx workers deploy` to recreate workers.json, or update/remove the invalid worker ID "
              "manually.\n");

    // An appId without a workerId gets its own refusal instead of the missing-ID error. The ID is
    // percent-encoded as a path segment, so `app/1` becomes `app%2F1` and cannot add a path level.
    write_project_file(R"({"version":"1","environment":"prod","appId":"app/1"})");
    r = in_project({"workers", "get"});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.err, "error: This command doesn't support apps deployed by this version of vlx yet.\n"
                     "  hint: Open " +
                         svc.base_url() +
                         "/apps/app%2F1/install to install the app. Setup asks for its "
                         "secrets.\n");
    // With a workspaceId in the file the link gains a spaceId query parameter. Query encoding
    // differs from path encoding: the space in `ws 9` becomes `+`.
    write_project_file(R"({"version":"1","environment":"prod","appId":"a1","workspaceId":"ws 9"})");
    r = in_project({"workers", "get"});
    EXPECT_NE(r.err.find("/apps/a1/install?spaceId=ws+9 to install"), std::string::npos) << r.err;
    // The three bad project files above were all refused without a request.
    EXPECT_EQ(svc.request_count(), 0u);

    // An explicit ID is used as typed; the project file's worker ID is not looked at.
    write_project_file(R"({"version":"1","environment":"prod","workerId":"alpha"})");
    // The file's invalid `alpha` would stop the command if it were consulted, so success shows
    // that the argument takes precedence.
    r = in_project({"workers", "get", kOtherId, "--plain"});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    auto requests = svc.requests_to("POST", kGetWorker);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, R"({"workerId":")" + std::string(kOtherId) + R"("})");
    // The token saved by SetUp travels as a bearer credential in the header and is not part of the
    // body compared above.
    EXPECT_EQ(requests[0].header("Authorization"), std::string("Bearer ") + kToken);

    write_project_file(R"({"version":"1","environment":"prod","workerId":")" + std::string(kWorkerId) + R"("})");
    r = in_project({"workers", "get", "--plain"});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    // The list now holds two requests, one for the explicit ID and this one, so the latest is
    // taken.
    EXPECT_EQ(svc.requests_to("POST", kGetWorker).back().body, R"({"workerId":")" + std::string(kWorkerId) + R"("})");

    // A project file that does not parse stops every checked command before any request.
    write_project_file("{not json");
    // Drops the two successful gets, so that the zero below speaks for the next run alone.
    svc.clear_requests();
    // An explicit ID gets past a bad worker ID in the file but not past a file that cannot be
    // parsed, because the environment check has to read it first.
    r = in_project({"workers", "get", kOtherId});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_TRUE(r.err.starts_with("error: Failed to parse " + (project() / "workers.json").string())) << r.err;
    EXPECT_EQ(svc.request_count(), 0u);
}

// ---------------------------------------------------------------------------
// list and get

TEST_F(WorkersBasics, ListInEveryMode) {
    svc.on("POST", kListWorkers,
           Reply::json(200, R"({"workers":[)" + worker_json(kWorkerId, "alpha", R"(,"updatedByName":"Ada")") + "," +
                                worker_json(kOtherId, "Größe\\u001b[2J", R"(,"updatedByName":"","appId":"app-1")") +
                                "]}"));
    auto plain = in_project({"workers", "list"});
    EXPECT_EQ(plain.exit_code, 0) << plain.describe();
    // Piped output keeps the escape byte as it is. The empty updatedByName prints as `-`, so the
    // line still has five fields.
    EXPECT_EQ(plain.out, std::string(kWorkerId) + "\talpha\t2026-01-02T03:04:05Z\t2026-02-03T04:05:06Z\tAda\n" +
                             kOtherId + "\tGröße\x1b[2J\t2026-01-02T03:04:05Z\t2026-02-03T04:05:06Z\t-\n");

    auto human = with_terminal_stdout({"workers", "ls"});
    EXPECT_EQ(human.exit_code, 0) << human.describe();
    // Padded by display columns; the escape in the name is made harmless.
    EXPECT_EQ(
        human.out,
        "ID                                    NAME       CREATED               UPDATED               UPDATED BY\r\n" +
            std::string(kWorkerId) + "  alpha      2026-01-02T03:04:05Z  2026-02-03T04:05:06Z  Ada\r\n" + kOtherId +
            "  Größe\xEF\xBF\xBD[2J  2026-01-02T03:04:05Z  2026-02-03T04:05:06Z  -\r\n");

    auto json = in_project({"workers", "list", "--json"});
    EXPECT_EQ(json.exit_code, 0) << json.describe();
    auto parsed = nlohmann::json::parse(json.out);
    ASSERT_EQ(parsed.size(), 2u);
    // JSON output keeps the empty string that the other modes replace with `-`, and also the appId
    // they leave out.
    EXPECT_EQ(parsed[1]["updatedByName"], "");
    EXPECT_EQ(parsed[1]["appId"], "app-1");
    // Compared as raw text because nlohmann::json sorts object keys when parsing, so the parsed
    // value could not show that workerId comes before name. The two-space indentation is checked
    // the same way.
    EXPECT_TRUE(json.out.starts_with("[\n  {\n    \"workerId\": \"" + std::string(kWorkerId) + "\",\n    \"name\""))
        << json.out;

    auto requests = svc.requests_to("POST", kListWorkers);
    // One request for each mode, with an empty object as body: the workspace is not named there.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].body, "{}");
}

TEST_F(WorkersBasics, EmptyWorkspace) {
    svc.on("POST", kListWorkers, Reply::json(200, R"({"workers":[]})"));
    auto human = with_terminal_stdout({"workers", "list"});
    EXPECT_EQ(human.exit_code, 0) << human.describe();
    EXPECT_EQ(human.out, "");
    // The notice goes to standard error, so a reader of standard output gets zero rows and no
    // sentence to misread as data.
    EXPECT_EQ(human.err, "No workers found in this workspace.\n");
    auto plain = in_project({"workers", "list", "--plain"});
    // Comparing the joined streams checks in one step that both are empty: plain mode prints no
    // notice either.
    EXPECT_EQ(plain.out + plain.err, "");
    auto json = in_project({"workers", "list", "--json"});
    // JSON mode still prints a document, since empty output would not parse.
    EXPECT_EQ(json.out, "[]\n");
}

TEST_F(WorkersBasics, ServiceErrorsAndUndecodableAnswers) {
    svc.on("POST", kListWorkers, Reply::json(500, R"({"name":"InternalError","message":"boom"})"));
    auto r = in_project({"workers", "list"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    // The parts are the command's failure text, then in parentheses the status code, its reason
    // phrase and the service's error name, then the service's message.
    EXPECT_EQ(r.err, "error: Failed to list workers (500 Internal Server Error InternalError): boom\n");

    // A 200 answer is not enough: workerId is a number instead of a string, so decoding fails and
    // the command ends with the API error status 5. The text names the operation but shows nothing
    // of the body.
    svc.on("POST", kGetWorker, Reply::json(200, R"({"worker":{"workerId":1}})"));
    r = in_project({"workers", "get", kWorkerId});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_EQ(r.err, "error: Failed to parse get worker response\n");

    // A 401 is told apart from other refusals and gives status 4, the same status as having no
    // token at all, as seen below.
    svc.on("POST", kGetWorker, Reply::empty(401));
    r = in_project({"workers", "get", kWorkerId});
    EXPECT_EQ(r.exit_code, 4) << r.describe();
    EXPECT_TRUE(r.err.starts_with("error: Failed to get worker: unauthorized\n")) << r.err;

    // Signed out: the credential error, before any request.
    home.write("vellix/auth.json", "{}");
    // The earlier runs did reach the service. Without clearing them the zero count below could not
    // hold.
    svc.clear_requests();
    r = in_project({"workers", "list"});
    EXPECT_EQ(r.exit_code, 4) << r.describe();
    EXPECT_TRUE(r.err.starts_with("error: No auth token found for the current workspace.\n")) << r.err;
    EXPECT_EQ(svc.request_count(), 0u);
}

TEST_F(WorkersBasics, GetInEveryMode) {
    // This worker has no updatedByName, so the plain and human forms have to fill the field with
    // `-`.
    svc.on("POST", kGetWorker, Reply::json(200, R"({"worker":)" + worker_json(kWorkerId, "alpha") + "}"));
    auto plain = in_project({"workers", "get", kWorkerId});
    EXPECT_EQ(plain.exit_code, 0) << plain.describe();
    // The third column is the workspace ID, which list leaves out. A script cannot use the same
    // column numbers for both commands.
    EXPECT_EQ(plain.out, std::string(kWorkerId) + "\talpha\tws-1\t2026-01-02T03:04:05Z\t2026-02-03T04:05:06Z\t-\n");

    auto human = with_terminal_stdout({"workers", "get", kWorkerId});
    EXPECT_EQ(human.out, "ID           " + std::string(kWorkerId) +
                             "\r\n"
                             "Name         alpha\r\n"
                             "Space ID     ws-1\r\n"
                             "Created at   2026-01-02T03:04:05Z\r\n"
                             "Updated at   2026-02-03T04:05:06Z\r\n"
                             "Updated by   -\r\n");

    auto json = in_project({"workers", "get", kWorkerId, "--json"});
    // The missing updatedByName stays missing here: it is not turned into null, an empty string or
    // `-`. The comparison is exact, so key order, indentation and the final line feed count too.
    EXPECT_EQ(json.out,
              "{\n  \"workerId\": \"" + std::string(kWorkerId) +
                  "\",\n  \"name\": \"alpha\",\n  \"spaceId\": \"ws-1\",\n"
                  "  \"createdAt\": \"2026-01-02T03:04:05Z\",\n  \"updatedAt\": \"2026-02-03T04:05:06Z\"\n}\n");
}

// Each operation's refusal carries its own failure text and the service's
// message; all are API errors (status 5).
TEST_F(WorkersBasics, ErrorAnswerOfEachOperation) {
    // One row for each operation: the path that will refuse, a command line that reaches it, and
    // the text expected between `error: ` and the parenthesised status.
    struct Case {
        const char* path;
        std::vector<std::string> args;
        const char* failure;
    };
    const std::string id = kWorkerId;
    // There is no workers.json in this test, so rows that need a worker pass its ID themselves.
    // Delete needs --yes as well, or it would stop at the confirmation without sending anything.
    const Case cases[] = {
        {kListWorkers, {"workers", "list"}, "Failed to list workers"},
        {kGetWorker, {"workers", "get", id}, "Failed to get worker"},
        {kCreateWorker, {"workers", "create", "--name", "n"}, "Failed to create worker"},
        {kRenameWorker, {"workers", "rename", "n", "--worker-id", id}, "Failed to rename worker"},
        {kDeleteWorker, {"workers", "delete", id, "--yes"}, "Failed to delete worker"},
        {kAvailability, {"workers", "availability"}, "Failed to check Workers availability"},
        {kCapabilities, {"workers", "capabilities", "list", id}, "Failed to list capabilities"},
        {kListRuns, {"workers", "runs", "list", id}, "Failed to list runs"},
        {kRunLogs, {"workers", "runs", "logs", kRunId, "--worker-id", id}, "Failed to get run logs"},
    };
    for (const Case& c : cases) {
        // The error name happens to equal the reason phrase of 409, which is why `Conflict`
        // appears twice in the expected message.
        svc.on("POST", c.path, Reply::json(409, R"({"name":"Conflict","message":"try later"})"));
        auto r = in_project(c.args);
        EXPECT_EQ(r.exit_code, 5) << r.describe();
        EXPECT_EQ(r.out, "") << c.failure;
        EXPECT_EQ(r.err, std::string("error: ") + c.failure + " (409 Conflict Conflict): try later\n");
        // Each path occurs in one row, so a count of 1 also shows that the refusal was not
        // retried.
        EXPECT_EQ(svc.requests_to("POST", c.path).size(), 1u) << c.failure;
    }
    // The create row was among the refused ones, so no project file may have been left behind.
    EXPECT_FALSE(std::filesystem::exists(project() / "workers.json"));
}

// ---------------------------------------------------------------------------
// create, rename, delete

TEST_F(WorkersBasics, CreateRefusesAProjectThatHasAWorker) {
    // The name is supplied, so the existing worker ID in the file is what stops the command.
    write_project_file(R"({"version":"1","environment":"prod","workerId":")" + std::string(kWorkerId) + R"("})");
    auto r = in_project({"workers", "create", "--name", "x"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_EQ(r.err, "error: This directory already has a worker (" + std::string(kWorkerId) +
                         ").\n  hint: Delete workers.json to create a new worker, or run `vlx workers deploy` to "
                         "update the existing one.\n");
    // The refusal has to come before the request. Afterwards the service would hold a second
    // worker that this directory does not refer to.
    EXPECT_EQ(svc.request_count(), 0u);

    // Without a terminal and without --name there is nobody to ask.
    std::filesystem::remove(project() / "workers.json");
    r = in_project({"workers", "create"});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.err, "error: A worker name is required to create a new worker.\n"
                     "  hint: Pass `--name <name>` for non-interactive use.\n");
    // Nothing was sent for the missing name either, so no worker with an empty or invented name is
    // created.
    EXPECT_EQ(svc.request_count(), 0u);
}

TEST_F(WorkersBasics, CreateBindsTheProjectToTheNewWorker) {
    // The reply also carries upload details, url and fields. Neither turns up in the plain line or
    // in the project file compared below.
    svc.on("POST", kCreateWorker,
           Reply::json(200, R"({"worker":)" + worker_json(kWorkerId, "demo") +
                                R"(,"url":"https://upload.invalid/","fields":{"k":"v"}})"));
    // An app's project file without a worker does not stop create; its other keys are dropped.
    write_project_file(R"({"version":"1","environment":"prod","appId":"app-1","baseURL":"https://x.invalid"})");
    auto r = in_project({"workers", "create", "--name", "demo", "--plain"});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, std::string(kWorkerId) + "\tdemo\t2026-01-02T03:04:05Z\t2026-02-03T04:05:06Z\t-\n");
    auto requests = svc.requests_to("POST", kCreateWorker);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, R"({"name":"demo","uploadType":"source"})");
    // Equality of the whole object proves that exactly these four keys are left: appId and baseURL
    // are gone, and workspaceId, which the old file lacked, has been filled in from the signed-in
    // workspace.
    EXPECT_EQ(nlohmann::json::parse(read_file(project() / "workers.json")),
              nlohmann::json(
                  {{"version", "1"}, {"environment", "prod"}, {"workspaceId", kWorkspace}, {"workerId", kWorkerId}}));

    // The run above bound the directory to a worker. Another create would be refused unless the
    // file is removed first, and the same holds for the removals further down.
    std::filesystem::remove(project() / "workers.json");
    r = in_project({"workers", "create", "--name", "demo", "--json"});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(nlohmann::json::parse(r.out)["workerId"], kWorkerId);

    // Human mode at a terminal: the name is asked for, the directory's name proposed.
    std::filesystem::remove(project() / "workers.json");
    // The script waits for the prompt and then sends just Enter, which accepts the proposed name.
    r = run_in_project({"workers", "create"}, true, {type_when("Worker name", "\r")});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_NE(r.terminal.find("proj"), std::string::npos) << r.terminal;
    EXPECT_NE(r.terminal.find("Worker created"), std::string::npos) << r.terminal;
    // The request shows that the proposal was really used. The reply cannot show it, because the
    // fake service answers `demo` whatever name is sent.
    EXPECT_EQ(svc.requests_to("POST", kCreateWorker).back().body, R"({"name":"proj","uploadType":"source"})");

    // The service refuses: nothing is written.
    std::filesystem::remove(project() / "workers.json");
    // This error name has a text of its own: the service's message `no` is replaced by the
    // explanation about the token's permission, and the parenthesised status is left out of that
    // line.
    svc.on("POST", kCreateWorker, Reply::json(403, R"({"name":"WorkersCapabilityMissing","message":"no"})"));
    r = in_project({"workers", "create", "--name", "demo"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_TRUE(
        r.err.starts_with("error: Failed to create worker: This token does not have permission to manage Workers.\n"))
        << r.err;
    // The file was removed just before this run, so its absence shows that the project is bound
    // after the service has agreed, not before.
    EXPECT_FALSE(std::filesystem::exists(project() / "workers.json"));
}

TEST_F(WorkersBasics, CreateAsksForTheWorkspaceWhenSeveralAreSignedIn) {
    // Order matters: the login saved last is the default. SetUp has already saved ws-1, so it is
    // saved again after ws-2 to make it the default once more.
    save_file_login("prod", "ws-2", "Beta", kToken);
    save_file_login("prod", kWorkspace, "Acme", kToken);  // ws-1 stays the default
    svc.on("POST", kCreateWorker,
           Reply::json(200, R"({"worker":)" + worker_json(kWorkerId, "demo") + R"(,"url":"u","fields":{}})"));
    // Acme is listed first; the second entry is chosen.
    auto r =
        run_in_project({"workers", "create", "--name", "demo"}, true,
                       {type_when("Select a workspace", "\x1b[B"), type_after(std::chrono::milliseconds(100), "\r")});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    // ws-2 is not the default, so finding it in the file shows that the menu choice was followed
    // through to the project.
    EXPECT_EQ(nlohmann::json::parse(read_file(project() / "workers.json"))["workspaceId"], "ws-2");

    // Without a terminal nobody is asked: the default workspace is used.
    std::filesystem::remove(project() / "workers.json");
    // Two logins are still saved, as before. What differs is that nobody can answer, and that is
    // not an error here, unlike a missing worker name.
    r = in_project({"workers", "create", "--name", "demo"});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(nlohmann::json::parse(read_file(project() / "workers.json"))["workspaceId"], kWorkspace);
}

TEST_F(WorkersBasics, CreateWithoutSignInLogsInAtATerminal) {
    // Replaces the login saved by SetUp with an empty object, so no token is left for any
    // workspace.
    home.write("vellix/auth.json", "{}");
    // The browser login takes two calls: this one opens a session and returns the code and
    // address, and the next one redeems it.
    svc.on("POST", "/api/v3/workersCliLoginInit",
           Reply::json(200, R"({"sessionId":"sess-1","verificationCode":"WXYZ-1234",)"
                            R"("browserUrl":"https://app.example/cli-login?s=sess-1"})"));
    // The session is confirmed at the first redeem, so the test need not wait for further polling.
    // The workspace w9 appears nowhere else, which makes its origin recognisable in the project
    // file.
    svc.on("POST", "/api/v3/workersCliLoginRedeem",
           Reply::json(200, std::string(R"({"status":"confirmed","token":")") + kToken +
                                R"(","spaceId":"w9","spaceName":"Nine"})"));
    svc.on("POST", kCreateWorker,
           Reply::json(200, R"({"worker":)" + worker_json(kWorkerId, "demo") + R"(,"url":"u","fields":{}})"));

    // Without a terminal the sign-in error stands.
    auto r = in_project({"workers", "create", "--name", "demo"});
    EXPECT_EQ(r.exit_code, 4) << r.describe();
    EXPECT_TRUE(r.err.starts_with("error: No auth token found for the current workspace.\n")) << r.err;
    // The login replies are already registered, so a zero count shows that no login was even begun
    // without a terminal.
    EXPECT_EQ(svc.request_count(), 0u);

    // At a terminal the browser login runs first (a fake xdg-open takes the address).
    write_file(home.root() / "bin/xdg-open", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(home.root() / "bin/xdg-open", std::filesystem::perms::owner_all);
    // Built by hand because no helper offers this mix: input and standard error on a terminal,
    // standard output on a pipe. It shows that the login depends on the first two and that the
    // result can still be piped.
    RunOptions o;
    o.args = {"workers", "create", "--name", "demo"};
    o.env = env();
    // The fake directory comes first so that its xdg-open is found before a real one. The system
    // directories stay on the path because commands are still needed from there.
    o.env["PATH"] = (home.root() / "bin").string() + ":/usr/bin:/bin";
    o.cwd = project().string();
    o.pty_stdin = o.pty_stderr = true;
    r = run(o);
    record(r);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_NE(r.terminal.find("Authenticated!"), std::string::npos) << r.terminal;
    // Standard output is a pipe: the new worker as a plain line.
    EXPECT_TRUE(r.out.starts_with(std::string(kWorkerId) + "\tdemo\t")) << r.out;
    EXPECT_EQ(nlohmann::json::parse(read_file(project() / "workers.json"))["workspaceId"], "w9");
    ASSERT_EQ(svc.requests_to("POST", kCreateWorker).size(), 1u);
    // The token redeemed a moment ago is used for create in the same run. The user does not have
    // to start the command again.
    EXPECT_EQ(svc.requests_to("POST", kCreateWorker)[0].header("Authorization"), std::string("Bearer ") + kToken);
}

TEST_F(WorkersBasics, RenameInEveryMode) {
    svc.on("POST", kRenameWorker,
           Reply::json(200, R"({"worker":)" + worker_json(kWorkerId, "beta", R"(,"updatedByName":"Ada")") + "}"));
    write_project_file(R"({"version":"1","environment":"prod","workerId":")" + std::string(kWorkerId) + R"("})");
    // The positional argument is the new name, not the worker. With no --worker-id the worker is
    // taken from the project file.
    auto plain = in_project({"workers", "rename", "beta"});
    EXPECT_EQ(plain.exit_code, 0) << plain.describe();
    // Five columns, with no updated-by at the end, although the reply has `Ada` there. The JSON
    // form below does keep it.
    EXPECT_EQ(plain.out, std::string(kWorkerId) + "\tbeta\tws-1\t2026-01-02T03:04:05Z\t2026-02-03T04:05:06Z\n");
    auto requests = svc.requests_to("POST", kRenameWorker);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, R"({"workerId":")" + std::string(kWorkerId) + R"(","name":"beta"})");

    // The option takes precedence over the worker in the project file. NO_COLOR keeps colour codes
    // out of the text searched for.
    auto human = run_in_project({"workers", "rename", "beta", "--worker-id", kOtherId}, true, {}, {{"NO_COLOR", "1"}});
    EXPECT_EQ(human.exit_code, 0) << human.describe();
    EXPECT_NE(human.terminal.find("Worker renamed to 'beta'"), std::string::npos) << human.terminal;
    // The fixed reply still names the project's worker, so the request body is what proves which
    // worker was addressed.
    EXPECT_EQ(svc.requests_to("POST", kRenameWorker).back().body,
              R"({"workerId":")" + std::string(kOtherId) + R"(","name":"beta"})");

    auto json = in_project({"workers", "rename", "beta", "--json"});
    EXPECT_EQ(nlohmann::json::parse(json.out)["updatedByName"], "Ada");
}

TEST_F(WorkersBasics, DeleteConfirmation) {
    svc.on("POST", kDeleteWorker, Reply::json(200, "{}"));
    write_project_file(R"({"version":"1","environment":"prod","workerId":")" + std::string(kWorkerId) + R"("})");

    // Neither a terminal nor --yes: the command refuses instead of taking silence as consent.
    auto refused = in_project({"workers", "delete"});
    EXPECT_EQ(refused.exit_code, 1) << refused.describe();
    EXPECT_EQ(refused.err, "error: Cannot confirm in a non-interactive environment.\n"
                           "  hint: Use --yes to skip the confirmation prompt.\n");
    EXPECT_EQ(svc.request_count(), 0u);

    // A single key answers, with no Enter after it. Declining is a normal outcome with status 0,
    // so a script has to look beyond the status to learn that nothing was deleted.
    auto declined = run_in_project({"workers", "rm"}, true, {type_when("(y/N)", "n")});
    EXPECT_EQ(declined.exit_code, 0) << declined.describe();
    EXPECT_NE(declined.terminal.find("Delete worker " + std::string(kWorkerId) + "?"), std::string::npos);
    EXPECT_EQ(declined.terminal.find("Worker deleted"), std::string::npos);
    EXPECT_EQ(svc.request_count(), 0u);

    auto accepted = run_in_project({"workers", "delete"}, true, {type_when("(y/N)", "y")});
    EXPECT_EQ(accepted.exit_code, 0) << accepted.describe();
    EXPECT_NE(accepted.terminal.find("Worker deleted"), std::string::npos) << accepted.terminal;
    // One request after three runs: the refused and the declined one sent nothing.
    ASSERT_EQ(svc.requests_to("POST", kDeleteWorker).size(), 1u);
    EXPECT_EQ(svc.requests_to("POST", kDeleteWorker)[0].body, R"({"workerId":")" + std::string(kWorkerId) + R"("})");

    auto json = in_project({"workers", "delete", kOtherId, "--yes", "--json"});
    EXPECT_EQ(json.exit_code, 0) << json.describe();
    // The service answered with an empty object, so the ID printed is the one the command resolved
    // itself. The key is `worker_id`, unlike the `workerId` of the service's own objects.
    EXPECT_EQ(json.out, "{\n  \"worker_id\": \"" + std::string(kOtherId) + "\"\n}\n");
    auto plain = in_project({"workers", "delete", "--yes"});
    EXPECT_EQ(plain.out, std::string(kWorkerId) + "\n");
    // The project file is left as it was.
    EXPECT_NE(read_file(project() / "workers.json").find(kWorkerId), std::string::npos);

    svc.on("POST", kDeleteWorker, Reply::json(404, R"({"name":"NotFound","message":"Worker not found"})"));
    auto missing = in_project({"workers", "delete", "--yes"});
    EXPECT_EQ(missing.exit_code, 5) << missing.describe();
    // A worker that is already gone is reported as an API error, not treated as a successful
    // delete.
    EXPECT_EQ(missing.err, "error: Failed to delete worker (404 Not Found NotFound): Worker not found\n");
}

// ---------------------------------------------------------------------------
// availability and capabilities

TEST_F(WorkersBasics, AvailabilityInEveryMode) {
    svc.on("POST", kAvailability,
           Reply::json(200, R"({"membershipType":"member","workersAvailability":"paused_by_owner",)"
                            R"("canCreateWorker":false,"customBlocksAvailability":"not_enabled"})"));
    auto plain = in_project({"workers", "availability"});
    EXPECT_EQ(plain.exit_code, 0) << plain.describe();
    // The boolean is printed as `false` here and as `no` in the human table, and the enumeration
    // values are passed through unchanged in both.
    EXPECT_EQ(plain.out, "paused_by_owner\tfalse\tnot_enabled\tmember\n");
    EXPECT_EQ(svc.requests_to("POST", kAvailability).at(0).body, "{}");

    auto human = with_terminal_stdout({"workers", "availability"});
    EXPECT_EQ(human.out, "Workers availability        paused_by_owner\r\n"
                         "Can create Worker           no\r\n"
                         "Custom blocks availability  not_enabled\r\n"
                         "Membership type             member\r\n");

    auto json = in_project({"workers", "availability", "--json"});
    // JSON keeps the service's key order, with membershipType first, while the plain line puts it
    // last.
    EXPECT_EQ(json.out, "{\n  \"membershipType\": \"member\",\n  \"workersAvailability\": \"paused_by_owner\",\n"
                        "  \"canCreateWorker\": false,\n  \"customBlocksAvailability\": \"not_enabled\"\n}\n");

    // `sleeping` is not a known availability. The whole answer is then rejected as undecodable,
    // although its other fields are valid, and the unknown word is not printed.
    svc.on("POST", kAvailability,
           Reply::json(200, R"({"membershipType":"member","workersAvailability":"sleeping",)"
                            R"("canCreateWorker":false,"customBlocksAvailability":"not_enabled"})"));
    auto bad = in_project({"workers", "availability"});
    EXPECT_EQ(bad.exit_code, 5) << bad.describe();
    EXPECT_EQ(bad.err, "error: Failed to parse Workers availability response\n");
}

TEST_F(WorkersBasics, CapabilitiesList) {
    write_project_file(R"({"version":"1","environment":"prod","workerId":")" + std::string(kWorkerId) + R"("})");
    svc.on("POST", kCapabilities, Reply::json(200, R"({"capabilities":[]})"));
    auto empty = with_terminal_stdout({"workers", "capabilities", "list"});
    EXPECT_EQ(empty.exit_code, 0) << empty.describe();
    EXPECT_EQ(empty.out, "");
    // As with an empty worker list, the notice is kept off standard output, and the plain and JSON
    // forms below print none.
    EXPECT_EQ(empty.err, "No capabilities found for this worker.\n");
    EXPECT_EQ(in_project({"workers", "capabilities", "ls", "--plain"}).out, "");
    EXPECT_EQ(in_project({"workers", "capabilities", "list", "--json"}).out, "[]\n");
    EXPECT_EQ(svc.requests_to("POST", kCapabilities).at(0).body, R"({"workerId":")" + std::string(kWorkerId) + R"("})");

    // One entry has a null state and the other has none at all. Both count as having no
    // definition, and the JSON output below writes null for both. The webhookBaseUrl next to the
    // list is not printed in any of the three modes.
    svc.on("POST", kCapabilities, Reply::json(200, R"({"capabilities":[
        {"_tag":"ai_connector","key":"search","state":null},
        {"_tag":"sync","key":"tasks"}],"webhookBaseUrl":"https://hooks.invalid"})"));
    auto two = with_terminal_stdout({"workers", "capabilities", "list"});
    // No entry has a definition ID, so that column is left out altogether. TYPE is padded to the
    // 12 characters of `ai_connector` plus 2 between columns.
    EXPECT_EQ(two.out, "TYPE          KEY\r\n"
                       "ai_connector  search\r\n"
                       "sync          tasks\r\n");
    EXPECT_EQ(in_project({"workers", "capabilities", "list"}).out, "ai_connector\tsearch\nsync\ttasks\n");
    auto json = in_project({"workers", "capabilities", "list", "--json"});
    EXPECT_EQ(json.out, "[\n  {\n    \"_tag\": \"ai_connector\",\n    \"key\": \"search\",\n    \"state\": null\n  },\n"
                        "  {\n    \"_tag\": \"sync\",\n    \"key\": \"tasks\",\n    \"state\": null\n  }\n]\n");

    // A single entry with a definitionId is enough to bring in the third column. The entry without
    // one gets an empty cell, not `-`, so its line ends in 5 spaces: 3 that pad `in` to the width
    // of `tasks` and 2 between columns.
    svc.on("POST", kCapabilities, Reply::json(200, R"({"capabilities":[
        {"_tag":"sync","key":"tasks","state":{"definitionId":"def-1"}},
        {"_tag":"webhook","key":"in"}]})"));
    auto three = with_terminal_stdout({"workers", "capabilities", "list"});
    EXPECT_EQ(three.out, "TYPE     KEY    DEFINITION ID\r\n"
                         "sync     tasks  def-1\r\n"
                         "webhook  in     \r\n");
}

// ---------------------------------------------------------------------------
// runs

constexpr const char* kTwoRuns = R"({"runs":[
    {"workerId":"w","spaceId":"s","runId":"r-1","name":"sync:tasks","actorName":"Ada","exitCode":0,
     "startedAt":"2026-01-01T00:00:00Z","endedAt":"2026-01-01T00:01:00Z"},
    {"workerId":"w","spaceId":"s","runId":"r-2-longer-id","name":"exec","actorName":"","exitCode":-1,
     "startedAt":"2026-01-02T00:00:00Z"}],"nextCursor":"c-2"})";

TEST_F(WorkersBasics, RunsListPagesAndModes) {
    write_project_file(R"({"version":"1","environment":"prod","workerId":")" + std::string(kWorkerId) + R"("})");
    svc.on("POST", kListRuns, Reply::json(200, kTwoRuns));

    auto plain = in_project({"workers", "runs", "list"});
    EXPECT_EQ(plain.exit_code, 0) << plain.describe();
    // The second run has an empty actor name and no end time, and both become `-`. Its exit code
    // -1 is printed as a number, so it cannot be confused with such a gap.
    EXPECT_EQ(plain.out, "r-1\tsync:tasks\tAda\t0\t2026-01-01T00:00:00Z\t2026-01-01T00:01:00Z\n"
                         "r-2-longer-id\texec\t-\t-1\t2026-01-02T00:00:00Z\t-\n");
    // The cursor hint goes to standard error, so piped output stays data.
    EXPECT_EQ(plain.err, "\nMore runs available. Use --cursor c-2 to continue.\n");

    auto next = in_project({"workers", "runs", "ls", kOtherId, "--page-size", "7", "--cursor", "c-2"});
    EXPECT_EQ(next.exit_code, 0) << next.describe();
    auto requests = svc.requests_to("POST", kListRuns);
    ASSERT_EQ(requests.size(), 2u);
    // Without options a page size of 100 is sent, and the cursor key is left out instead of being
    // sent empty.
    EXPECT_EQ(requests[0].body, R"({"workerId":")" + std::string(kWorkerId) + R"(","pageSize":100})");
    // The typed ID replaces the one in the project file, and the cursor is passed back just as the
    // hint printed it.
    EXPECT_EQ(requests[1].body, R"({"workerId":")" + std::string(kOtherId) + R"(","pageSize":7,"cursor":"c-2"})");

    // The failed run's line is red on a colour terminal, plain without colour.
    auto human = with_terminal_stdout({"workers", "runs", "list"});
    // The colour codes enclose the finished line, so they do not count towards its padding: both
    // rows reserve 13 + 2 columns for the run ID.
    EXPECT_EQ(human.out, "RUN ID         NAME        ACTOR  EXIT CODE  STARTED AT            ENDED AT\r\n"
                         "r-1            sync:tasks  Ada    0          2026-01-01T00:00:00Z  2026-01-01T00:01:00Z\r\n"
                         "\x1b[31mr-2-longer-id  exec        -      -1         2026-01-02T00:00:00Z  -\x1b[0m\r\n");
    auto no_color = with_terminal_stdout({"workers", "runs", "list"}, {{"NO_COLOR", "1"}});
    EXPECT_EQ(no_color.out.find('\x1b'), std::string::npos) << no_color.out;

    auto json = in_project({"workers", "runs", "list", "--json"});
    auto parsed = nlohmann::json::parse(json.out);
    EXPECT_EQ(parsed["nextCursor"], "c-2");
    EXPECT_EQ(parsed["runs"][1]["exitCode"], -1);
    // The subscript on a non-const json value gives null for an absent key as well, so this holds
    // whether endedAt is written as null or left out.
    EXPECT_TRUE(parsed["runs"][1]["endedAt"].is_null());
    // No hint in JSON mode, since the cursor is already part of the document.
    EXPECT_EQ(json.err, "");

    // Both values are refused as usage errors, status 2. 101 is one above the default of 100,
    // which marks the upper limit.
    for (const char* size : {"0", "101"}) {
        auto refused = in_project({"workers", "runs", "list", "--page-size", size});
        EXPECT_EQ(refused.exit_code, 2) << refused.describe();
    }
}

TEST_F(WorkersBasics, EmptyRunsPage) {
    // The page is empty but still has a cursor. The expectations below show that the hint about
    // more runs is not printed in that case.
    svc.on("POST", kListRuns, Reply::json(200, R"({"runs":[],"nextCursor":"c-9"})"));
    auto human = with_terminal_stdout({"workers", "runs", "list", kWorkerId});
    EXPECT_EQ(human.exit_code, 0) << human.describe();
    EXPECT_EQ(human.out, "");
    EXPECT_EQ(human.err, "No runs found for this worker.\n");
    auto plain = in_project({"workers", "runs", "list", kWorkerId, "--plain"});
    EXPECT_EQ(plain.out + plain.err, "");
    svc.on("POST", kListRuns, Reply::json(200, R"({"runs":[]})"));
    // A missing nextCursor is left out of the JSON, not written as null.
    EXPECT_EQ(in_project({"workers", "runs", "list", kWorkerId, "--json"}).out, "{\n  \"runs\": []\n}\n");
}

TEST_F(WorkersBasics, RunLogs) {
    svc.on("POST", kRunLogs, Reply::json(200, R"({"logs":"line 1\n\u001b[31mred\tcell\nno newline"})"));
    auto plain = in_project({"workers", "runs", "logs", kRunId, "--worker-id", kWorkerId});
    EXPECT_EQ(plain.exit_code, 0) << plain.describe();
    // Piped logs are reproduced byte for byte: the escape stays and no line feed is appended to
    // the last line.
    EXPECT_EQ(plain.out, "line 1\n\x1b[31mred\tcell\nno newline");
    EXPECT_EQ(svc.requests_to("POST", kRunLogs).at(0).body,
              R"({"workerId":")" + std::string(kWorkerId) + R"(","runId":")" + kRunId + R"("})");

    // On a terminal the escape is made harmless; line feeds and tabs stay.
    auto human = with_terminal_stdout({"workers", "runs", "logs", kRunId, "--worker-id", kWorkerId});
    // Replacing the escape character alone is enough: the remaining `[31m` is shown as ordinary
    // text and changes no colour. The carriage returns come from the terminal.
    EXPECT_EQ(human.out, "line 1\r\n\xEF\xBF\xBD[31mred\tcell\r\nno newline");

    auto json = in_project({"workers", "runs", "logs", kRunId, "--worker-id", kWorkerId, "--json"});
    EXPECT_EQ(json.out, "{\n  \"logs\": \"line 1\\n\\u001b[31mred\\tcell\\nno newline\"\n}\n");

    auto bad_id = in_project({"workers", "runs", "logs", "run-1", "--worker-id", kWorkerId});
    EXPECT_EQ(bad_id.exit_code, 2) << bad_id.describe();
    // Three requests for the three output modes. The malformed run ID was refused before it could
    // add a fourth.
    EXPECT_EQ(svc.requests_to("POST", kRunLogs).size(), 3u);

    // The key is `log`, not `logs`. A missing field is an undecodable answer, not an empty log.
    svc.on("POST", kRunLogs, Reply::json(200, R"({"log":""})"));
    auto undecodable = in_project({"workers", "runs", "logs", kRunId, "--worker-id", kWorkerId});
    EXPECT_EQ(undecodable.exit_code, 5) << undecodable.describe();
    EXPECT_EQ(undecodable.err, "error: Failed to parse get run logs response\n");
}

}  // namespace
}  // namespace vlx::test
