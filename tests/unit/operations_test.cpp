// The operations of the internal RPC client against the fake service: every operation once
// (path, bearer token, exact body, decoded answer), answers that do not decode, streams, and
// webhook URLs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fd_capture.h"
#include "internal_service.h"
#include "json/json.h"
#include "records/apps.h"
#include "records/availability.h"
#include "records/capabilities.h"
#include "records/databases.h"
#include "records/exec_stream.h"
#include "records/oauth.h"
#include "records/runs.h"
#include "records/secrets.h"
#include "records/syncs.h"
#include "records/tools.h"
#include "records/uploads.h"
#include "records/usage.h"
#include "records/workers.h"
#include "records/workflow_runs.h"
#include "rpc/client.h"
#include "scoped_env.h"
#include "support/fake_service.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

// An answer whose connection closes in the middle of its body.
test::Reply cut_short(int status, std::string body) {
    // The reply has a complete, well-formed length but only part of it arrives: a 14-byte body is
    // reported further down as closed after 7 bytes.
    test::Reply reply = test::Reply::text(status, std::move(body));
    reply.drop = test::Reply::Drop::mid_body;
    return reply;
}

using test::FakeService;
using test::Reply;

using Service = test::InternalService;

template <class T>
std::string text_of(const T& value) {
    // A record that cannot be written becomes its error message in angle brackets, so the
    // comparison fails with a readable text instead of reading an empty result.
    auto text = json::serialize(value);
    return text ? *text : "<" + text.error().message() + ">";
}

// The decoded answer as compact JSON, or the error's message.
template <class T>
std::string outcome(const Result<T>& result) {
    // The error is checked first because the value may be read only on success. The prefix keeps a
    // failure from looking like a decoded answer in the comparison.
    if (!result) return "error: " + result.error().message();
    return text_of(*result);
}
// Operations without an answer record have nothing to write back, so success is the plain word
// `ok`. Rows for such operations therefore need `expected` set.
std::string outcome(const Status& status) { return status ? "ok" : "error: " + status.error().message(); }

// Gives the same worker on each call, so the answer a row sends and the record it expects back
// agree. Fields not set here keep the defaults of `Worker`.
Worker sample_worker() {
    Worker w;
    w.worker_id = "w1";
    w.name = "Alpha";
    w.space_id = "s1";
    w.created_at = "2026-01-01T00:00:00Z";
    w.updated_at = "2026-01-02T00:00:00Z";
    return w;
}

// One row of the table below. An empty `expected` means that the call must give `answer`
// unchanged, which is a round trip: the record is written to JSON, sent, decoded and written
// again.
struct OperationCase {
    std::string operation;
    std::string body;    // the exact request body
    std::string answer;  // the answer body; the decoded record must write back to it
    std::function<std::string(InternalApiClient&)> call;
    std::string expected = {};  // what `call` gives, when not the answer itself
};

