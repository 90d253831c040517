// Text from the service reaches a person only as text. Every human-mode output that shows service
// text runs against a fake service whose every free-text field carries a clipboard write, a screen
// clear, a hyperlink to another address, a one-byte CSI (U+009B), DEL and BEL, once with standard
// output and error on a terminal (colours on) and once on pipes. Past the program's own styles,
// no ESC, C1 control, BEL or DEL may reach the terminal (and so no hyperlink: the terminal
// variables given ask for none); a listing on a pipe is plain output and stays exact, so only its
// standard error is checked there. Tokens that carry the hostile text are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/service_commands.h"
#include "e2e/signing_key.h"
#include "e2e/terminal_bytes.h"

namespace vlx::test {
namespace {

// The hostile text, between visible words so that a row can show it was printed.
const std::string kHostile =
    "Hostile \x1b]52;c;SGVsbG8=\x07 \x1b[2J \x1b]8;;http://evil/\x1b\\evil link\x1b]8;;\x1b\\ \xc2\x9b DEL\x7f BEL\x07 end";
// What a row's replies and files say in place of the hostile text.
constexpr std::string_view kPlaceholder = "{H}";

// A string's content as JSON escapes: C0 controls as \u00XX, and C1 controls and DEL too unless
// `keep_c1_and_del` (as the program's own JSON writer leaves them in the files it stores).
std::string json_escaped(std::string_view text, bool keep_c1_and_del = false) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        unsigned code = c;
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            code = static_cast<unsigned char>(text[++i]);
        } else if (c >= 0x80) {
            out += text[i];
            continue;
        }
        if (code == '"' || code == '\\') {
            out += '\\';
            out += static_cast<char>(code);
        } else if (code >= 0x80 && keep_c1_and_del) {
            out += '\xc2';
            out += static_cast<char>(code);
        } else if (code < 0x20 || (code >= 0x7f && !keep_c1_and_del)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", code);
            out += escape;
        } else {
            out += static_cast<char>(code);
        }
    }
    return out;
}

// `text` with the placeholder replaced: by JSON escapes in JSON (those of a file the program
// stored when `stored`), by the bytes themselves elsewhere.
std::string with_hostile_text(std::string text, bool stored = false) {
    static const std::string escaped = json_escaped(kHostile);
    static const std::string stored_escaped = json_escaped(kHostile, true);
    const bool json = !text.empty() && (text.front() == '{' || text.front() == '[');
    const std::string& hostile = !json ? kHostile : stored ? stored_escaped : escaped;
    for (std::size_t at = text.find(kPlaceholder); at != std::string::npos; at = text.find(kPlaceholder, at)) {
        text.replace(at, kPlaceholder.size(), hostile);
        at += hostile.size();
    }
    return text;
}

constexpr const char* kRun = "5d1c0e2f-3a4b-4c6d-9e8f-001122334455";
constexpr const char* kAttempt = "aaaaaaaa-0000-4000-8000-000000000001";

// A route of the fake service: method, path (a regular expression) and the body it answers (JSON
// when it starts with '{' or '[', text otherwise), with its status.
struct Route {
    std::string method;
    std::string path;
    std::string body;
    int status = 200;
};

// One human-mode output that shows service text.
struct HostileRow {
    ServiceCommand command;      // name, argv and directory (see service_commands.h)
    std::vector<Route> routes;   // the replies, with {H} for every free-text field
    bool human_on_pipe = false;  // standard output is for people on a pipe too
    bool refused = false;        // the service text is refused: an error and nothing on standard output
    std::map<std::string, std::string> files = {};  // stored below the home root, with {H}
    std::map<std::string, std::string> env = {};    // an empty value unsets
    std::string shown = "Hostile";                  // what the run shows of the service's answer
};

// ---------------------------------------------------------------------------
// Replies shared by several rows.

