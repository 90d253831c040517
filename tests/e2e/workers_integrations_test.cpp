// `vlx workers oauth`, `usage`, `webhooks` and `databases` against the fake
// service: requests sent, the three output modes, refusals and confirmations.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <condition_variable>
#include <mutex>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/signin_fixture.h"

namespace vlx::test {
namespace {

using json = nlohmann::json;

// The workspace of the saved login and of the workers built by worker_json; it is also part of the
// webhook addresses expected below.
constexpr const char* kWorkspace = "ws-1";
// SetUp writes this ID to workers.json, so a command that names no worker uses it.
constexpr const char* kWorkerId = "0b7e9a3c-1f2d-4c5b-8a9e-112233445566";
// The links in the attach and detach tests end in this same ID without its dashes.
constexpr const char* kDb = "40e104cd-477e-81be-9aae-f5322cd1cb74";
// The data source that the fake service returns for kDb. Requests carry it as collectionId.
constexpr const char* kDs = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d";

constexpr const char* kStartOauth = "/api/v3/workersStartOauth";
constexpr const char* kOauthToken = "/api/v3/workersGetOauthToken";
constexpr const char* kRedirectUri = "/api/v3/workersGetOauthRedirectUri";
constexpr const char* kListWorkers = "/api/v3/workersListWorkers";
constexpr const char* kGetUsage = "/api/v3/workersGetUsage";
constexpr const char* kGetWorker = "/api/v3/workersGetWorker";
constexpr const char* kCapabilities = "/api/v3/workersListCapabilities";
constexpr const char* kVerification = "/api/v3/workersUpdateWebhookSyncVerificationEnabled";
constexpr const char* kListDatabases = "/api/v3/workersListDatabases";
constexpr const char* kAttach = "/api/v3/workersAttachDatabase";
constexpr const char* kDetach = "/api/v3/workersDetachDatabase";

// dump() writes the keys in sorted order, createdAt first. Where a test expects workerId first,
// that order must come from the command, not from this answer.
std::string worker_json(const std::string& id, const std::string& name) {
    return json{{"workerId", id},
                {"name", name},
                {"spaceId", kWorkspace},
                {"createdAt", "2026-01-02T03:04:05Z"},
                {"updatedAt", "2026-02-03T04:05:06Z"}}
        .dump();
}

// Throws if the request has no workerId or if it isn't a string, so a malformed request can't be
// answered as if it named a worker.
std::string worker_id_of(const RecordedRequest& r) { return json::parse(r.body).at("workerId").get<std::string>(); }

// Which standard streams are on the pseudo-terminal.
struct Streams {
    bool in = false;
    bool out = false;
    bool err = false;
};

class WorkersIntegrations : public SignInE2E {
protected:
    // Saves a login and writes a project file that name the same environment, prod, so commands
    // run in the project find both an account and a worker. The directory has to exist before the
    // file is written.
    void SetUp() override {
        save_file_login("prod", kWorkspace, "Acme", kToken);
        std::filesystem::create_directories(project());
        write_file(project() / "workers.json",
                   R"({"version":"1","environment":"prod","workerId":")" + std::string(kWorkerId) + R"("})");
    }

    std::filesystem::path project() const { return home.root() / "proj"; }

    // Runs the command in the project directory. Streams not put on the terminal are pipes, and
    // whether standard output is a terminal decides between human and plain output, so the default
    // arguments give plain output.
    RunResult in_project(std::vector<std::string> args, Streams terminal = {}, std::vector<TerminalStep> script = {},
                         std::map<std::string, std::string> extra = {}) {
        RunOptions o;
        o.args = std::move(args);
        o.env = env();
        // Applied after env(), so a test can replace a variable set there, such as PATH.
        for (auto& [k, v] : extra) o.env[k] = v;
        o.cwd = project().string();
        o.pty_stdin = terminal.in;
        o.pty_stdout = terminal.out;
        o.pty_stderr = terminal.err;
        // Wide enough for the long table rows and addresses that the tests compare as whole lines.
        o.cols = 200;
        o.script = std::move(script);
        auto r = run(o);
        record(r);
        return r;
    }
    // Standard output on a terminal (human output), the rest on pipes.
    RunResult human(std::vector<std::string> args, std::map<std::string, std::string> extra = {}) {
        // With just standard output on the terminal, r.terminal holds the output and r.err the
        // notices, so the two can be checked apart. The terminal turns each line break into \r\n,
        // hence those endings in the expected texts.
        return in_project(std::move(args), Streams{false, true, false}, {}, std::move(extra));
    }