// Runs the table against one fake service. Each row installs its answer, makes one call, compares
// the outcome and then inspects the request that arrived. A new operation needs only a new row,
// provided its body is given exactly as sent.
TEST(InternalApiOperations, EveryOperationSendsItsBodyAndDecodesItsAnswer) {
    ListWorkersResponse workers{test::raw_list<Worker>({sample_worker()})};
    GetWorkerUsageResponse usage;
    usage.worker = sample_worker();
    ListRunsResponse runs;
    runs.next_cursor = "c2";
    GetOauthTokenResponse oauth_token;
    oauth_token.access_token = "at";
    ListCapabilitiesResponse capabilities;
    capabilities.webhook_base_url = "https://hooks";
    // The keys are given as b, a, but nlohmann::json keeps object keys sorted, so the request
    // bodies below carry `{"a":[true],"b":1}`.
    const auto args = nlohmann::json::parse(R"({"b":1,"a":[true]})");
    // Shared by the two lambdas below: `collect` fills it during a streaming call and `collected`
    // reads and empties it afterwards. Both capture it by reference, so it must outlive the
    // table's calls.
    std::vector<std::string> lines;
    auto collect = [&lines](std::string_view line) -> Status {
        lines.emplace_back(line);
        return {};
    };
    // The streaming call is this function's argument, so it has finished before the body reads
    // `lines`. Clearing them keeps one streaming row from leaking into the next. Two lines after a
    // success give `ok|first|second`.
    auto collected = [&lines](const Status& status) {
        std::string out = outcome(status);
        for (const auto& line : lines) out += "|" + line;
        lines.clear();
        return out;
    };
    // The second line has no newline at its end, so the streaming rows also require that a last,
    // unterminated line reaches the handler.
    const std::string stream = "{\"_tag\":\"log\"}\n{\"_tag\":\"result\"}";

    // Where an operation has optional arguments, rows give it with and without them: an absent
    // cursor or description is left out of the body rather than sent as null, while the null
    // context of the sync dry run is sent as `"context":null`. Rows whose answer is empty or not
    // JSON expect `ok`, since those operations do not decode what comes back.
    const std::vector<OperationCase> cases = {
        {"workersListWorkers", "{}", text_of(workers), [](auto& c) { return outcome(c.list_workers()); }},
        {"workersGetWorker", R"({"workerId":"w1"})", text_of(GetWorkerResponse{sample_worker()}),
         [](auto& c) { return outcome(c.get_worker("w1")); }},
        {"workersCreateWorker", R"({"name":"Alpha","uploadType":"source"})", text_of(CreateWorkerResponse{}),
         [](auto& c) { return outcome(c.create_worker("Alpha", "source")); }},
        {"workersUpdateWorker", R"({"workerId":"w1","uploadType":"bundle"})", text_of(UpdateWorkerResponse{}),
         [](auto& c) { return outcome(c.update_worker("w1", "bundle")); }},
        {"workersRenameWorker", R"({"workerId":"w1","name":"Beta"})", text_of(RenameWorkerResponse{sample_worker()}),
         [](auto& c) { return outcome(c.rename_worker("w1", "Beta")); }},
        {"workersDeleteWorker", R"({"workerId":"w1"})", "not json",
         [](auto& c) { return outcome(c.delete_worker("w1")); }, "ok"},
        {"workersBuildWorker", R"({"workerId":"w1","stream":true})", stream,
         [&](auto& c) { return collected(c.build_worker("w1", collect)); },
         "ok|{\"_tag\":\"log\"}|{\"_tag\":\"result\"}"},
        {"workersGetAvailability", "{}", text_of(WorkersAvailabilityResponse{}),
         [](auto& c) { return outcome(c.get_availability()); }},
        {"workersGetUsage", R"({"workerId":"w1"})", text_of(usage),
         [](auto& c) { return outcome(c.get_worker_usage("w1")); }},
        {"workersDownloadSource", R"({"workerId":"w1"})",
         text_of(DownloadWorkerSourceResponse{"w1", "s1", "https://dl"}),
         [](auto& c) { return outcome(c.download_worker_source("w1")); }},
        {"workersCreateWorkerFromTemplate", R"({"name":"Alpha","template":"tpl"})", text_of(TemplateWorkerResponse{}),
         [](auto& c) { return outcome(c.create_worker_from_template("tpl", "Alpha")); }},
        {"workersListCapabilities", R"({"workerId":"w1"})", text_of(capabilities),
         [](auto& c) { return outcome(c.list_capabilities("w1")); }},
        {"workersFetchAndSaveCapabilities", R"({"workerId":"w1","deployRunId":"r1","markDeploymentComplete":true})",
         text_of(FetchAndSaveCapabilitiesResponse{}),
         [](auto& c) { return outcome(c.fetch_and_save_capabilities("w1", "r1", true)); }},
        {"workersUpdateCapabilityDisabled",
         R"({"workerId":"w1","capabilityKey":"k","capabilityType":"sync","disabled":true})",
         text_of(UpdateCapabilityDisabledResponse{}),
         [](auto& c) { return outcome(c.update_capability_disabled("w1", "k", "sync", true)); }},
        {"workersUpdateWebhookSyncVerificationEnabled", R"({"workerId":"w1","capabilityKey":"k","enabled":false})",
         text_of(UpdateWebhookSyncVerificationEnabledResponse{}),
         [](auto& c) { return outcome(c.update_webhook_sync_verification_enabled("w1", "k", false)); }},
        {"workersRunCapability", R"({"workerId":"w1","capabilityKey":"k","args":{"a":[true],"b":1},"stream":false})",
         text_of(RunCapabilityResult{json::RawValue(nlohmann::json{{"x", 1}})}),
         [&](auto& c) { return outcome(c.run_capability("w1", "k", args)); }},
        {"workersRunCapability", R"({"workerId":"w1","capabilityKey":"k","args":{"a":[true],"b":1},"stream":true})",
         stream, [&](auto& c) { return collected(c.run_capability_streaming("w1", "k", args, collect)); },
         "ok|{\"_tag\":\"log\"}|{\"_tag\":\"result\"}"},
        {"workersRunCapability", R"({"workerId":"w1","capabilityKey":"k","context":null,"stream":false})",
         text_of(SyncDryRunResponseWrapper{}), [](auto& c) { return outcome(c.dry_run_sync("w1", "k", nullptr)); }},
        {"workersListRunsForWorker", R"({"workerId":"w1","pageSize":20})", text_of(runs),
         [](auto& c) { return outcome(c.list_runs("w1", 20, std::nullopt)); }},
        {"workersListRunsForWorker", R"({"workerId":"w1","pageSize":5,"cursor":"c1"})", text_of(runs),
         [](auto& c) { return outcome(c.list_runs("w1", 5, "c1")); }},
        {"workersGetRunLogs", R"({"workerId":"w1","runId":"r1"})", text_of(GetRunLogsResponse{"line\n"}),
         [](auto& c) { return outcome(c.get_run_logs("w1", "r1")); }},
        {"workersListSecrets", R"({"workerId":"w1"})",
         text_of(ListSecretsResponse{test::raw_list<Secret>({Secret{"K", "t"}})}),
         [](auto& c) { return outcome(c.list_secrets("w1")); }},
        {"workersUpsertSecrets", R"({"workerId":"w1","secrets":[{"key":"B","value":"2"},{"key":"A","value":"1"}]})", "",
         [](auto& c) {
             // Secrets travel as a list and keep the caller's order, so B stays before A in the
             // body, unlike the keys of an argument object.
             return outcome(c.upsert_secrets("w1", {{"B", "2"}, {"A", "1"}}));
         },
         "ok"},
        {"workersDeleteSecret", R"({"workerId":"w1","key":"K"})", "",
         [](auto& c) { return outcome(c.delete_secret("w1", "K")); }, "ok"},
        {"workersPullEnv", R"({"workerId":"w1"})", text_of(PullEnvResponse{test::raw_list<PullEnvEntry>({{"K", "v"}})}),
         [](auto& c) { return outcome(c.pull_env("w1")); }},
        {"workersGetSyncStatus", R"({"workerId":"w1"})", text_of(GetSyncStatusResponse{}),
         [](auto& c) { return outcome(c.get_sync_status("w1")); }},
        {"workersSyncStateGet", R"({"workerId":"w1","capabilityKey":"k"})", text_of(SyncStateGetResponse{}),
         [](auto& c) { return outcome(c.get_sync_state("w1", "k")); }},
        {"workersSyncStateReset", R"({"workerId":"w1","capabilityKey":"k"})", text_of(SyncStateResetResponse{true}),
         [](auto& c) { return outcome(c.reset_sync_state("w1", "k")); }},
        {"workersSyncForceRun", R"({"workerId":"w1","capabilityKey":"k"})", text_of(SyncForceRunResponse{true}),
         [](auto& c) { return outcome(c.force_run_sync("w1", "k")); }},
        {"workersStartOauth", R"({"workerId":"w1","oauthCapabilityKey":"o"})", text_of(StartOauthResponse{}),
         [](auto& c) { return outcome(c.start_oauth("w1", "o")); }},
        {"workersGetOauthRedirectUri", "{}", text_of(GetOauthRedirectUriResponse{"https://cb"}),
         [](auto& c) { return outcome(c.get_oauth_redirect_uri()); }},
        {"workersGetOauthToken", R"({"workerId":"w1","oauthCapabilityKey":"o"})", text_of(oauth_token),
         [](auto& c) { return outcome(c.get_oauth_token("w1", "o")); }},
        {"workersListDatabases", R"({"workerId":"w1"})", text_of(ListDatabasesResponse{}),
         [](auto& c) { return outcome(c.list_databases("w1")); }},
        {"workersAttachDatabase", R"({"workerId":"w1","databaseKey":"db","collectionId":"c1"})",
         text_of(AttachDatabaseResponse{"c1"}), [](auto& c) { return outcome(c.attach_database("w1", "db", "c1")); }},
        {"workersDetachDatabase", R"({"workerId":"w1"})", text_of(DetachDatabaseResponse{}),
         [](auto& c) { return outcome(c.detach_database("w1", std::nullopt, std::nullopt)); }},
        {"workersListFunctions", "{}", text_of(ListFunctionsResponse{}),
         [](auto& c) { return outcome(c.list_functions()); }},
        {"workersDescribeFunction", R"({"functionName":"f"})", text_of(DescribeFunctionResponse{}),
         [](auto& c) { return outcome(c.describe_function("f")); }},
        {"workersCallFunction", R"({"functionName":"f","functionArgs":{"a":1,"b":"x"}})",
         text_of(CallFunctionResponse{json::RawValue(nlohmann::json{{"ok", true}})}),
         [](auto& c) {
             // Passed as b, a but sent as `{"a":1,"b":"x"}`: the arguments form an object with
             // sorted keys, and the number and the string keep their JSON types.
             return outcome(c.call_function("f", {{"b", "x"}, {"a", 1}}));
         }},
        {"appsCreateApp", R"({"name":"App"})", text_of(CreateAppResponse{App{"a1"}}),
         [](auto& c) { return outcome(c.create_app("App", std::nullopt)); }},
        {"appsCreateApp", R"({"name":"App","description":"d"})", text_of(CreateAppResponse{App{"a1"}}),
         [](auto& c) { return outcome(c.create_app("App", "d")); }},
        {"appsCreateBuild", R"({"appId":"a1"})", text_of(CreateAppBuildResponse{}),
         [](auto& c) { return outcome(c.create_app_build("a1")); }},
        {"appsCompleteBuild", R"({"appId":"a1","version":7})", stream,
         [&](auto& c) { return collected(c.complete_app_build("a1", 7, collect)); },
         "ok|{\"_tag\":\"log\"}|{\"_tag\":\"result\"}"},
        {"appsInstallAppResources", R"({"workerId":"w1"})", "",
         [](auto& c) { return outcome(c.install_app_resources("w1")); }, "ok"},
        {"workersListWorkflowRuns", R"({"workerId":"w1","pageSize":10})", text_of(ListWorkflowRunsResponse{}),
         [](auto& c) { return outcome(c.list_workflow_runs("w1", std::nullopt, std::nullopt, 10, std::nullopt)); }},
        {"workersListWorkflowRuns",
         R"({"workerId":"w1","workflowKey":"wf","status":"failed","pageSize":10,"cursor":"c"})",
         text_of(ListWorkflowRunsResponse{}),
         [](auto& c) { return outcome(c.list_workflow_runs("w1", "wf", "failed", 10, "c")); }},
        {"workersGetWorkflowRun", R"({"workerId":"w1","runId":"r1","attemptRunId":"a1"})",
         text_of(GetWorkflowRunResponse{}), [](auto& c) { return outcome(c.get_workflow_run("w1", "r1", "a1")); }},
        {"workersGetWorkflowRunLogs", R"({"workerId":"w1","runId":"r1"})", text_of(GetWorkflowRunLogsResponse{}),
         [](auto& c) { return outcome(c.get_workflow_run_logs("w1", "r1", std::nullopt)); }},
        {"workersListWorkflowRunAttempts", R"({"workerId":"w1","runId":"r1","pageSize":3})",
         text_of(ListWorkflowRunAttemptsResponse{}),
         [](auto& c) { return outcome(c.list_workflow_run_attempts("w1", "r1", 3, std::nullopt)); }},
        {"workersCancelWorkflowRun", R"({"workerId":"w1","runId":"r1"})", text_of(CancelWorkflowRunResponse{}),
         [](auto& c) { return outcome(c.cancel_workflow_run("w1", "r1", std::nullopt)); }},
    };

    // One service and one client serve the whole table, so anything a row leaves behind must be
    // reset or replaced by the next one.
    Service service;
    auto client = service.client();
    for (const OperationCase& c : cases) {
        // The body is part of the trace because several rows share an operation name, such as the
        // three for `workersRunCapability`.
        SCOPED_TRACE(c.operation + " " + c.body);
        // Without this the requests of earlier rows would still be listed, and the check for
        // exactly one request would fail from the second row on.
        service.svc.clear_requests();
        // Extra keys in an answer are ignored.
        std::string answer = c.answer;
        // The key goes in right after the opening brace: `{"a":1}` becomes
        // `{"extra":[1,{}],"a":1}`. An answer of `{}` is skipped, since the trailing comma would
        // make it invalid JSON. Rows with an `expected` are skipped because streams also start
        // with `{"`, yet their lines are compared as received.
        if (answer.starts_with("{\"") && c.expected.empty()) answer.insert(1, "\"extra\":[1,{}],");
        // Installed before the call, and again in each row, because rows for the same operation
        // can carry different answers.
        service.svc.on("POST", "/api/v3/" + c.operation, Reply::json(200, answer));
        // The comparison uses `c.answer`, not the altered copy, so an extra key that survived
        // decoding would show up here.
        EXPECT_EQ(c.call(client), c.expected.empty() ? c.answer : c.expected);
        auto requests = service.svc.requests();
        // Exactly one request means that the call neither repeats itself nor contacts another
        // endpoint. The assertion has to stop the test here, because the lines below read
        // `requests[0]`.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].path, "/api/v3/" + c.operation);
        EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok");
        EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
        // Compared as text rather than as parsed JSON, so key order, spacing and omitted optional
        // fields all count.
        EXPECT_EQ(requests[0].body, c.body);
    }
}