const std::string kWorker = std::string(R"({"workerId":")") + kServiceId +
                            R"(","name":"{H}","spaceId":"ws-1","createdAt":"2026-01-02T03:04:05Z",)"
                            R"("updatedAt":"2026-02-03T04:05:06Z","updatedByName":"{H}"})";
const std::string kWorkflows =
    R"({"capabilities":[{"_tag":"workflow","key":"nightly","workflowData":{"name":"{H}","description":"{H}",)"
    R"("triggerTypes":["manual"],"manualInputSchema":{"properties":{"day":{"type":"string","description":"{H}"}}}}}]})";
const std::string kWorkflowRun = std::string(R"({"runId":")") + kRun + R"(","latestAttemptRunId":")" + kAttempt +
                                 R"(","workflowKey":"nightly","status":"waiting","startedAt":"{H}","endedAt":"{H}",)"
                                 R"("attemptNumber":1,"workflowInputRequest":{"name":"{H}","stepKey":"review",)"
                                 R"("requestPageId":"1f2e-3d4c","expiresAt":"{H}"}})";
const std::string kSyncStats =
    R"("stats":{"consecutiveFailureCount":1,"recentRunDurationsMs":[],"totalUpsertsProcessed":1,)"
    R"("totalDeletesProcessed":0,"cycleUpsertsProcessed":0,"cycleDeletesProcessed":0,)"
    R"("consecutiveEmptyResponseCount":0,"consecutiveHasMoreCount":0,"lastFailureErrorMessage":"{H}"})";
const std::string kSyncStatus =
    R"({"syncTasks":[{"capabilityKey":"sync-a","capabilityType":"sync","status":"error","executing":false,)"
    R"("checks":[{"slug":"execution","status":"error","description":"{H}","error":"{H}"}],"collectionId":"coll-1",)"
    R"("disabled":false,"schedule":{"type":"interval","intervalMs":300000},)" +
    kSyncStats + "}]}";
const std::string kTableSchema =
    R"({"table":{"id":"t1","name":"{H}","title":"{H}","physicalName":"t_orders","status":"active"},)"
    R"("columns":[{"id":"c1","name":"{H}","title":"{H}","physicalName":"c_title","type":"text",)"
    R"("mutability":"read_write","status":"active","selectOptions":[{"id":"o1","name":"{H}","title":"{H}",)"
    R"("color":"red"}]}],"uniqueConstraints":[]})";
const std::string kCatalog =
    R"({"items":[{"id":"v1","kind":"view","name":"{H}","title":"{H}","physicalName":"v_abc","status":"active",)"
    R"("generation":3,"updatedAt":"{H}"}],"hasMore":false})";