    // A directory on PATH whose `xdg-open` records the address it was given
    // and exits with `status`.
    std::string fake_browser(int status) {
        auto bin = home.root() / "bin";
        std::filesystem::create_directories(bin);
        // The address is written before the script exits, so it is recorded even when the status
        // says that opening failed. printf adds no line break, so the file holds exactly the
        // address.
        write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + (home.root() / "opened").string() +
                                         "'\nexit " + std::to_string(status) + "\n");
        ::chmod((bin / "xdg-open").c_str(), 0755);
        return bin.string() + ":/usr/bin:/bin";
    }
};

// ---------------------------------------------------------------------------
// OAuth

constexpr const char* kMovedNotice =
    "warning: Vellix recently moved the OAuth redirect URL from www.vellix.com to app.vellix.com. If "
    "reauthorization fails, update the redirect URL in your integration to the one printed by `vlx workers oauth "
    "show-redirect-url`, then re-run this command.\n";

// Covers the two outputs meant for scripts: the whole record with --json and the bare address with
// --plain.
TEST_F(WorkersIntegrations, OauthStartPrintsTheRecordOrTheAddress) {
    svc.on("POST", kStartOauth,
           Reply::json(200, R"({"authorizationUrl":"https://auth.example/authorize?x=1","state":"st-1"})"));
    auto r = in_project({"workers", "oauth", "start", "gmail", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, "{\n  \"authorizationUrl\": \"https://auth.example/authorize?x=1\",\n  \"state\": \"st-1\"\n}\n");
    // The notice goes to standard error, so standard output remains valid JSON.
    EXPECT_EQ(r.err, kMovedNotice);
    ASSERT_EQ(svc.requests_to("POST", kStartOauth).size(), 1u);
    // Compared as text, which pins the field order and the compact form as well as the values.
    EXPECT_EQ(svc.requests_to("POST", kStartOauth)[0].body,
              R"({"workerId":")" + std::string(kWorkerId) + R"(","oauthCapabilityKey":"gmail"})");

    // --worker-id takes precedence over workers.json. kDb serves here merely as a second
    // well-formed UUID, different from the project's.
    r = in_project({"workers", "oauth", "start", "gmail", "--plain", "--worker-id", kDb});
    EXPECT_EQ(r.out, "https://auth.example/authorize?x=1\n");
    EXPECT_EQ(r.err, kMovedNotice);
    EXPECT_EQ(worker_id_of(svc.requests_to("POST", kStartOauth).back()), kDb);
}

TEST_F(WorkersIntegrations, OauthStartOpensTheBrowserOrSaysWhereToGo) {
    svc.on("POST", kStartOauth,
           Reply::json(200, R"({"authorizationUrl":"https://auth.example/a","redirectUri":"https://r","state":"s"})"));
    // With all three streams on the terminal their output arrives in one sequence, which makes the
    // order of the messages testable.
    Streams all{true, true, true};
    // A failing browser doesn't fail the command: the address is printed, so the sign-in can be
    // finished by hand.
    auto failed = in_project({"workers", "oauth", "start", "gmail"}, all, {}, {{"PATH", fake_browser(1)}});
    ASSERT_EQ(failed.exit_code, 0) << failed.describe();
    const std::string& t = failed.terminal;
    auto notice = t.find("Vellix recently moved");
    auto could_not = t.find("Could not open browser automatically. Please visit:\r\n  https://auth.example/a");
    auto opening = t.find("Opening browser to complete OAuth flow...");
    auto visit = t.find("If the browser did not open, visit:");
    auto after = t.find("After completing the flow in your browser, return to the CLI.");
    // Each position is asserted before they are compared: npos is the largest value, so a missing
    // last message would otherwise pass the order check.
    ASSERT_NE(notice, std::string::npos) << t;
    ASSERT_NE(could_not, std::string::npos) << t;
    ASSERT_NE(opening, std::string::npos) << t;
    ASSERT_NE(visit, std::string::npos) << t;
    ASSERT_NE(after, std::string::npos) << t;
    EXPECT_TRUE(notice < could_not && could_not < opening && opening < visit && visit < after) << t;
    // The address reached the browser as one unchanged argument.
    EXPECT_EQ(read_file(home.root() / "opened"), "https://auth.example/a");

    // A browser that starts makes the failure line disappear, while the opening message is shown
    // in both cases.
    auto opened = in_project({"workers", "oauth", "start", "gmail"}, all, {}, {{"PATH", fake_browser(0)}});
    ASSERT_EQ(opened.exit_code, 0) << opened.describe();
    EXPECT_EQ(opened.terminal.find("Could not open browser"), std::string::npos) << opened.terminal;
    EXPECT_NE(opened.terminal.find("Opening browser to complete OAuth flow..."), std::string::npos);
}

TEST_F(WorkersIntegrations, OauthTokenInEachMode) {
    svc.on("POST", kOauthToken, Reply::json(200, R"({"accessToken":"at-123","expiresAt":"2026-12-17T06:00:00Z"})"));
    auto r = human({"workers", "oauth", "token", "gmail"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // Values line up after the longest label: "ACCESS TOKEN" has 12 characters plus a gap of 2, so
    // "EXPIRES AT" with 10 is followed by 4 spaces.
    EXPECT_EQ(r.terminal, "ACCESS TOKEN  at-123\r\nEXPIRES AT    2026-12-17T06:00:00Z\r\n");
    EXPECT_EQ(svc.requests_to("POST", kOauthToken)[0].body,
              R"({"workerId":")" + std::string(kWorkerId) + R"(","oauthCapabilityKey":"gmail"})");

    // Registering a path again replaces its answer. Without expiresAt the human output drops the
    // row, while the JSON below keeps the key with null.
    svc.on("POST", kOauthToken, Reply::json(200, R"({"accessToken":"at-123"})"));
    r = human({"workers", "oauth", "token", "gmail"});
    EXPECT_EQ(r.terminal, "ACCESS TOKEN  at-123\r\n");
    r = in_project({"workers", "oauth", "token", "gmail"});
    // The bare token on one line, so a script can take it as it is.
    EXPECT_EQ(r.out, "at-123\n");
    r = in_project({"workers", "oauth", "token", "gmail", "--json"});
    EXPECT_EQ(r.out, "{\n  \"accessToken\": \"at-123\",\n  \"expiresAt\": null\n}\n");

    // A 200 answer without accessToken is an error, not an empty token.
    svc.on("POST", kOauthToken, Reply::json(200, R"({"token":"x"})"));
    r = in_project({"workers", "oauth", "token", "gmail"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_EQ(r.err, "error: Failed to parse get OAuth token response\n");
}

TEST_F(WorkersIntegrations, OauthRedirectUrlFallsBackOnlyOn404) {
    // An app project file has no worker ID: this command never needs one.
    write_file(project() / "workers.json", R"({"version":"1","environment":"prod","appId":"app-1"})");
    svc.on("POST", kRedirectUri, Reply::json(200, R"({"redirectUri":"https://app.example/cb"})"));
    auto r = in_project({"workers", "oauth", "show-redirect-url"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, "https://app.example/cb\n");
    // No worker is named in the request; an empty object is sent.
    EXPECT_EQ(svc.requests_to("POST", kRedirectUri)[0].body, "{}");

    // For a 404 the address is built from the base URL. The extra slashes at the end of
    // VELLIX_BASE_URL must go, or the result would hold several before "workers".
    svc.on("POST", kRedirectUri, Reply::json(404, R"({"name":"NotFound","message":"no such operation"})"));
    r = in_project({"workers", "oauth", "show-redirect-url"}, {}, {}, {{"VELLIX_BASE_URL", svc.base_url() + "//"}});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, svc.base_url() + "/workers/oauth/callback\n");

    // Other errors aren't covered by the fallback: a 403 is reported and no address is printed.
    svc.on("POST", kRedirectUri, Reply::json(403, R"({"name":"Forbidden","message":"nope"})"));
    r = in_project({"workers", "oauth", "show-redirect-url"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    // In the brackets stand the status, its standard text and the name field of the answer; the
    // last two happen to be the same word here.
    EXPECT_EQ(r.err, "error: Failed to get OAuth redirect URI (403 Forbidden Forbidden): nope\n");
    EXPECT_EQ(r.out, "");
}

// ---------------------------------------------------------------------------
// Usage

std::string usage_json(const std::string& id, double credits) {
    // The name is built from the ID, so kWorkerId gives "w 0b7e" and a row can be matched to its
    // request. 1572864 bytes are 1.5 times 1048576, which the human output shows as 1.50 MB.
    return json{{"worker", json::parse(worker_json(id, "w " + id.substr(0, 4)))},
                {"days", 30},
                {"usage",
                 {{"sandboxCount", 7},
                  {"credits", credits},
                  {"activeCpuDurationMs", 1500},
                  {"durationMs", 9000},
                  {"networkIngressBytes", 1572864},
                  {"networkEgressBytes", 0}}},
                {"dailyUsage",
                 {{{"day", "2026-12-16"},
                   {"sandboxCount", 7},
                   {"creditsMicro", 2000000},
                   {"activeCpuDurationMs", 1500},
                   {"durationMs", 9000},
                   {"networkIngressBytes", 1572864},
                   {"networkEgressBytes", 0}}}}}
        .dump();
}

std::string numbered_id(int i) {
    char buffer[40];
    // Pads the number to eight digits, so 3 gives an ID that starts with 00000003. With up to
    // eight digits the text has the 36 characters of a UUID and fits the buffer with its ending
    // zero.
    std::snprintf(buffer, sizeof buffer, "%08d-1f2d-4c5b-8a9e-112233445566", i);
    return buffer;
}

class WorkersUsageE2E : public WorkersIntegrations {
protected:
    // Calling it again replaces the earlier list, so one test can go through several workspace
    // sizes.
    void serve_workers(int count) {
        json workers = json::array();
        // The listed workers are all named "w", but the usage answers name them "w 0000" and so
        // on. A table showing the longer form therefore takes its names from the usage answers.
        for (int i = 0; i < count; ++i) workers.push_back(json::parse(worker_json(numbered_id(i), "w")));
        svc.on("POST", kListWorkers, Reply::json(200, json{{"workers", workers}}.dump()));
    }
    // The answer is built from the ID in the request, so the output shows which worker was asked
    // about and not just that some answer came.
    void SetUp() override {
        WorkersIntegrations::SetUp();
        svc.on("POST", kGetUsage,
               [](const RecordedRequest& r) { return Reply::json(200, usage_json(worker_id_of(r), 2.0)); });
    }
};

TEST_F(WorkersUsageE2E, OneWorkerInEachMode) {
    auto r = in_project({"workers", "usage", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    json printed = json::parse(r.out);
    // One worker is printed as an object, whereas --all prints an array.
    ASSERT_TRUE(printed.is_object());
    EXPECT_EQ(printed, json::parse(usage_json(kWorkerId, 2.0)));
    // The service's answer has its keys sorted, so dailyUsage comes first there. The command puts
    // worker and workerId in front itself, which the parsed comparison above can't show.
    EXPECT_TRUE(r.out.starts_with("{\n  \"worker\": {\n    \"workerId\"")) << r.out;

    r = in_project({"workers", "usage"});
    // The fields are ID, name, workspace, credits, executions and days; the credits value 2.0 is
    // printed without decimals.
    EXPECT_EQ(r.out, std::string(kWorkerId) + "\tw 0b7e\tws-1\t2\t7\t30\n");

    // The network figure comes from dividing by 1048576: 1572864 bytes in are 1.50 MB, and 0 out
    // are 0.00 MB.
    r = human({"workers", "usage"});
    EXPECT_EQ(r.terminal, "ID                           " + std::string(kWorkerId) +
                              "\r\n"
                              "Name                         w 0b7e\r\n"
                              "Space ID                     ws-1\r\n"
                              "Window                       Last 30 days\r\n"
                              "Estimated preview credits    2\r\n"
                              "Executions                   7\r\n"
                              "Active CPU duration          1500 ms\r\n"
                              "Wall duration                9000 ms\r\n"
                              "Network transfer             1.50 MB in / 0.00 MB out\r\n");
    // The worker comes from the project, so no run had a reason to ask for the list.
    EXPECT_EQ(svc.requests_to("POST", kListWorkers).size(), 0u);
}

TEST_F(WorkersUsageE2E, AllStopsAtTenWorkers) {
    // One worker above the limit of ten, so the notice appears and the eleventh isn't asked about.
    serve_workers(11);
    auto r = in_project({"workers", "usage", "--all"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // The notice is on standard error, so the ten lines counted next are purely data.
    EXPECT_EQ(r.err, "Showing usage for the first 10 workers returned by the API.\n");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 10);
    auto asked = svc.requests_to("POST", kGetUsage);
    ASSERT_EQ(asked.size(), 10u);
    // Requests arrive in the order of the list, which also fixes the order of the rows.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(worker_id_of(asked[i]), numbered_id(i));

    // Exactly ten workers: nothing is cut off, so there must be no notice.
    serve_workers(10);
    r = human({"workers", "usage", "--all"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.err, "");
    // Numbers are aligned to the right under their headings: EST. CREDITS is 12 wide, so the 2 has
    // 11 spaces of padding after the column gap.
    EXPECT_TRUE(
        r.terminal.starts_with("ID                                    NAME    EST. CREDITS  EXECUTIONS  WINDOW\r\n" +
                               numbered_id(0) + "  w 0000             2           7  30d\r\n"))
        << r.terminal;
    r = in_project({"workers", "usage", "--all", "--json"});
    EXPECT_EQ(json::parse(r.out).size(), 10u);
}

TEST_F(WorkersUsageE2E, AllWithoutWorkersAndWithAFailure) {
    // With no workers JSON still gives an array, while the human output is a notice on standard
    // error and nothing on standard output.
    serve_workers(0);
    auto r = in_project({"workers", "usage", "--all", "--json"});
    EXPECT_EQ(r.out, "[]\n");
    r = human({"workers", "usage", "--all"});
    EXPECT_EQ(r.terminal, "");
    EXPECT_EQ(r.err, "No workers found in this workspace.\n");

    serve_workers(3);
    // The second of three workers fails, so there is one success before the failure and one worker
    // left after it.
    svc.on("POST", kGetUsage, [](const RecordedRequest& req) {
        if (worker_id_of(req) == numbered_id(1)) return Reply::json(500, R"({"name":"Boom","message":"down"})");
        return Reply::json(200, usage_json(worker_id_of(req), 1.0));
    });
    // Earlier requests are dropped so that the count below covers the failing run alone.
    svc.clear_requests();
    r = in_project({"workers", "usage", "--all"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    // The first worker's usage did arrive, but it isn't printed: output waits until every answer
    // is in.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: Failed to get worker usage (500 Internal Server Error Boom): down\n");
    // Workers 0 and 1 were asked; after the failure worker 2 isn't.
    EXPECT_EQ(svc.requests_to("POST", kGetUsage).size(), 2u);

    // --all and a worker ID contradict each other, so the command line is refused with the usage
    // exit code 2.
    r = in_project({"workers", "usage", "--all", kWorkerId});
    EXPECT_EQ(r.exit_code, 2) << r.describe();
}

// ---------------------------------------------------------------------------
// Webhooks

constexpr const char* kCapabilitiesAnswer = R"({"capabilities":[
    {"_tag":"sync","key":"s1","state":null,"webhookUrls":["https://sync.example/x"]},
    {"_tag":"webhook","key":"hook","state":{"uniqueWebhookIds":["u1","u2"]},"webhookUrls":[]},
    {"_tag":"webhook","key":"bare","state":null,"webhookUrls":[]},
    {"_tag":"webhook","key":"given","state":null,"webhookUrls":["https://given.example/1"]}],
    "webhookBaseUrl":"https://hooks.example/"})";

TEST_F(WorkersIntegrations, WebhooksListJoinsItsRequestsConcurrently) {
    // Each answer waits for the other request to arrive: requests sent one
    // after the other would never meet, and each would give up waiting.
    struct Meeting {
        std::mutex mutex;
        std::condition_variable arrived_cv;
        // Counts requests that have come in, whereas met below counts those that saw both of them
        // arrive in time.
        int arrived = 0;
        int met = 0;
    };
    // The handlers hold copies of meet, so shared ownership keeps this object alive while they are
    // registered, even after the test body has returned.
    auto meeting = std::make_shared<Meeting>();
    auto meet = [meeting] {
        std::unique_lock lock(meeting->mutex);
        ++meeting->arrived;
        meeting->arrived_cv.notify_all();
        // The condition is checked before waiting and after each wake-up, so the second request to
        // arrive passes at once and the first isn't misled by a spurious wake-up. If the requests
        // came one after the other, the first would time out with arrived at 1 and the second
        // would find it at 2, leaving met at 1.
        if (meeting->arrived_cv.wait_for(lock, std::chrono::seconds(20), [&] { return meeting->arrived >= 2; })) {
            ++meeting->met;
        }
    };
    svc.on("POST", kGetWorker, [meet](const RecordedRequest&) {
        meet();
        return Reply::json(200, R"({"worker":)" + worker_json(kWorkerId, "Mail") + "}");
    });
    svc.on("POST", kCapabilities, [meet](const RecordedRequest&) {
        meet();
        return Reply::json(200, kCapabilitiesAnswer);
    });
    auto r = in_project({"workers", "webhooks", "list", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    {
        // Taken because the handlers change these counters under the same mutex.
        std::lock_guard lock(meeting->mutex);
        EXPECT_EQ(meeting->met, 2);
    }
    // Put together from the base address, the workspace, the worker, the first of the unique IDs
    // and the key. The base ends in a slash, which must not be doubled.
    std::string hook = "https://hooks.example/webhooks/worker/ws-1/" + std::string(kWorkerId) + "/u1/hook";
    // Of four capabilities two remain: s1 is a sync, and bare has neither an address nor an ID to
    // build one from. hook gets an address built from u1, and given keeps the one it came with.
    EXPECT_EQ(json::parse(r.out), json::parse(R"([{"key":"hook","url":")" + hook + R"(","worker_id":")" + kWorkerId +
                                              R"(","worker_name":"Mail","workspace_id":"ws-1"},
                             {"key":"given","url":"https://given.example/1","worker_id":")" +
                                              kWorkerId + R"(","worker_name":"Mail","workspace_id":"ws-1"}])"));
    EXPECT_TRUE(r.out.starts_with("[\n  {\n    \"key\": \"hook\",\n    \"url\"")) << r.out;
    // The webhook keys are kept for completion.
    EXPECT_EQ(home.read("vellix/cache/workers/webhook-keys-prod-" + std::string(kWorkerId) + ".json"),
              R"(["bare","given","hook"])");
}

TEST_F(WorkersIntegrations, WebhooksListOutputs) {
    svc.on("POST", kGetWorker, Reply::json(200, R"({"worker":)" + worker_json(kWorkerId, "Mail") + "}"));
    svc.on("POST", kCapabilities, Reply::json(200, kCapabilitiesAnswer));
    std::string hook = "https://hooks.example/webhooks/worker/ws-1/" + std::string(kWorkerId) + "/u1/hook";

    // `ls` acts as another name for list. The plain form has no heading: worker ID, key and
    // address, with tabs between.
    auto r = in_project({"workers", "webhooks", "ls"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out,
              std::string(kWorkerId) + "\thook\t" + hook + "\n" + kWorkerId + "\tgiven\thttps://given.example/1\n");

    r = human({"workers", "webhooks", "list"});
    EXPECT_EQ(r.terminal, "Webhook URLs for Mail (" + std::string(kWorkerId) + "):\r\n  hook \xE2\x86\x92 " + hook +
                              "\r\n  given \xE2\x86\x92 https://given.example/1\r\n");

    r = in_project({"--verbose", "workers", "webhooks", "list"});
    // Shows each candidate address and marks the first as the one picked: u1 and u2 give two
    // entries for hook. bare appears with 0 entries, although the list itself leaves it out.
    std::string debug = "[debug] capability hook webhookUrls (2 entries):\n"
                        "[debug]   [0] " +
                        hook +
                        " <- picked by webhook_url()\n"
                        "[debug]   [1] https://hooks.example/webhooks/worker/ws-1/" +
                        kWorkerId +
                        "/u2/hook\n"
                        "[debug]   uniqueWebhookIds: [\"u1\", \"u2\"]\n"
                        "[debug] capability bare webhookUrls (0 entries):\n"
                        "[debug] capability given webhookUrls (1 entry):\n"
                        "[debug]   [0] https://given.example/1 <- picked by webhook_url()\n";
    EXPECT_NE(r.err.find(debug), std::string::npos) << r.err;
    // The details cover webhook capabilities; the sync has an address but isn't mentioned.
    EXPECT_EQ(r.err.find("capability s1"), std::string::npos);

    // A failed name lookup only leaves the name out.
    svc.on("POST", kGetWorker, Reply::json(404, R"({"name":"NotFound","message":"gone"})"));
    r = human({"workers", "webhooks", "list"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // Without a name the heading shows the ID alone, with no brackets around it.
    EXPECT_TRUE(r.terminal.starts_with("Webhook URLs for " + std::string(kWorkerId) + ":\r\n")) << r.terminal;
    r = in_project({"workers", "webhooks", "list", "--json"});
    // The key is left out altogether, not set to null.
    EXPECT_FALSE(json::parse(r.out).at(0).contains("worker_name"));

    // A failed capabilities call ends the command.
    svc.on("POST", kCapabilities, Reply::json(500, R"({"name":"Boom","message":"down"})"));
    // The addresses come from this call, so unlike the name lookup there is nothing to show
    // without it.
    r = in_project({"workers", "webhooks", "list"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_EQ(r.err, "error: Failed to list capabilities (500 Internal Server Error Boom): down\n");
}

TEST_F(WorkersIntegrations, WebhooksListWithoutWebhooks) {
    svc.on("POST", kGetWorker, Reply::json(200, R"({"worker":)" + worker_json(kWorkerId, "Mail") + "}"));
    // The webhook has a unique ID, but the answer holds no webhookBaseUrl, so no address can be
    // built and h is left out just like the sync.
    svc.on("POST", kCapabilities,
           Reply::json(200, R"({"capabilities":[{"_tag":"webhook","key":"h","state":{"uniqueWebhookIds":["u"]},
                                                 "webhookUrls":[]},{"_tag":"sync","key":"s","state":null}]})"));
    auto r = in_project({"workers", "webhooks", "list", "--json"});
    EXPECT_EQ(r.out, "[]\n");
    r = in_project({"workers", "webhooks", "list", "--plain"});
    EXPECT_EQ(r.out, "");
    // The plain form stays silent; the notice is for human output.
    EXPECT_EQ(r.err, "");
    r = human({"workers", "webhooks", "list"});
    EXPECT_EQ(r.terminal, "");
    EXPECT_EQ(r.err, "No webhook capabilities found for this worker.\n");
    // The positional worker ID is checked before anything is sent.
    svc.clear_requests();
    // "my-worker" isn't a UUID, so it is refused locally, as the request count of 0 confirms.
    r = in_project({"workers", "webhooks", "list", "my-worker"});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_TRUE(r.err.starts_with("error: Invalid worker ID `my-worker`. Expected a UUID.\n")) << r.err;
    EXPECT_EQ(svc.request_count(), 0u);
}

TEST_F(WorkersIntegrations, WebhookVerification) {
    // The fixed answer names the key "hook" whichever webhook a request is about, which the next
    // run makes use of.
    svc.on("POST", kVerification, Reply::json(200, R"({"capability":{"_tag":"webhook","key":"hook","state":null}})"));
    auto r = in_project({"workers", "webhooks", "verification", "enable", "hook", "--plain"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, "hook\n");
    EXPECT_EQ(svc.requests_to("POST", kVerification)[0].body,
              R"({"workerId":")" + std::string(kWorkerId) + R"(","capabilityKey":"hook","enabled":true})");

    // The answer still says "hook" but the output says "alpha": the command reports the key and
    // the state it was asked for, not those in the answer.
    r = in_project({"workers", "webhooks", "verification", "disable", "alpha", "--json"});
    EXPECT_EQ(r.out, "{\n  \"key\": \"alpha\",\n  \"sync_verification_enabled\": false\n}\n");
    EXPECT_EQ(json::parse(svc.requests_to("POST", kVerification)[1].body)["enabled"], false);

    // NO_COLOR keeps colour codes out of the output, so the line can be compared exactly.
    r = human({"workers", "webhooks", "verification", "disable", "hook"}, {{"NO_COLOR", "1"}});
    EXPECT_EQ(r.terminal, "\xE2\x9C\x94 Disabled synchronous verification for webhook 'hook'\r\n");
    // hook was changed twice and alpha once; the cache holds each key once, in sorted order, and
    // later runs add to what earlier ones stored.
    EXPECT_EQ(home.read("vellix/cache/workers/webhook-keys-prod-" + std::string(kWorkerId) + ".json"),
              R"(["alpha","hook"])");

    svc.on("POST", kVerification, Reply::json(409, R"({"name":"Conflict","message":"busy"})"));
    // The key "other" is new to the cache, so it would show up below if the key were stored before
    // the answer is known.
    r = in_project({"workers", "webhooks", "verification", "enable", "other"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_EQ(r.err, "error: Unable to update webhook synchronous verification (409 Conflict Conflict): busy\n");
    // Nothing recorded for a change that failed.
    EXPECT_EQ(home.read("vellix/cache/workers/webhook-keys-prod-" + std::string(kWorkerId) + ".json"),
              R"(["alpha","hook"])");
}

// ---------------------------------------------------------------------------
// Databases

TEST_F(WorkersIntegrations, DatabasesListInEachMode) {
    // One database without a data source and one with: the null collectionId is what each output
    // mode has to render in its own way.
    svc.on("POST", kListDatabases,
           Reply::json(200, R"({"databases":[
        {"key":"tasks","type":"managed","collectionId":null},
        {"key":"orders","type":"attached","collectionId":")" +
                                std::string(kDs) + R"(","primaryKeyProperty":"id"}]})"));
    auto r = in_project({"workers", "databases", "list", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // Compared as text to pin the order: collectionId is printed last although the service sends
    // it before primaryKeyProperty. The null stays, while a missing primaryKeyProperty is left
    // out.
    EXPECT_EQ(r.out, "[\n  {\n    \"key\": \"tasks\",\n    \"type\": \"managed\",\n    \"collectionId\": null\n  },\n"
                     "  {\n    \"key\": \"orders\",\n    \"type\": \"attached\",\n    \"primaryKeyProperty\": \"id\",\n"
                     "    \"collectionId\": \"" +
                         std::string(kDs) + "\"\n  }\n]\n");
    EXPECT_EQ(svc.requests_to("POST", kListDatabases)[0].body, R"({"workerId":")" + std::string(kWorkerId) + R"("})");

    r = in_project({"workers", "databases", "ls"});
    // A null becomes an empty field after its tab, so each line has the same number of columns.
    EXPECT_EQ(r.out, "tasks\tmanaged\t\norders\tattached\t" + std::string(kDs) + "\n");

    r = human({"workers", "databases", "list"});
    // The address of an attached database is built from the base URL and the data source ID, so it
    // follows the service in use.
    EXPECT_EQ(r.terminal, "KEY     TYPE      DATABASE\r\n"
                          "tasks   managed   (not attached)\r\n"
                          "orders  attached  " +
                              svc.base_url() + "/ds/" + kDs + "\r\n");

    svc.on("POST", kListDatabases, Reply::json(200, R"({"databases":[]})"));
    r = human({"workers", "databases", "list"});
    EXPECT_EQ(r.terminal, "");
    EXPECT_EQ(r.err, "No databases declared for this worker.\n");
    r = in_project({"workers", "databases", "list"});
    // The plain form prints nothing for an empty list, on either stream.
    EXPECT_EQ(r.out + r.err, "");
    r = in_project({"workers", "databases", "list", "--json"});
    EXPECT_EQ(r.out, "[]\n");
}

TEST_F(WorkersIntegrations, DatabasesAttach) {
    // Attaching needs a data source, so a database ID is first looked up here and replaced by the
    // ID found in the answer.
    svc.on("GET", "/v1/databases/" + std::string(kDb),
           Reply::json(200, json{{"data_sources", {{{"id", kDs}, {"name", "Orders"}}}}}.dump()));
    svc.on("POST", kAttach, Reply::json(200, json{{"collectionId", kDs}}.dump()));
    // The link ends in kDb without dashes. The command has to cut out those 32 digits and put the
    // dashes back, since the lookup path above uses the dashed form.
    std::string link = "https://app.vellix.com/Orders-40e104cd477e81be9aaef5322cd1cb74";

    // Without a terminal and without --yes: the warning, the explanation and the refusal.
    auto r = in_project({"workers", "databases", "attach", "orders", link});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    // Naming the worker and the key before the refusal shows which database would be taken over
    // and by whom.
    EXPECT_TRUE(r.err.starts_with("warning: This overwrites data in an existing Vellix database.\n  Worker " +
                                  std::string(kWorkerId) + " takes control of it as 'orders'.\n"))
        << r.err;
    EXPECT_NE(r.err.find("error: Attaching database 'orders' requires confirmation.\n  hint: Use --yes to attach "
                         "without confirmation in a non-interactive environment.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(svc.requests_to("POST", kAttach).size(), 0u);

    // Declined at the terminal: nothing is attached.
    Streams all{true, true, true};
    r = in_project({"workers", "databases", "attach", "orders", kDb}, all, {type_when("(y/N)", "n")});
    // Declining is a valid choice, not an error, so the exit code is 0; the missing confirmation
    // above gave 1.
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    // The question already names the data source found for kDb, so the lookup takes place before
    // the user is asked.
    EXPECT_NE(r.terminal.find("Attach data source " + std::string(kDs) + " to worker " + kWorkerId + " as 'orders'?"),
              std::string::npos)
        << r.terminal;
    EXPECT_EQ(svc.requests_to("POST", kAttach).size(), 0u);

    r = in_project({"workers", "databases", "attach", "orders", link, "--yes", "--plain"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, "orders\t" + std::string(kDs) + "\n");
    // Index 0 is the first attach request of the whole test, as the refused and the declined runs
    // sent none. It carries the data source ID, not the ID from the link.
    EXPECT_EQ(
        svc.requests_to("POST", kAttach)[0].body,
        R"({"workerId":")" + std::string(kWorkerId) + R"(","databaseKey":"orders","collectionId":")" + kDs + R"("})");

    r = in_project({"workers", "databases", "attach", "orders", kDb, "--yes", "--json"});
    EXPECT_EQ(r.out, "{\n  \"databaseKey\": \"orders\",\n  \"collectionId\": \"" + std::string(kDs) + "\"\n}\n");

    r = human({"workers", "databases", "attach", "orders", kDb, "--yes"});
    // In human mode the confirmation and the address go to standard error, and standard output
    // stays empty.
    EXPECT_EQ(r.terminal, "");
    EXPECT_EQ(r.err, "\xE2\x9C\x94 Database 'orders' attached\ndatabase: " + svc.base_url() + "/ds/" + kDs + "\n");

    // An ID the service does not know as a database is a data source ID already.
    std::string other = "11111111-2222-4333-8444-555555555555";
    // A lookup that ends in object_not_found doesn't stop the command: the ID is passed on as it
    // is, and the attach call decides whether it is valid.
    svc.on("GET", "/v1/databases/" + other, Reply::json(404, R"({"code":"object_not_found","message":"no"})"));
    svc.on("POST", kAttach, Reply::json(404, R"({"name":"NotFound","message":"unknown collection"})"));
    r = in_project({"workers", "databases", "attach", "orders", other, "--yes"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    // The hint repeats the ID as given, because a 404 from the attach call can mean a wrong ID or
    // a different workspace.
    EXPECT_EQ(r.err, "error: Failed to attach worker database (404 Not Found NotFound): unknown collection\n"
                     "  hint: Check that `" +
                         other +
                         "` is a database in this workspace and that the worker and "
                         "database share the same workspace.\n");
    // The ID went out unchanged, as the lookup found nothing to replace it with.
    EXPECT_EQ(json::parse(svc.requests_to("POST", kAttach).back().body)["collectionId"], other);
}

TEST_F(WorkersIntegrations, DatabasesDetach) {
    svc.on("POST", kDetach,
           Reply::json(200, json{{"databaseKey", "orders"}, {"collectionId", kDs}, {"released", true}}.dump()));
    auto r = in_project({"workers", "databases", "detach", "orders"});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    // Unlike attach, detach prints no warning first: nothing is overwritten, so the whole of
    // standard error is the refusal and its hint.
    EXPECT_EQ(r.err, "error: Detaching database 'orders' requires confirmation.\n"
                     "  hint: Use --yes to detach without confirmation in a non-interactive environment.\n");
    Streams all{true, true, true};
    r = in_project({"workers", "databases", "detach", "orders"}, all, {type_when("(y/N)", "n")});
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_NE(r.terminal.find("Detach database 'orders' from worker " + std::string(kWorkerId) +
                              "? The database and its data stay in place."),
              std::string::npos)
        << r.terminal;
    // Covers the refused and the declined run. A key needs no lookup, so not even a read request
    // is sent before the confirmation.
    EXPECT_EQ(svc.request_count(), 0u);

    r = in_project({"workers", "databases", "detach", "orders", "--yes"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // The third field is the released flag from the answer.
    EXPECT_EQ(r.out, "orders\t" + std::string(kDs) + "\ttrue\n");
    EXPECT_EQ(svc.requests_to("POST", kDetach)[0].body,
              R"({"workerId":")" + std::string(kWorkerId) + R"(","databaseKey":"orders"})");

    // By data source: the link is resolved and the answer's missing key is the option's value.
    svc.on("GET", "/v1/databases/" + std::string(kDb),
           Reply::json(200, json{{"data_sources", {{{"id", kDs}, {"name", "Orders"}}}}}.dump()));
    // This answer leaves out databaseKey, so the command has to fill that field of its output
    // itself.
    svc.on("POST", kDetach, Reply::json(200, json{{"collectionId", kDs}, {"released", false}}.dump()));
    r = in_project({"workers", "databases", "detach", "--data-source",
                    "https://app.vellix.com/Orders-40e104cd477e81be9aaef5322cd1cb74", "--yes", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // databaseKey shows the database ID taken from the link, in dashed form, while collectionId
    // shows the data source it was resolved to.
    EXPECT_EQ(r.out, "{\n  \"databaseKey\": \"" + std::string(kDb) + "\",\n  \"collectionId\": \"" + kDs +
                         "\",\n  \"released\": false\n}\n");
    // The request names the data source in place of a databaseKey; the two forms aren't sent
    // together.
    EXPECT_EQ(svc.requests_to("POST", kDetach).back().body,
              R"({"workerId":")" + std::string(kWorkerId) + R"(","collectionId":")" + kDs + R"("})");
    // With released false the detach still succeeds, but the message says that the database was
    // already gone.
    r = human({"workers", "databases", "detach", "orders", "--yes"});
    EXPECT_EQ(r.err, "\xE2\x9C\x94 Database 'orders' detached; database was already trashed or deleted\n");

    // This conflict gets a hint of its own: the binding changed in the meantime, so repeating the
    // command is the way forward.
    svc.on("POST", kDetach, Reply::json(409, R"({"name":"DynamoConditionalCheckError","message":"changed"})"));
    r = in_project({"workers", "databases", "detach", "orders", "--yes"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_EQ(r.err, "error: Failed to detach worker database (409 Conflict DynamoConditionalCheckError): changed\n"
                     "  hint: The database binding changed while this command was running. Run the detach command "
                     "again.\n");

    // Neither a key nor --data-source, or both: refused by the parser.
    EXPECT_EQ(in_project({"workers", "databases", "detach", "--yes"}).exit_code, 2);
    EXPECT_EQ(in_project({"workers", "databases", "detach", "orders", "--data-source", kDs}).exit_code, 2);
}

}  // namespace
}  // namespace vlx::test