// Two ways for a 200 answer to be unusable: complete JSON of the wrong shape, and a body that ends
// early. Both share the error kind and exit code, and the headline tells them apart.
TEST(InternalApiOperations, AnswersThatDoNotDecodeOrArriveCutShort) {
    struct Case {
        std::string name;
        Reply reply;
        std::string message;  // as reported: a transfer failure names what arrived, never a parse error
    };
    // In the first row `workers` is an object where a list is needed. In the second, the 7 bytes
    // that arrive would not parse either, so the transfer failure has to be noticed before
    // decoding is tried.
    const std::vector<Case> cases = {
        {"2xx body that does not decode", Reply::json(200, R"({"workers":{}})"),
         "Failed to parse list workers response"},
        {"2xx body cut short", cut_short(200, R"({"workers":[]})"),
         "Failed to list workers: the connection closed after 7 of 14 bytes"},
    };
    Service service;
    auto client = service.client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the answer of the previous row on the same path, so the client can stay the
        // same.
        service.svc.on("POST", "/api/v3/workersListWorkers", c.reply);
        auto result = client.list_workers();
        // The checks below read the error, which exists only on failure, so a success must end the
        // test here.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind(), CliError::Kind::RequestWithHint);
        // The headline is compared on its own; the underlying failure is kept separately as the
        // cause, which must be present.
        EXPECT_EQ(result.error().headline(), c.message);
        // The kind has room for a hint, but neither of these failures supplies one.
        EXPECT_EQ(result.error().hint(), std::nullopt);
        EXPECT_EQ(result.error().exit_code(), 5);
        EXPECT_NE(result.error().cause(), nullptr);
    }
}