const std::string kSpace = std::string(R"({"id":")") + kServiceWorkspace + R"(","name":"{H}"})";

// Signed in by files (config, workspace cache and the stored token), not by the environment.
std::map<std::string, std::string> signed_in_files(const std::string& token) {
    const std::string ws(kServiceWorkspace);
    return {{"vellix/config.json", R"({"version":"1","defaultWorkspaceIds":{"prod":")" + ws + R"("}})"},
            {"vellix/workspaces.json", R"({"version":"1","environments":{"prod":{")" + ws + R"(":)" + kSpace + "}}}"},
            {"vellix/auth.json", R"({")" + ws + R"(":")" + token + R"("})"}};
}
constexpr const char* kStoredToken = "v1.tok.c2lnbg.sig";
const std::map<std::string, std::string> kSignedInByFiles = {
    {"VELLIX_API_TOKEN", ""}, {"VELLIX_WORKSPACE_ID", ""}, {"VELLIX_KEYRING", "0"}};

std::string tool(const std::string& name) { return "/v1/tools/" + name; }
std::string rpc(const std::string& name) { return "/api/v3/" + name; }

// Every human-mode output that shows service text. A new one joins in one line.
const std::vector<HostileRow>& rows() {
    const std::string id(kServiceId);
    const std::string run(kRun);
    static const std::vector<HostileRow> all = {
        // Diagnostics and account.
        {{"doctor", {"doctor"}, ""},
         {{"GET", "/latest.txt", "0.0.1"},
          {"POST", rpc("workersListWorkers"), R"({"name":"InternalError","message":"{H}"})", 500},
          {"GET", "/v1/users/me", R"({"object":"user","id":"u1","name":"{H}"})"}},
         true,
         false,
         signed_in_files(kStoredToken),
         kSignedInByFiles},
        {{"debug", {"debug"}, ""}, {}, true, false, signed_in_files(kStoredToken), kSignedInByFiles},
        {{"whoami", {"whoami"}, ""},
         {{"GET", "/v1/users/me",
           R"({"type":"bot","name":"{H}","object":"user","id":"u-1","bot":{"workspace_name":"{H}","workspace_id":"w1",)"
           R"("owner":{"type":"user","user":{"name":"{H}","id":"u-2","person":{"email":"{H}"}}}}})"}}},
        {{"auth token", {"auth", "token"}, ""}, {}, false, true, signed_in_files("{H}"), kSignedInByFiles},
        {{"tokens rotate", {"tokens", "rotate"}, ""},
         {{"POST", "/v1/oauth/token", R"({"access_token":"{H}","expires_in":86400})"}},
         false,
         true,
         {{"key.pem", kSigningKey}},
         {{"VELLIX_CLIENT_ID", "client-1"}, {"VELLIX_PRIVATE_KEY_PATH", "key.pem"}}},

        // The public API.
        {{"api ls", {"api", "ls"}, ""}, {}, false},
        {{"api <path> --help", {"api", "/v1/items/abc", "--help"}, ""}, {}, true},
        {{"api <path> --docs", {"api", "/v1/items/abc", "--docs", "-X", "GET"}, ""},
         {{"GET", "/reference/get-item.md", "# {H}\n\n{H}\n"}}},

        // Workers.
        {{"workers list", {"workers", "list"}, "worker"},
         {{"POST", rpc("workersListWorkers"), R"({"workers":[)" + kWorker + "]}"}}},
        {{"workers get", {"workers", "get"}, "worker"},
         {{"POST", rpc("workersGetWorker"), R"({"worker":)" + kWorker + "}"}}},
        {{"workers runs list", {"workers", "runs", "list"}, "worker"},
         {{"POST", rpc("workersListRunsForWorker"),
           R"({"runs":[{"workerId":"w","spaceId":"s","runId":"r-1","name":"{H}","actorName":"{H}","exitCode":0,)"
           R"("startedAt":"2026-01-01T00:00:00Z","endedAt":"2026-01-01T00:01:00Z"}]})"}}},
        {{"workers runs logs", {"workers", "runs", "logs", run}, "worker"},
         {{"POST", rpc("workersGetRunLogs"), R"({"logs":"{H}\n{H}"})"}}},
        {{"workers exec --stream", {"workers", "exec", "k", "--stream"}, "worker"},
         {{"POST", rpc("workersRunCapability"),
           R"({"_tag":"log","event":{"stream":"stdout","data":"{H}"}})"
           "\n"
           R"({"_tag":"log","event":{"stream":"stderr","data":"{H}"}})"
           "\n"
           R"({"_tag":"result","result":{"n":1}})"
           "\n"}}},
        {{"workers usage", {"workers", "usage"}, "worker"},
         {{"POST", rpc("workersGetUsage"),
           R"({"worker":)" + kWorker +
               R"(,"days":30,"usage":{"sandboxCount":7,"credits":2.0,"activeCpuDurationMs":1500,)"
               R"("durationMs":9000,"networkIngressBytes":1,"networkEgressBytes":0},"dailyUsage":[]})"}}},
        {{"workers sync status", {"workers", "sync", "status", "--no-watch"}, "worker"},
         {{"POST", rpc("workersGetSyncStatus"), kSyncStatus}}},
        {{"workers sync state get", {"workers", "sync", "state", "get", "sync-a"}, "worker"},
         {{"POST", rpc("workersGetSyncStatus"), kSyncStatus},
          {"POST", rpc("workersSyncStateGet"),
           R"({"tasks":[{"key":"task-1","state":{"cursor":"{H}"},"initializedAt":1000,)" + kSyncStats + "}]}"}},
         true},
        {{"workers sync trigger --preview", {"workers", "sync", "trigger", "sync-a", "--preview"}, "worker"},
         {{"POST", rpc("workersGetSyncStatus"), kSyncStatus},
          {"POST", rpc("workersRunCapability"),
           R"({"result":{"done":false,"nextContext":{"cursor":"{H}"},"collectionId":"coll-1",)"
           R"("objects":[{"key":"k1","properties":{"n":"{H}"}}]}})"}},
         false,
         false,
         {},
         {{"PAGER", "cat"}}},
        {{"workers webhooks list", {"workers", "webhooks", "list"}, "worker"},
         {{"POST", rpc("workersGetWorker"), R"({"worker":)" + kWorker + "}"},
          {"POST", rpc("workersListCapabilities"),
           R"({"capabilities":[{"_tag":"webhook","key":"h","state":{"uniqueWebhookIds":["u"]}}],"webhookBaseUrl":"{H}"})"}}},
        {{"workers oauth show-redirect-url", {"workers", "oauth", "show-redirect-url"}, "worker"},
         {{"POST", rpc("workersGetOauthRedirectUri"), R"({"redirectUri":"{H}"})"}},
         true},

        // Apps and their workflows.
        {{"apps workflows list", {"apps", "workflows", "list"}, "app"},
         {{"POST", rpc("workersListCapabilities"), kWorkflows}}},
        {{"apps workflows get", {"apps", "workflows", "get", "nightly"}, "app"},
         {{"POST", rpc("workersListCapabilities"), kWorkflows}}},
        // With an ordinary run ID, a started run shows nothing else of the answer.
        {{"apps workflows trigger", {"apps", "workflows", "trigger", "nightly"}, "app"},
         {{"POST", rpc("workersRunCapability"),
           R"({"result":{"status":"running","runId":")" + run + R"(","message":"{H}"}})"}},
         true,
         false,
         {},
         {},
         run},
        {{"apps workflows runs list", {"apps", "workflows", "runs", "list"}, "app"},
         {{"POST", rpc("workersListWorkflowRuns"), R"({"runs":[)" + kWorkflowRun + "]}"}}},
        // The pending request's texts have each control character made a space, then are scrubbed
        // like all others.
        {{"apps workflows runs get", {"apps", "workflows", "runs", "get", run}, "app"},
         {{"POST", rpc("workersGetWorkflowRun"), R"({"run":)" + kWorkflowRun + "}"}},
         false,
         false,
         {},
         {},
         "Input request   Hostile  ]52;c;SGVsbG8=   [2J"},
        {{"apps workflows runs logs", {"apps", "workflows", "runs", "logs", run}, "app"},
         {{"POST", rpc("workersGetWorkflowRunLogs"),
           R"({"runId":")" + run + R"(","attemptRunId":")" + kAttempt +
               R"(","attemptNumber":1,"logs":"{H}\n","logObjectStatus":"complete"})"}}},
        {{"apps workflows runs attempts", {"apps", "workflows", "runs", "attempts", run}, "app"},
         {{"POST", rpc("workersListWorkflowRunAttempts"),
           R"({"runId":")" + run + R"(","attempts":[{"attemptRunId":")" + kAttempt +
               R"(","attemptNumber":1,"status":"error","startedAt":"{H}","endedAt":"{H}"}]})"}}},

        // Kelt.
        {{"kelt tables list", {"kelt", "tables", "list"}, ""},
         {{"POST", tool("kelt_list_tables"),
           R"({"tables":[{"id":"t1","name":"{H}","title":"{H}","physicalName":"t_x","status":"active",)"
           R"("updatedAt":"{H}","rowCountEstimate":3}],"hasMore":false})"}}},
        {{"kelt tables get", {"kelt", "tables", "get", "t1"}, ""},
         {{"POST", tool("kelt_get_table_schema"), kTableSchema}}},
        {{"kelt tables optimizations", {"kelt", "tables", "optimizations", "t1"}, ""},
         {{"POST", tool("kelt_get_table_optimization_context"),
           R"({"table":{"id":"t1","name":"{H}","title":"{H}"},"columns":[{"id":"c1","name":"{H}","title":"{H}",)"
           R"("physicalName":"c_n","type":"text","compatibleIndexTypes":["btree"]}],"indexes":[],"views":[],)"
           R"("columnUsage":[]})"}}},
        {{"kelt rows query", {"kelt", "rows", "query", "t1"}, ""},
         {{"POST", tool("kelt_query_rows"),
           R"({"columns":[{"id":"c1","name":"{H}","title":"{H}","physicalName":"name","type":"text"}],)"
           R"("rows":[{"id":"r1","cells":{"c1":"{H}"}}],"hasMore":false,"limit":100})"}}},
        {{"kelt catalog list", {"kelt", "catalog", "list"}, ""}, {{"POST", tool("kelt_list_catalog"), kCatalog}}},
        {{"kelt views list", {"kelt", "views", "list"}, ""}, {{"POST", tool("kelt_list_catalog"), kCatalog}}},
        {{"kelt views get", {"kelt", "views", "get", "v1"}, ""},
         {{"POST", tool("kelt_get_sql_view"),
           R"({"id":"v1","name":"{H}","title":"{H}","physicalName":"v_abc","status":"active","generation":7,)"
           R"("updatedAt":"{H}","physicalSql":"{H}","columns":[{"name":"{H}","pgType":"int4","keltType":"number"}]})"}}},
        {{"kelt jobs list", {"kelt", "jobs", "list"}, ""},
         {{"POST", tool("kelt_list_jobs"),
           R"({"jobs":[{"id":"j1","kind":"table_index","status":"failed","createdAt":"{H}","error":"{H}",)"
           R"("label":"{H}","attempts":2,"maxAttempts":5,"targetId":"t1"}]})"}}},
        {{"kelt jobs get", {"kelt", "jobs", "get", "j1"}, ""},
         {{"POST", tool("kelt_get_job"),
           R"({"id":"j1","kind":"table_index","status":"failed","createdAt":"{H}","error":"{H}","label":"{H}",)"
           R"("targetId":"t1"})"}}},
        {{"kelt sql", {"kelt", "sql", "select 1"}, ""},
         {{"POST", tool("kelt_sql_query"),
           R"({"columns":[{"name":"{H}","pgType":"text"}],"rows":[["{H}"]],"rowCount":1,"durationMs":1})"}}},

        // Data sources, files, pages and tools.
        {{"datasources resolve", {"datasources", "resolve", id}, ""},
         {{"GET", "/v1/databases/" + id, R"({"data_sources":[{"id":")" + id + R"(","name":"{H}"}]})"}}},
        {{"datasources query", {"datasources", "query", id}, ""},
         {{"GET", "/v1/data_sources/" + id,
           R"({"object":"data_source","id":")" + id + R"(","title":[{"plain_text":"{H}"}]})"},
          {"POST", "/v1/data_sources/" + id + "/query",
           R"({"results":[{"object":"page","id":"p1","url":"{H}","properties":{"Name":{"type":"title","title":)"
           R"([{"plain_text":"{H}"}]}}}],"has_more":false})"}}},
        {{"datasources subsets list", {"datasources", "subsets", "list", id}, ""},
         {{"POST", tool("get_data_source_subsets"),
           R"({"data_source_id":"ds1","table_id":"t1","model_view_id":"mv1","views":[{"view_id":"v1","name":"{H}",)"
           R"("limit":500,"state":"ok","problems":["{H}"]}]})"}}},
        {{"files list", {"files", "list"}, ""},
         {{"GET", "/v1/file_uploads",
           R"({"object":"list","results":[{"id":"fu-1","filename":"{H}","status":"uploaded","content_type":"{H}",)"
           R"("content_length":12,"created_time":"2026-01-02T03:04:05.000Z"}],"has_more":false,"next_cursor":null})"}}},
        {{"files get", {"files", "get", "fu-1"}, ""},
         {{"GET", "/v1/file_uploads/fu-1",
           R"({"id":"fu-1","filename":"{H}","status":"uploaded","content_type":"{H}","content_length":12,)"
           R"("created_time":"2026-01-02T03:04:05.000Z","expiry_time":null})"}}},
        {{"pages get", {"pages", "get", id}, ""},
         {{"GET", "/v1/pages/" + id,
           R"({"object":"page","id":")" + id +
               R"(","properties":{"Name":{"type":"title","title":[{"plain_text":"{H}"}]}}})"},
          {"GET", "/v1/pages/" + id + "/markdown", R"({"markdown":"# {H}\n\n{H}\n"})"}}},
        {{"tools list", {"tools", "list"}, ""},
         {{"POST", rpc("workersListFunctions"),
           R"({"functions":[{"functionName":"search","description":"{H}","mutating":false}]})"}}},
        {{"tools call --help", {"tools", "call", "search", "--help"}, ""},
         {{"POST", rpc("workersDescribeFunction"),
           R"({"function":{"description":"{H}","documentation":"{H}","functionName":"search","mutating":false,)"
           R"("signature":"{H}","signatureDocumentation":"{H}"}})"}},
         true},

        // Skills and Vellix-as-Code.
        {{"skills download", {"skills", "download", id, "out"}, ""},
         {{"GET", "/v1/pages/" + id,
           R"({"object":"page","id":")" + id + R"(","parent":{"type":"data_source_id","data_source_id":")" + id +
               R"("},"properties":{"Name":{"id":"title","type":"title","title":[{"plain_text":"{H}"}]},)"
               R"("Description":{"id":"desc","type":"rich_text","rich_text":[{"plain_text":"{H}"}]},)"
               R"("Files":{"id":"files","type":"files","files":[{"type":"external","name":"{H}",)"
               R"("external":{"url":"https://example.com"}}]}}})"},
          {"GET", "/v1/data_sources/" + id,
           R"({"object":"data_source","title":[{"plain_text":"{H}"}],"properties":{"Name":{"id":"title","type":"title"},)"
           R"("Description":{"id":"desc","type":"rich_text"},"Files":{"id":"files","type":"files"}}})"},
          {"GET", "/v1/pages/" + id + "/markdown", R"({"markdown":"# {H}\n","truncated":false})"}},
         true,
         false,
         {},
         {},
         "evil"},
        {{"vellix-as-code apply", {"vellix-as-code", "apply", "intents.json"}, ""},
         {{"POST", "/v1/infra_as_code", R"({"id":"task-1","object":"async_task"})"},
          {"GET", "/v1/async_tasks/task-1",
           R"({"status":"succeeded","result":{"object":"infra_as_code_result","resourceIdToResourcePointers":{},)"
           R"("createdRecordCounts":{"{H}":1}}})"}},
         true},
    };
    return all;
}

// The fake service of one row: its routes, and an OpenAPI description (for `vlx api`) with the
// hostile text in its summaries.
struct RowService {
    explicit RowService(const HostileRow& row) {
        svc.on(
            "GET", "/openapi.json",
            Reply::json(200, with_hostile_text(R"({"openapi":"3.1.0","info":{"title":"{H}","version":"1"},"paths":{)"
                                               R"("/v1/items/{item_id}":{"get":{"summary":"{H}","description":"{H}",)"
                                               R"("operationId":"getItem","x-vellix-docs-ref":"/reference/get-item",)"
                                               R"("parameters":[{"name":"item_id","in":"path","required":true,)"
                                               R"("description":"{H}","schema":{"type":"string"}}]}}}})")));
        for (const Route& route : row.routes) {
            const bool json = !route.body.empty() && (route.body.front() == '{' || route.body.front() == '[');
            std::string body = with_hostile_text(route.body);
            svc.on_regex(route.method, route.path,
                         json ? Reply::json(route.status, body) : Reply::text(route.status, body));
        }
    }
    FakeService svc;
};

// A run of one row in a home of its own (the runs of a row go on at once) with the row's files.
struct RowRun : ServiceCommandRuns {
    RowRun(const HostileRow& row, const FakeService& svc, bool terminal) {
        for (const auto& [path, content] : row.files) home.write(path, with_hostile_text(content, true));
        run = options(row.command, svc, {{"TERM", "xterm-256color"}});
        run.env["VELLIX_API_DOCS_BASE_URL"] = svc.base_url();
        run.env["VLX_TEST_RELEASE_BASE_URL"] = svc.base_url();
        for (const auto& [name, value] : row.env) {
            if (value.empty()) {
                run.env.erase(name);
            } else {
                run.env[name] = value;
            }
        }
        run.pty_stdout = terminal;
        run.pty_stderr = terminal;
        run.cols = 200;
    }
    RunOptions run;
};

// What one run must show: the row's outcome, some of the service text, and no control past the
// program's own styles on the streams that are for people.
void check_run(const HostileRow& row, bool terminal, const RunResult& r) {
    SCOPED_TRACE(row.command.name + (terminal ? ", on a terminal" : ", on a pipe"));
    const std::string shown = terminal ? r.terminal : r.out + r.err;
    if (row.refused) {
        EXPECT_NE(r.exit_code, 0) << r.describe();
        EXPECT_NE(shown.find("error:"), std::string::npos) << r.describe();
        if (!terminal) {
            EXPECT_EQ(r.out, "") << r.describe();
        }
        EXPECT_EQ(shown.find(row.shown), std::string::npos) << "a refused token was shown\n" << r.describe();
    } else {
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        if (terminal || row.human_on_pipe) {
            EXPECT_NE(shown.find(row.shown), std::string::npos) << "nothing of the answer shown\n" << r.describe();
        }
    }
    if (terminal) {
        EXPECT_EQ(first_control(r.terminal), "") << "on the terminal\n" << r.describe();
    } else {
        EXPECT_EQ(first_control(r.err), "") << "on standard error\n" << r.describe();
        if (row.human_on_pipe) {
            EXPECT_EQ(first_control(r.out), "") << "on standard output\n" << r.describe();
        }
    }
}

TEST(HostileText, NoServiceTextDrivesTheTerminalInAnyHumanOutput) {
    // Rows run a few at a time, each on a terminal and on pipes at once.
    constexpr std::size_t kBatch = 6;
    const std::vector<HostileRow>& table = rows();
    for (std::size_t first = 0; first < table.size(); first += kBatch) {
        std::vector<std::unique_ptr<RowService>> services;
        std::vector<std::unique_ptr<RowRun>> homes;
        std::vector<RunOptions> runs;
        std::vector<std::pair<const HostileRow*, bool>> what;
        for (std::size_t i = first; i < std::min(first + kBatch, table.size()); ++i) {
            services.push_back(std::make_unique<RowService>(table[i]));
            for (bool terminal : {true, false}) {
                homes.push_back(std::make_unique<RowRun>(table[i], services.back()->svc, terminal));
                runs.push_back(homes.back()->run);
                what.emplace_back(&table[i], terminal);
            }
        }
        std::vector<RunResult> results = run_all(runs);
        for (std::size_t i = 0; i < results.size(); ++i) check_run(*what[i].first, what[i].second, results[i]);
    }
}

}  // namespace
}  // namespace vlx::test
