// IDs the service returns and the program prints, caches or offers for completion: an answer
// whose ID holds a control character (or is "." or ".." where it goes into a path) fails its
// decode, prints nothing on standard output and leaves every cache as it was.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "e2e/service_commands.h"
#include "support/tree_state.h"

namespace vlx::test {
namespace {

// The run the attempts row asks about and the runId its answer carries, so the two agree and the
// attempt's own ID is the one at fault.
constexpr const char* kRun = "5d1c0e2f-3a4b-4c6d-9e8f-001122334455";

// One command, the single route that answers it and the failure expected. The rows are aggregates,
// so the order of the members matters: the two defaulted ones come last, and a row that needs GET
// has to spell out std::nullopt for `input` to reach `method`.
struct ReturnedIdCase {
    std::string name;
    std::vector<std::string> args;
    std::string dir;
    std::string path;    // the route that answers
    std::string answer;  // its JSON body
    // Compared with the whole of standard error, so it includes progress lines printed before the
    // failure, as in the as-code row.
    std::string error;   // the report on standard error
    int exit_code;
    // Only the -v run is searched for this; the plain run's exact `error` leaves no room for it.
    std::string reason;                               // what the verbose report says the ID should have been
    std::optional<std::string> input = std::nullopt;  // standard input
    std::string method = "POST";                      // of the route
};

// Shared by the rows whose ID holds a control character; the rows that return `..` spell out their
// own reason.
constexpr const char* kNoControls = "expected an ID without control characters";

// A sync task with ordinary values around the given collection ID, so that a row can make this ID
// the odd one out. Braced pairs that start with a string become a JSON object, which is why empty
// lists need an explicit json::array().
nlohmann::json sync_task(const std::string& collection_id) {
    return {{"capabilityKey", "sync-a"},
            {"capabilityType", "sync"},
            {"status", "healthy"},
            {"executing", false},
            {"checks", nlohmann::json::array()},
            {"lastHealthyAt", nullptr},
            {"erroringSince", nullptr},
            {"collectionId", collection_id},
            {"aiConnectorId", nullptr},
            {"disabled", false},
            {"schedule", nullptr},
            {"stats", {{"recentRunDurationsMs", nlohmann::json::array()}}},
            {"nextRunAt", nullptr}};
}

// Builds the table afresh on each call. The bad characters sit at different places: a line feed
// mid-ID, a carriage return at the end, an escape sequence after a good prefix such as `u1`. A
// check of the first character alone would miss them.
std::vector<ReturnedIdCase> cases() {
    // These are real ESC and BEL bytes in the string; dump() turns them into JSON escapes, so the
    // body stays valid JSON and the program meets the bytes only after parsing.
    nlohmann::json table = {{"id", "t1\x1b]52;c;SGVsbG8=\x07"}, {"name", "orders"},   {"title", "Orders"},
                            {"physicalName", "t_orders"},       {"status", "active"}, {"updatedAt", "2026-01-02"}};
    // The command asks for `j1` and gets `j1` plus a carriage return, which is easy to overlook
    // when printed.
    nlohmann::json job = {{"id", "j1\r"}, {"kind", "table_index"}, {"status", "running"}, {"createdAt", "2026-01-01"}};
    // The bytes c2 9b are the UTF-8 form of U+009B, a control character above the ASCII range, so
    // a test for bytes below 0x20 would let it through. Both bytes are needed: dump() throws on a
    // lone 9b as invalid UTF-8. The extra braces around the attempt make a list of one object.
    nlohmann::json attempts = {
        {"runId", kRun},
        {"attempts",
         {{{"attemptRunId", "a1\xc2\x9b"}, {"attemptNumber", 1}, {"status", "error"}, {"startedAt", "t0"}}}}};
    return {
        {"workflow trigger run ID",
         {"apps", "workflows", "trigger", "nightly", "--plain"},
         "app",
         "/api/v3/workersRunCapability",
         R"({"result":{"runId":"evil\nsecond","status":"queued"}})",
         "error: Failed to parse trigger workflow response\n",
         1,
         kNoControls},
        {"run attempt ID",
         {"apps", "workflows", "runs", "attempts", kRun},
         "app",
         "/api/v3/workersListWorkflowRunAttempts",
         attempts.dump(),
         "error: Failed to parse workflow run attempts response\n",
         5,
         kNoControls},
        {"Kelt table list",
         {"kelt", "tables", "list"},
         "",
         "/v1/tools/kelt_list_tables",
         nlohmann::json{{"tables", {table}}, {"hasMore", false}}.dump(),
         "error: Failed to parse Kelt tables\n",
         5,
         kNoControls},
        {"Kelt job",
         {"kelt", "jobs", "get", "j1"},
         "",
         "/v1/tools/kelt_get_job",
         job.dump(),
         "error: Failed to parse Kelt job response\n",
         1,
         kNoControls},
        {"sync task database",
         {"workers", "sync", "status"},
         "worker",
         "/api/v3/workersGetSyncStatus",
         nlohmann::json{{"syncTasks", {sync_task("..")}}}.dump(),
         "error: Failed to parse sync status response\n",
         5,
         "expected an ID other than `.` or `..`"},
        {"webhook ID",
         {"workers", "webhooks", "list"},
         "worker",
         "/api/v3/workersListCapabilities",
         R"({"capabilities":[{"_tag":"webhook","key":"hook","state":{"uniqueWebhookIds":[".."]}}],)"
         R"("webhookBaseUrl":"https://hooks.example"})",
         "error: Failed to parse list capabilities response\n",
         5,
         "expected an ID other than `.` or `..`"},
        {"file upload ID",
         {"files", "create"},
         "",
         "/v1/file_uploads",
         R"({"id":"..","status":"pending"})",
         "error: Failed to parse the create file upload response\n",
         1,
         "expected an ID other than `.` or `..`",
         "hello"},
        {"file upload ID with a control character",
         {"files", "create"},
         "",
         "/v1/file_uploads",
         R"({"id":"u1\u001b[2J","status":"pending"})",
         "error: Failed to parse the create file upload response\n",
         1,
         kNoControls,
         "hello"},
        {"file upload ID in a list",
         {"files", "list", "--plain"},
         "",
         "/v1/file_uploads",
         R"({"results":[{"id":"u1\u001b]52;c;SGVsbG8=\u0007","status":"uploaded"}],"has_more":false})",
         "error: Failed to parse the file uploads list\n",
         1,
         kNoControls,
         std::nullopt,
         "GET"},
        {"file upload ID of a lookup",
         {"files", "get", "u1"},
         "",
         "/v1/file_uploads/u1",
         R"({"id":"u1\r\u001b[2K","status":"uploaded"})",
         "error: Failed to parse the file upload details\n",
         1,
         kNoControls,
         std::nullopt,
         "GET"},
        {"data source ID of a database",
         {"datasources", "resolve", kServiceId},
         "",
         std::string("/v1/databases/") + kServiceId,
         R"({"data_sources":[{"id":"d1\u001b]8;;https://x.test/\u0007","name":"N"}]})",
         "error: Failed to parse the database response\n",
         1,
         kNoControls,
         std::nullopt,
         "GET"},
        {"as-code task ID",
         {"vellix-as-code", "apply", "intents.json"},
         "",
         "/v1/infra_as_code",
         R"({"id":".."})",
         "Reading intents from intents.json...\nerror: Failed to parse the Vellix-as-Code submit response\n",
         1,
         "expected an ID other than `.` or `..`"},
        {"created page ID",
         {"pages", "create", "--content", "Hello", "--plain"},
         "",
         "/v1/pages",
         R"({"object":"page","id":"p1\n"})",
         "error: Failed to parse the create page response\n",
         1,
         kNoControls},
    };
}

// Each row gets its own service and home, so request counts and caches do not carry over. The
// command runs twice there: plainly, for the exact output, the request count and the caches, then
// with -v for the reason.
TEST(ReturnedIds, AnIdWithAControlCharacterFailsItsAnswerAndNothingIsCached) {
    for (const ReturnedIdCase& c : cases()) {
        SCOPED_TRACE(c.name);
        FakeService svc;
        svc.on(c.method, c.path, Reply::json(200, c.answer));
        ServiceCommandRuns runs;
        // Caches a previous listing left: the failed answer changes none of them.
        const std::string app_cache = std::string("vellix/cache/apps/workflow-run-ids-prod-") + kServiceId + ".json";
        // Seeded with an older entry, so a command that replaced or emptied the list on failure
        // would show as a change, not only one that added the bad ID.
        runs.home.write(app_cache, R"(["older-run"])");
        runs.home.write(std::string("vellix/cache/apps/workflow-attempt-run-ids-prod-") + kServiceId + ".json",
                        R"(["older-attempt"])");
        runs.home.write(std::string("vellix/cache/kelt/tables-") + kServiceWorkspace + ".json", "[]");
        // Taken after the seeds are written and before the command starts; any earlier and the
        // seeds themselves would count as a difference.
        TreeState before = tree_state(runs.home.vellix_home());

        auto options = runs.options({c.name, c.args, c.dir}, svc);
        options.stdin_data = c.input;
        auto r = run(options);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.describe();
        // Holds for --plain rows too, where a bare ID would otherwise go straight to whatever
        // reads the output.
        EXPECT_EQ(r.out, "");
        // Whole-text equality also catches the bad ID being echoed in the error message.
        EXPECT_EQ(r.err, c.error);
        // Exactly one request: the bad answer is neither skipped nor asked for again. This has to
        // be checked before the verbose run, which uses the same service and adds to the count.
        EXPECT_EQ(svc.requests_to(c.method, c.path).size(), 1u);
        EXPECT_EQ(tree_state(runs.home.vellix_home()), before);
        // The full report says why.
        auto verbose = runs.options({c.name, c.args, c.dir}, svc);
        // The flag goes ahead of the command's words, giving for example `-v files create`.
        verbose.args.insert(verbose.args.begin(), "-v");
        verbose.stdin_data = c.input;
        std::string err = run(verbose).err;
        // The leading comma and space require the reason to follow other text in the report, not
        // to stand alone.
        EXPECT_NE(err.find(", " + c.reason), std::string::npos) << err;
    }
}

}  // namespace
}  // namespace vlx::test