// Walks one client through four kinds of answer in turn: a refusal, an empty success, a stream
// that breaks and a stream that its handler stops. Each registration applies to the calls that
// follow it, so the order of the steps matters.
TEST(InternalApiOperations, FailureTextsAndStreams) {
    Service service;
    auto client = service.client();
    // The pattern covers every operation path, so a single registration answers both of the
    // different calls below.
    service.svc.on_regex("POST", "/api/v3/.*", Reply::json(400, R"({"name":"Refused","message":"no"})"));
    // The message is put together from several sources: the capability type passed in
    // (`workflow`), the status 400 with its reason, and then `name` and `message` from the answer
    // body.
    EXPECT_EQ(client.update_capability_disabled("w", "k", "workflow", true).error().message(),
              "Unable to update workflow capability (400 Bad Request Refused): no");
    EXPECT_EQ(client.delete_secret("w", "K").error().message(),
              "Failed to unset environment variable (400 Bad Request Refused): no");

    // Operations without an answer record take any 2xx body; streams report a broken body.
    service.svc.on_regex("POST", "/api/v3/.*", Reply::empty(204));
    // A 204 has no body at all, so this succeeds only because the operation does not try to decode
    // one.
    EXPECT_TRUE(client.delete_worker("w"));
    // The body holds one complete line and the start of a second, and the connection closes before
    // its end. The status is still 200, so the failure can only be noticed while the stream is
    // being read.
    service.svc.on_regex("POST", "/api/v3/.*", cut_short(200, "{\"_tag\":\"log\"}\n{\"_tag\""));
    std::vector<std::string> lines;
    Status built = client.build_worker("w", [&](std::string_view line) -> Status {
        lines.emplace_back(line);
        return {};
    });
    // Needed before the error is read: a broken stream must not pass for one that ended normally,
    // even though the status was a success.
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().message(), "Failed to read build stream");
    EXPECT_EQ(built.error().exit_code(), 5);

    // The handler's own error ends the stream and is the result.
    service.svc.on_regex("POST", "/api/v3/.*", Reply::text(200, "a\nb\nc\n"));
    // The vector may still hold lines from the broken build stream, and the comparison at the end
    // is against its whole content.
    lines.clear();
    Status stopped = client.run_capability_streaming("w", "k", nullptr, [&](std::string_view line) -> Status {
        lines.emplace_back(line);
        // The line is stored before the error is returned, so `b` is among the collected lines
        // while `c` is not delivered any more.
        if (line == "b") return CliError::other("stop here");
        return {};
    });
    EXPECT_EQ(stopped.error().message(), "stop here");
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
}

// The answer lacks its closing brace, so decoding fails in each run, and the runs differ only in
// the two client flags. That shows what the trace holds for an answer that cannot be used.
TEST(InternalApiOperations, ListCapabilitiesTracesItsAnswerBody) {
    Service service;
    service.svc.on("POST", "/api/v3/workersListCapabilities",
                   Reply::json(200, R"({"capabilities":[], "webhookBaseUrl":null)"));
    // Makes a fresh client for each combination of flags, checks that the failure is the same
    // whatever the flags are, and returns what was written during the call.
    auto run = [&](bool verbose, bool unsafe) {
        auto client = service.client(verbose, unsafe);
        // Capturing has to start before the call and be taken after it, so that the trace holds
        // the output of this one request.
        test::CaptureFd err;
        auto result = client.list_capabilities("w1");
        std::string trace = err.take();
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error().kind(), CliError::Kind::ResponseParse);
        EXPECT_EQ(result.error().message(), "Failed to parse list capabilities response");
        return trace;
    };
    // The unsafe flag alone prints nothing; it only changes what a verbose trace shows.
    EXPECT_EQ(run(false, true), "");
    std::string redacted = run(true, false);
    EXPECT_NE(redacted.find("> POST " + service.svc.url("/api/v3/workersListCapabilities")), std::string::npos);
    // The header's name stays visible while its value is replaced, so a reader can still tell that
    // a token was sent.
    EXPECT_NE(redacted.find("> authorization: <redacted>"), std::string::npos) << redacted;
    EXPECT_NE(redacted.find("< 200 OK"), std::string::npos);
    // The body is traced before the decoding fails.
    EXPECT_NE(redacted.find("\"webhookBaseUrl\":null"), std::string::npos) << redacted;
    // Searches the whole trace, not just the header line, so the token may not turn up anywhere
    // else in it either.
    EXPECT_EQ(redacted.find("tok"), std::string::npos);
    // The bearer token appears in full only when both flags are set.
    EXPECT_NE(run(true, true).find("Bearer tok"), std::string::npos);
}

// Covers which capabilities get webhook URLs and how those are formed. The first call has no base
// URL and must change nothing; the second has one and fills the gaps.
TEST(FillWebhookUrls, BuildsMissingUrlsFromUniqueIds) {
    // Leaving `ids` empty as an optional gives a capability without any state, which is a
    // different case from a state with an empty list.
    auto webhook = [](std::string key, std::optional<std::vector<std::string>> ids,
                      std::vector<std::string> urls = {}) {
        Capability c;
        c.tag = "webhook";
        c.key = std::move(key);
        if (ids) c.state = CapabilityState{test::raw_list(*ids), std::nullopt};
        c.webhook_urls = test::raw_list(urls);
        return c;
    };
    // In order: two ids, URLs already present, no state, and an id and key with characters that
    // need escaping. The checks below refer to these positions.
    std::vector<Capability> caps = {webhook("k", std::vector<std::string>{"a", "b"}),
                                    webhook("kept", std::vector<std::string>{"x"}, {"https://given"}),
                                    webhook("no-state", std::nullopt), webhook("k/2", std::vector<std::string>{"c d"})};
    // Has an id and no URLs, just like a webhook that would be filled, so its tag is the only
    // reason for it to stay empty.
    Capability sync = webhook("s", std::vector<std::string>{"z"});
    sync.tag = "sync";
    caps.push_back(sync);

    // Works on a copy, so `caps` remains as the reference for the comparison and as untouched
    // input for the second call.
    auto unchanged = caps;
    fill_webhook_urls(unchanged, std::nullopt, "W", "K");
    // Both lists are wrapped in a response and compared as JSON text, which covers every field
    // that is written, not just the URLs.
    EXPECT_EQ(text_of(ListCapabilitiesResponse{test::raw_list(unchanged), std::nullopt}),
              text_of(ListCapabilitiesResponse{test::raw_list(caps), std::nullopt}));

    fill_webhook_urls(caps, "https://B//", "W", "K");
    // One URL for each id, in the order of the ids. The path ends with the id followed by the
    // capability's key, so `a` and `k` give `/a/k`.
    EXPECT_EQ(caps[0].webhook_urls.decoded().value(),
              (std::vector<std::string>{"https://B/webhooks/worker/W/K/a/k", "https://B/webhooks/worker/W/K/b/k"}));
    // A URL that is already there is kept as it is, and none is added for the id `x`.
    EXPECT_EQ(caps[1].webhook_urls.decoded().value(), (std::vector<std::string>{"https://given"}));
    EXPECT_TRUE(caps[2].webhook_urls.empty());
    // Each part is percent-encoded separately: `c d` becomes `c%20d` and `k/2` becomes `k%2F2`, so
    // a slash inside a key cannot add a path segment.
    EXPECT_EQ(caps[3].webhook_urls.decoded().value(),
              (std::vector<std::string>{"https://B/webhooks/worker/W/K/c%20d/k%2F2"}));
    EXPECT_TRUE(caps[4].webhook_urls.empty());
}

}  // namespace
}  // namespace vlx
