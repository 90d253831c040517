// The worker commands against every JSON shape of their answers, and against a closed standard
// output. The internal API's records follow their own rules: a value of another kind than the
// record is refused, an array is the record's array form, a list element that is not a record is
// refused and so is a repeated key. Only the database fetch of the public API reads leniently, the
// last of repeated keys winning. Each row runs one command against one shaped answer and checks its
// exit status, its output, its file and the requests it sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/answer_memory_rows.h"
#include "e2e/answer_types.h"
#include "e2e/command_tables.h"
#include "e2e/shaped_runs.h"
#include "json/json.h"
#include "records/capabilities.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace vlx::test {
namespace {

// The four IDs differ, so a mix-up between worker, run, database and data source shows in the
// output or in the request path. The worker and run IDs go into command lines and answers alike.
// They are plain character pointers, so code that joins them with literals first makes a
// std::string.
constexpr const char* kWorker = "55555555-5555-4555-8555-555555555555";
constexpr const char* kRun = "5d1c0e2f-3a4b-4c6d-9e8f-001122334455";
constexpr const char* kDatabase = "22222222-2222-4222-8222-222222222222";
// The answers to the database fetch carry this ID, and the attach and detach answers repeat it as
// `collectionId`. The database ID above goes into the path of the fetch and into the error about a
// database without data sources.
constexpr const char* kDataSource = "44444444-4444-4444-8444-444444444444";

// Operations of the internal API share one path prefix. post() puts the method before it, which is
// the form that the request lists and runs.sent() are compared in: post("workersGetUsage") is
// "POST /api/v3/workersGetUsage".
std::string op(const std::string& operation) { return "/api/v3/" + operation; }
std::string post(const std::string& operation) { return "POST " + op(operation); }
// A fixed answer for a request that a row does not shape, for commands that need more than one.
// The body is moved into the route, so a caller that needs it again passes a copy.
Route answer(const std::string& operation, std::string body) { return {"POST", op(operation), std::move(body)}; }

// The text in `extra` lands just before the closing brace and so has to begin with a comma.
// Passing `,"name":"beta"` gives a worker whose `name` appears twice, first as alpha and then as
// beta, which the rows use for the repeated-key cases.
std::string worker_json(const std::string& extra = "") {
    return std::string(R"({"workerId":")") + kWorker +
           R"(","name":"alpha","spaceId":"s1","createdAt":"c1","updatedAt":"u1")" + extra + "}";
}
// The same worker in the array form of its record.
std::string worker_array() { return std::string("[\"") + kWorker + R"(","alpha","s1","c1","u1",null,null,null])"; }

// Each member has a number of its own, so two members swapped in reading would change the output.
// The array form used in the rows, [2,1.5,3,4,5,6], holds the same values in the same order, and
// both forms have to print the same line.
const std::string kUsage = R"({"sandboxCount":2,"credits":1.5,"activeCpuDurationMs":3,"durationMs":4,)"
                           R"("networkIngressBytes":5,"networkEgressBytes":6})";
// Namespace-scope strings in one file are initialized from top to bottom, and this one copies
// kUsage while it is being built. It has to stay below kUsage, or it would read a string that does
// not exist yet.
const std::string kUsageAnswer = "{\"worker\":" + worker_json() + ",\"days\":30,\"usage\":" + kUsage + "}";
// One webhook capability with one URL, which `webhooks list` prints as one line. It is the good
// answer of that command, and the fixed second answer of its JSON mode, where the worker request
// is the shaped one.
const std::string kWebhooks =
    R"({"capabilities":[{"_tag":"webhook","key":"hook","webhookUrls":["https://h.test/1"]}]})";

// A database with one data source. It serves both as the fixed route of `databases attach` and as
// the good answer of the rows that shape the fetch itself, so the two uses agree on the ID that
// the command finds.
std::string database_answer() { return std::string(R"({"data_sources":[{"id":")") + kDataSource + "\"}]}"; }

// Builds the table that the rows refer to by key. A suffix such as " --json" or " --verbose" names
// the mode, and one after a colon, as in "usage --all: list", tells which of the command's
// requests is shaped or where its result goes. The keys are plain strings that have to match
// exactly: closed_rows() makes some by appending " --json" to a base name, so renaming an entry
// here breaks its lookup.
std::map<std::string, ShapedCommand> listed_commands() {
    const std::string w(kWorker), run(kRun), db(kDatabase), ds(kDataSource);
    const std::string database = "GET /v1/databases/" + db;
    const std::string get_worker = "{\"worker\":" + worker_json() + "}";
    // Without the optional fourth member of the record, which the object form may leave out. The
    // array form may not: a row with three elements is refused, while the same row with a null in
    // fourth place is read.
    const std::string created = "{\"worker\":" + worker_json() + R"(,"url":"https://u.test","fields":{}})";
    // The attach answer holds no database key. The `orders` in the expected output of `databases
    // attach` therefore comes from the command line, in the text mode and in the JSON mode.
    const std::string attached = "{\"collectionId\":\"" + ds + "\"}";
    // The detach answer does name the key. When it is null, the rows expect the name given on the
    // command line instead, and when it differs from that name, the answer's own key is printed.
    const std::string detached = "{\"databaseKey\":\"orders\",\"collectionId\":\"" + ds + "\",\"released\":true}";
    const std::string workers = "{\"workers\":[" + worker_json() + "]}";
    // A command that sends one request: the shaped one.
    auto one = [](std::vector<std::string> args, const std::string& operation, std::string good) {
        // The shaped request is also the whole list of expected requests, so the operation is
        // given once and the two cannot disagree. The command runs in `proj`, where prepare() puts
        // the project file.
        return ShapedCommand{std::move(args), "proj", {}, post(operation), {post(operation)},
                             std::nullopt,    false,  "", std::move(good)};
    };
    // A command whose shaped request comes with others, all of them in `requests`.
    auto more = [](std::vector<std::string> args, const std::string& shaped, std::vector<Route> others,
                   std::vector<std::string> requests, std::string good) {
        // Here the shaped request is given with its method, because it can be the GET of the
        // public API as well as a POST. `others` answers the remaining requests, and `requests`
        // has to name the shaped one too, in the order in which the command depends on them.
        return ShapedCommand{std::move(args), "proj", std::move(others), shaped, std::move(requests), std::nullopt,
                             false,           "",     std::move(good)};
    };
    // A command run in the directory without a project, whose file a row checks.
    auto outside = [](ShapedCommand command, std::string file) {
        // The `work` directory has no workers.json, so `create` can write one there and a refused
        // answer can be seen to leave none. The path in `file` starts at the home, not at the
        // directory. `env push` passes an empty path, which is harmless to its rows because none
        // of them gives an expected file.
        command.dir = "work";
        command.file = std::move(file);
        return command;
    };
    // The order counts. A row that expects one request compares against the first element, so the
    // request that can stop the command comes first: when the list of workers is refused,
    // workersListWorkers is sent and workersGetUsage is not.
    const std::vector<std::string> usage_requests = {post("workersListWorkers"), post("workersGetUsage")};
    const std::vector<std::string> webhook_requests = {post("workersGetWorker"), post("workersListCapabilities")};
    // The database has to be fetched before it can be attached, since the attach needs the data
    // source that the fetch finds. A database without one ends the command after the first
    // request.
    const std::vector<std::string> attach_requests = {database, post("workersAttachDatabase")};
    // The same path as in `database` above, split into method and path as a Route wants it. If the
    // two strings differed, the fetch would find no answer under the path that the request list
    // expects.
    const Route database_route = {"GET", "/v1/databases/" + db, database_answer()};
    const std::string capability = R"({"capability":{"_tag":"webhook","key":"hook"}})";
    const std::string verification = "workersUpdateWebhookSyncVerificationEnabled";
    const std::string runs = R"({"runs":[{"workerId":"w","spaceId":"s1","runId":")" + run +
                             R"(","name":"exec","exitCode":0,"startedAt":"t0","endedAt":"t1"}]})";
    const std::string capabilities = R"({"capabilities":[{"_tag":"sync","key":"tasks"}]})";
    const std::string secrets = R"({"secrets":[{"key":"A","createdAt":"c1"}]})";
    const std::string databases = R"({"databases":[{"key":"orders","type":"managed"}]})";
    // In some pairs the two modes shape different requests, which covers both without more
    // entries. `usage --all: list` shapes the list and `usage --all --json` the usage; `webhooks
    // list` shapes the capabilities and its JSON mode the worker. Rows for one key therefore do
    // not carry over to the other. The good answer of `env pull: file` is empty because the tables
    // that send good answers below do not use that key.
    return {
        {"list", one({"workers", "list"}, "workersListWorkers", workers)},
        {"list --json", one({"workers", "list", "--json"}, "workersListWorkers", workers)},
        {"get", one({"workers", "get", w}, "workersGetWorker", get_worker)},
        {"get --json", one({"workers", "get", w, "--json"}, "workersGetWorker", get_worker)},
        // With --verbose the reader's own message follows the error.
        {"list --verbose", one({"--verbose", "workers", "list"}, "workersListWorkers", workers)},
        {"get --verbose", one({"--verbose", "workers", "get", w}, "workersGetWorker", get_worker)},
        {"availability --verbose", one({"--verbose", "workers", "availability"}, "workersGetAvailability",
                                       R"(["member","enabled",true,"enabled"])")},
        {"databases detach --verbose",
         one({"--verbose", "workers", "databases", "detach", "orders", "--yes"}, "workersDetachDatabase", detached)},
        {"create",
         outside(one({"workers", "create", "--name", "demo"}, "workersCreateWorker", created), "work/workers.json")},
        {"create --json",
         outside(one({"workers", "create", "--name", "demo", "--json"}, "workersCreateWorker", created),
                 "work/workers.json")},
        {"rename", one({"workers", "rename", "beta", "--worker-id", w}, "workersRenameWorker", get_worker)},
        {"rename --json",
         one({"workers", "rename", "beta", "--worker-id", w, "--json"}, "workersRenameWorker", get_worker)},
        {"delete", one({"workers", "delete", w, "--yes"}, "workersDeleteWorker", "{}")},
        {"delete --json", one({"workers", "delete", w, "--yes", "--json"}, "workersDeleteWorker", "{}")},
        {"availability", one({"workers", "availability"}, "workersGetAvailability",
                             R"({"membershipType":"member","workersAvailability":"enabled","canCreateWorker":true,)"
                             R"("customBlocksAvailability":"enabled"})")},
        {"availability --json", one({"workers", "availability", "--json"}, "workersGetAvailability",
                                    R"(["member","enabled",true,"enabled"])")},
        {"usage", one({"workers", "usage", w}, "workersGetUsage", kUsageAnswer)},
        {"usage --json", one({"workers", "usage", w, "--json"}, "workersGetUsage", kUsageAnswer)},
        {"usage --all: list", more({"workers", "usage", "--all"}, post("workersListWorkers"),
                                   {answer("workersGetUsage", kUsageAnswer)}, usage_requests, workers)},
        {"usage --all --json", more({"workers", "usage", "--all", "--json"}, post("workersGetUsage"),
                                    {answer("workersListWorkers", workers)}, usage_requests, kUsageAnswer)},
        {"runs list", one({"workers", "runs", "list", w}, "workersListRunsForWorker", runs)},
        {"runs list --json", one({"workers", "runs", "list", w, "--json"}, "workersListRunsForWorker", runs)},
        {"runs logs",
         one({"workers", "runs", "logs", run, "--worker-id", w}, "workersGetRunLogs", R"({"logs":"hi\n"})")},
        {"runs logs --json",
         one({"workers", "runs", "logs", run, "--worker-id", w, "--json"}, "workersGetRunLogs", R"({"logs":"hi\n"})")},
        {"capabilities list", one({"workers", "capabilities", "list", w}, "workersListCapabilities", capabilities)},
        {"capabilities list --json",
         one({"workers", "capabilities", "list", w, "--json"}, "workersListCapabilities", capabilities)},
        {"env list", one({"workers", "env", "list", w}, "workersListSecrets", secrets)},
        {"env list --json", one({"workers", "env", "list", w, "--json"}, "workersListSecrets", secrets)},
        {"env pull", one({"workers", "env", "pull", w, "--no-file", "--yes"}, "workersPullEnv",
                         R"({"env":[{"key":"A","value":"1"}]})")},
        {"env pull: file", outside(one({"workers", "env", "pull", w, "--yes"}, "workersPullEnv", ""), "work/.env")},
        {"env push",
         outside(more({"workers", "env", "push", w, "--yes"}, post("workersPullEnv"),
                      {answer("workersUpsertSecrets", "{}")}, {post("workersPullEnv"), post("workersUpsertSecrets")},
                      R"({"env":[{"key":"A","value":"1"}]})"),
                 "")},
        {"webhooks list", more({"workers", "webhooks", "list", w}, post("workersListCapabilities"),
                               {answer("workersGetWorker", get_worker)}, webhook_requests, kWebhooks)},
        {"webhooks list --json", more({"workers", "webhooks", "list", w, "--json"}, post("workersGetWorker"),
                                      {answer("workersListCapabilities", kWebhooks)}, webhook_requests, get_worker)},
        {"verification enable",
         one({"workers", "webhooks", "verification", "enable", "hook", "--worker-id", w}, verification, capability)},
        {"verification enable --json",
         one({"workers", "webhooks", "verification", "enable", "hook", "--worker-id", w, "--json"}, verification,
             capability)},
        {"verification disable",
         one({"workers", "webhooks", "verification", "disable", "hook", "--worker-id", w}, verification, capability)},
        {"verification disable --json",
         one({"workers", "webhooks", "verification", "disable", "hook", "--worker-id", w, "--json"}, verification,
             capability)},
        {"databases list", one({"workers", "databases", "list", w}, "workersListDatabases", databases)},
        {"databases list --json",
         one({"workers", "databases", "list", w, "--json"}, "workersListDatabases", databases)},
        {"databases attach", more({"workers", "databases", "attach", "orders", db, "--yes"},
                                  post("workersAttachDatabase"), {database_route}, attach_requests, attached)},
        {"databases attach --json", more({"workers", "databases", "attach", "orders", db, "--yes", "--json"},
                                         post("workersAttachDatabase"), {database_route}, attach_requests, attached)},
        {"databases attach: database",
         more({"workers", "databases", "attach", "orders", db, "--yes"}, database,
              {answer("workersAttachDatabase", attached)}, attach_requests, database_answer())},
        {"databases detach",
         one({"workers", "databases", "detach", "orders", "--yes"}, "workersDetachDatabase", detached)},
        {"databases detach --json",
         one({"workers", "databases", "detach", "orders", "--yes", "--json"}, "workersDetachDatabase", detached)},
        {"databases detach: database", more({"workers", "databases", "detach", "--data-source", db, "--yes"}, database,
                                            {answer("workersDetachDatabase", detached)},
                                            {database, post("workersDetachDatabase")}, database_answer())},
    };
}

const std::map<std::string, ShapedCommand>& commands() {
    // The capabilities are read as text, for people and as JSON.
    static const std::map<std::string, ShapedCommand> all =
        with_answer_types(listed_commands(), {{"capabilities list", &json::ops<ListCapabilitiesResponse>},
                                              {"capabilities list --json", &json::ops<ListCapabilitiesResponse>},
                                              {"webhooks list", &json::ops<ListCapabilitiesResponse>}});
    // Built on the first call and shared from then on, so references into it stay valid for the
    // whole run. Callers look entries up with at(), which throws on an unknown key, so a misspelt
    // command in a row stops the test instead of adding an empty command.
    return all;
}

// One home per row: a project bound to the worker, and a .env file beside it.
void prepare(const TempHome& home) {
    // This file binds `proj` to the worker, which is why a command such as `databases detach
    // orders --yes` can leave the worker ID out. Commands that run in `work` do not have it beside
    // them.
    home.write("proj/workers.json",
               std::string(R"({"version":"1","environment":"prod","workerId":")") + kWorker + "\"}");
    // The starting content for the file rows. After a refused pull it has to be unchanged,
    // "A=1\n"; after a pull of B=2 the old variable is kept and the new one follows, "A=1\nB=2\n".
    home.write("work/.env", "A=1\n");
}

// The rows fill this by position, so a new member belongs at the end with a default, as `file`
// has, or each row would have to change.
struct ShapeRow {
    std::string command;  // a key of commands()
    std::string answer;   // the body of its shaped route
    int exit_code;
    std::string out;
    std::string err;
    // Counted from the front of the command's list, not picked by name: 1 for `databases attach`
    // means the database fetch was sent and the attach was not.
    std::size_t sent;                                // how many of the command's requests it sends
    std::optional<std::string> file = std::nullopt;  // the command's file afterwards ("<none>": not there)
};

// These messages go with exit status 5 in the rows. The text names the request whose answer was
// refused, not the command: `usage --all` reports "list workers" when the list is at fault and
// "worker usage" when a usage is.
std::string parse_error(const std::string& what) { return "error: Failed to parse " + what + " response\n"; }
// Each row three times, its answer null, a string and a number.
std::vector<ShapeRow> each_scalar(const std::vector<ShapeRow>& rows) {
    // The answer of the given row is a placeholder and is overwritten in each copy; the other
    // members are kept. The 23 rows given below thus become 69, and a command that treated null
    // unlike a string could not be written here.
    std::vector<ShapeRow> out;
    for (const ShapeRow& row : rows) {
        for (const char* answer : {"null", R"("x")", "5"}) {
            out.push_back(row);
            out.back().answer = answer;
        }
    }
    return out;
}

// The causes that --verbose shows under a parse error.
std::string decoding(const std::string& message) {
    // The first cause is the same for each refused answer, and the second is the reader's message
    // with its position. The column is that of the last byte read: in `{"workers":[],"workers":`
    // the repeated name ends at byte 23, so the error says column 23, and the null in
    // `{"workers":[null]}` ends at column 16.
    return "  caused by: error decoding response body\n  caused by: " + message + "\n";
}

// A pretty object one level deeper, without its last line feed.
std::string indented(std::string text) {
    // The text has to end in a line feed, which is dropped here; an empty string would be
    // undefined behaviour for pop_back().
    text.pop_back();
    // Two spaces go in after each line feed, and the search goes on behind them, at + 3. The first
    // line stays as it is because it follows a member name: "{\n  \"a\": 1\n}\n" becomes "{\n
    // \"a\": 1\n  }", ready to stand after `"worker": `.
    for (auto at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 3)) text.insert(at + 1, "  ");
    return text;
}

// Builds the table in two steps: first the answers that are no record at all, then the shapes that
// each record accepts or refuses. The expected outputs are made from the same IDs as the answers.
// Exit status 5 stands for an answer that cannot be read, and 1 for one that was read but names no
// data source.
std::vector<ShapeRow> rows() {
    const std::string w(kWorker), run(kRun), ds(kDataSource), db(kDatabase);
    // The list leaves out the space ID that `get` prints between name and creation time, and
    // `create` prints this shorter line as well. Both lines end in "-" for a member that the
    // answer does not give.
    const std::string listed = w + "\talpha\tc1\tu1\t-\n";
    const std::string got = w + "\talpha\ts1\tc1\tu1\t-\n";
    // The worker as JSON. The three nulls at the end of its array form do not appear, so an answer
    // in array form and one in object form have to give these same bytes.
    const std::string worker_out =
        "{\n  \"workerId\": \"" + w +
        "\",\n  \"name\": \"alpha\",\n  \"spaceId\": \"s1\",\n  \"createdAt\": \"c1\",\n  \"updatedAt\": \"u1\"\n}\n";
    // Both values of `name` are valid strings, so the repetition alone is the reason for refusal.
    // Inside `{"worker":...}` the second `name` ends at byte 131: 10 bytes before the worker, 114
    // up to the end of `updatedAt`, and 7 for the comma and the quoted name. The --verbose row
    // expects that column.
    const std::string twice = worker_json(R"(,"name":"beta")");  // a repeated key inside the worker
    // The declared members stand in reverse, behind an unknown one whose own object repeats the
    // key `a`. That repetition does not count, as the unknown member is skipped, and the output
    // has to come out in the record's order without `extra`.
    const std::string reordered =
        std::string(R"({"extra":{"a":[1],"a":{}},"updatedAt":"u1","createdAt":"c1","spaceId":"s1",)") +
        R"("name":"alpha","workerId":")" + w + "\"}";
    const std::string listed_out =
        "[\n  {\n    \"workerId\": \"" + w +
        "\",\n    \"name\": \"alpha\",\n    \"spaceId\": \"s1\",\n    \"createdAt\": \"c1\",\n    \"updatedAt\": \"u1\"\n  }\n]\n";
    // The whole file that `create` writes, without a line feed at its end. The comparison is
    // exact, so a change in member order, indentation or the final byte of the written file shows
    // up in the `create` rows.
    const std::string project =
        std::string("{\n  \"version\": \"1\",\n  \"environment\": \"prod\",\n  \"workspaceId\": "
                    "\"11111111-1111-4111-8111-111111111111\",\n  \"workerId\": \"") +
        w + "\"\n}";
    // One message per operation, shared by the rows of its text, JSON and --verbose modes.
    // `webhooks list` has none of its own: it fails with `lc`, as it reads the capabilities, and a
    // worker answer that cannot be read is no failure there.
    const std::string lw = parse_error("list workers"), gw = parse_error("get worker"),
                      cw = parse_error("create worker"), rw = parse_error("rename worker"),
                      av = parse_error("Workers availability"), us = parse_error("worker usage"),
                      lr = parse_error("list runs"), rl = parse_error("get run logs"),
                      lc = parse_error("list capabilities"), le = parse_error("list environment variables"),
                      pe = parse_error("pull env"), wv = parse_error("webhook verification"),
                      ld = parse_error("list databases"), ad = parse_error("attach worker database"),
                      dd = parse_error("detach worker database");
    // Credits are printed with two decimals, so 1.5 becomes 1.50. Then come the sandbox count 2
    // and the 30 days; the durations and the network bytes show in the JSON output but not in this
    // line.
    const std::string usage_line = w + "\talpha\ts1\t1.50\t2\t30\n";
    const std::string run_line = run + "\texec\t-\t0\tt0\tt1\n";
    // Eight elements, with a null between the name and the exit code. The ninth, the run's result,
    // may be left out at the end, and one JSON row below adds it to see it printed. What may be
    // missing from the end differs by record, as the three-element answer to `create` shows.
    const std::string run_array = "[\"w\",\"s1\",\"" + run + R"(","exec",null,0,"t0","t1"])";
    const std::string hook_line = w + "\thook\thttps://h.test/1\n";
    // What `webhooks list --json` prints when the worker answer cannot be read: exit status 0 and
    // no `worker_name` member, rather than an empty or null one.
    const std::string hook_json =
        "[\n  {\n    \"key\": \"hook\",\n    \"url\": \"https://h.test/1\",\n    \"worker_id\": \"" + w +
        "\",\n    \"workspace_id\": \"11111111-1111-4111-8111-111111111111\"\n  }\n]\n";
    // The same entry when the worker answer is read. The name is the single difference from
    // `hook_json`, so a row that picks one of the two states whether the worker was understood.
    const std::string named_hook_json =
        "[\n  {\n    \"key\": \"hook\",\n    \"url\": \"https://h.test/1\",\n    \"worker_id\": \"" + w +
        "\",\n    \"worker_name\": \"alpha\",\n    \"workspace_id\": \"11111111-1111-4111-8111-111111111111\"\n  }\n]\n";
    // The lenient reader takes an answer that is null, a string, a number or an array as a
    // database without data sources. These rows therefore expect exit status 1 and this hint, not
    // the parse error and status 5 of the internal API, and no second request follows.
    const std::string no_data_sources = "error: Database `" + db +
                                        "` has no data sources.\n  hint: Open the database in Vellix and confirm it "
                                        "contains a table.\n";
    // Expected for an answer whose key is null. The `orders` here is the name from the command
    // line.
    const std::string detached_line = "orders\t" + ds + "\ttrue\n";
    // A valid entry, used in both lists of an answer that repeats `secrets`. With nothing wrong in
    // either list, the repeated member is what the reader has to refuse.
    const std::string secret = R"({"key":"A","createdAt":"c1"})";
    // An answer that is null, a string or a number is no record: each command reads all three alike.
    std::vector<ShapeRow> out = each_scalar({
        {"list", "", 5, "", lw, 1},
        {"get", "", 5, "", gw, 1},
        {"create", "", 5, "", cw, 1, "<none>"},
        {"rename", "", 5, "", rw, 1},
        {"availability", "", 5, "", av, 1},
        {"usage", "", 5, "", us, 1},
        {"usage --all: list", "", 5, "", lw, 1},
        {"runs list", "", 5, "", lr, 1},
        {"runs logs", "", 5, "", rl, 1},
        {"capabilities list", "", 5, "", lc, 1},
        {"env list", "", 5, "", le, 1},
        {"env pull", "", 5, "", pe, 1},
        {"env pull: file", "", 5, "", pe, 1, "A=1\n"},
        {"env push", "", 5, "", pe, 1},
        {"webhooks list", "", 5, "", lc, 2},
        {"webhooks list --json", "", 0, hook_json, "", 2},
        {"verification enable", "", 5, "", wv, 1},
        {"verification disable", "", 5, "", wv, 1},
        {"databases list", "", 5, "", ld, 1},
        {"databases attach", "", 5, "", ad, 2},
        {"databases attach: database", "", 1, "", no_data_sources, 1},
        {"databases detach", "", 5, "", dd, 1},
        {"databases detach: database", "", 1, "", no_data_sources, 1},
    });
    // How to read the nested arrays: the outermost is the response record in array form, the next
    // its list, and the innermost one entry. `[[["A","c1"]]]` is thus a response with one secret,
    // A. An answer `[]` is a response whose first element is missing, which `list` refuses, while
    // `[[]]` is a response with an empty list, which `runs list --json` accepts. Where an object
    // and an array row share an expected output, they check that both forms mean the same.
    out.insert(
        out.end(),
        {
            // list: the whole answer, its list and each worker are records.
            {"list", "[[" + worker_json() + "]]", 0, listed, "", 1},
            {"list", "[]", 5, "", lw, 1},
            {"list", R"({"workers":[null]})", 5, "", lw, 1},
            {"list", R"({"workers":[5]})", 5, "", lw, 1},
            {"list", "{\"workers\":[" + worker_array() + "]}", 0, listed, "", 1},
            {"list", "{\"workers\":[],\"workers\":[" + worker_json() + "]}", 5, "", lw, 1},
            {"list", "{\"workers\":[" + twice + "]}", 5, "", lw, 1},
            // A member the record does not declare is skipped, repeated keys inside it too, if it is JSON.
            {"list", R"({"meta":{"n":1,"n":2},"workers":[],"meta":[]})", 0, "", "", 1},
            {"list", R"({"meta":tru,"workers":[]})", 5, "", lw, 1},
            {"list --verbose", "{\"workers\":[],\"workers\":[" + worker_json() + "]}", 5, "",
             lw + decoding("duplicate field `workers` at line 1 column 23"), 1},
            {"list --verbose", R"({"workers":[null]})", 5, "",
             lw + decoding("invalid type: null, expected struct Worker at line 1 column 16"), 1},
            {"list --json", "{\"workers\":[" + worker_array() + "]}", 0, listed_out, "", 1},
            // Each worker is written as its record, whatever the answer's order and members.
            {"list --json", "{\"workers\":[" + reordered + "]}", 0, listed_out, "", 1},
            {"list --json", "{\"workers\":[" + twice + "]}", 5, "", lw, 1},
            // get
            {"get", "[" + worker_json() + "]", 0, got, "", 1},
            {"get", R"({"worker":null})", 5, "", gw, 1},
            {"get", R"({"worker":"x"})", 5, "", gw, 1},
            {"get", "{\"worker\":null,\"worker\":" + worker_json() + "}", 5, "", gw, 1},
            {"get", "{\"worker\":" + twice + "}", 5, "", gw, 1},
            {"get --verbose", R"("x")", 5, "",
             gw + decoding("invalid type: string \"x\", expected struct GetWorkerResponse at line 1 column 3"), 1},
            {"get --verbose", "{\"worker\":" + twice + "}", 5, "",
             gw + decoding("duplicate field `name` at line 1 column 131"), 1},
            {"get --json", "{\"worker\":" + worker_array() + "}", 0, worker_out, "", 1},
            {"get --json", "{\"worker\":" + reordered + "}", 0, worker_out, "", 1},
            // create: nothing is written unless the answer reads.
            {"create", "[" + worker_json() + R"(,"https://u.test",{},null])", 0, listed, "", 1, project},
            {"create", "[" + worker_json() + R"(,"https://u.test"])", 5, "", cw, 1, "<none>"},
            {"create", "{\"worker\":" + worker_json() + R"(,"url":"a","url":"b","fields":{}})", 5, "", cw, 1, "<none>"},
            {"create", "{\"worker\":" + twice + R"(,"url":"a","fields":{}})", 5, "", cw, 1, "<none>"},
            // A map of form fields takes the last of a repeated key.
            {"create", "{\"worker\":" + worker_json() + R"(,"url":"a","fields":{"k":1,"k":"2"}})", 5, "", cw, 1,
             "<none>"},
            {"create", "{\"worker\":" + worker_json() + R"(,"url":"a","fields":{"k":"1","k":"2"}})", 0, listed, "", 1,
             project},
            {"create --json", "[" + worker_array() + R"(,"https://u.test",{},null])", 0, worker_out, "", 1, project},
            // rename
            {"rename", "[" + worker_array() + "]", 0, w + "\talpha\ts1\tc1\tu1\n", "", 1},
            {"rename", "{\"worker\":" + worker_json() + ",\"worker\":" + worker_json() + "}", 5, "", rw, 1},
            {"rename", "{\"worker\":" + twice + "}", 5, "", rw, 1},
            {"rename --json", "[" + worker_json() + "]", 0, worker_out, "", 1},
            // availability
            {"availability", R"(["member","enabled",true,"enabled"])", 0, "enabled\ttrue\tenabled\tmember\n", "", 1},
            {"availability", R"(["member","enabled",true])", 5, "", av, 1},
            {"availability --verbose", R"(["member","enabled",true])", 5, "",
             av +
                 decoding(
                     "invalid length 3, expected struct WorkersAvailabilityResponse with 4 elements at line 1 column 25"),
             1},
            // A member of a value set is its name, or an object holding only that name.
            {"availability",
             R"({"membershipType":{"owner":null},"workersAvailability":"enabled","canCreateWorker":false,)"
             R"("customBlocksAvailability":{ "enabled" : null }})",
             0, "enabled\tfalse\tenabled\towner\n", "", 1},
            {"availability --json", R"(["member","enabled",true,"enabled"])", 0,
             "{\n  \"membershipType\": \"member\",\n  \"workersAvailability\": \"enabled\",\n  \"canCreateWorker\": true,\n"
             "  \"customBlocksAvailability\": \"enabled\"\n}\n",
             "", 1},
            {"availability",
             R"({"membershipType":"member","workersAvailability":"enabled","workersAvailability":"enabled",)"
             R"("canCreateWorker":true,"customBlocksAvailability":"enabled"})",
             5, "", av, 1},
            // usage of one worker, and of all: the list and each usage are records.
            {"usage", "[" + worker_array() + R"(,30,[2,1.5,3,4,5,6]])", 0, usage_line, "", 1},
            {"usage --json", "[" + worker_array() + R"(,30,[2,1.5,3,4,5,6]])", 0,
             "{\n  \"worker\": " + indented(worker_out) +
                 ",\n  \"days\": 30,\n  \"usage\": {\n    \"sandboxCount\": 2,\n"
                 "    \"credits\": 1.5,\n    \"activeCpuDurationMs\": 3,\n    \"durationMs\": 4,\n    \"networkIngressBytes\": 5,\n"
                 "    \"networkEgressBytes\": 6\n  },\n  \"dailyUsage\": []\n}\n",
             "", 1},
            {"usage", "{\"worker\":" + worker_json() + ",\"days\":30,\"usage\":" + kUsage + ",\"dailyUsage\":[null]}",
             5, "", us, 1},
            {"usage", "{\"worker\":" + worker_json() + ",\"days\":30,\"days\":30,\"usage\":" + kUsage + "}", 5, "", us,
             1},
            {"usage", "{\"worker\":" + twice + ",\"days\":30,\"usage\":" + kUsage + "}", 5, "", us, 1},
            {"usage --all: list", "[[" + worker_array() + "]]", 0, usage_line, "", 2},
            {"usage --all: list", R"({"workers":[[]]})", 5, "", lw, 1},
            {"usage --all: list", "{\"workers\":[" + worker_json() + "],\"workers\":[]}", 5, "", lw, 1},
            {"usage --all --json", R"({"worker":null})", 5, "", us, 2},
            // runs list and logs
            {"runs list", "[[" + run_array + R"(],"c-2"])", 0, run_line,
             "\nMore runs available. Use --cursor c-2 to continue.\n", 1},
            {"runs list", R"({"runs":[null]})", 5, "", lr, 1},
            {"runs list", "{\"runs\":[" + run_array + "]}", 0, run_line, "", 1},
            // Absent members print "-"; an empty cursor is a cursor still.
            {"runs list", "{\"runs\":[[\"w\",\"s1\",\"" + run + R"(","exec",null,null,"t0",null]],"nextCursor":""})", 0,
             run + "\texec\t-\t-\tt0\t-\n", "\nMore runs available. Use --cursor  to continue.\n", 1},
            {"runs list", R"({"runs":[],"runs":[]})", 5, "", lr, 1},
            {"runs list",
             "{\"runs\":[{\"workerId\":\"w\",\"spaceId\":\"s1\",\"runId\":\"" + run +
                 R"(","name":"exec","name":"exec","exitCode":0,"startedAt":"t0","endedAt":"t1"}]})",
             5, "", lr, 1},
            {"runs list --json", R"([[]])", 0, "{\n  \"runs\": []\n}\n", "", 1},
            {"runs list --json",
             "{\"runs\":[[\"w\",\"s1\",\"" + run + R"(","exec",null,null,"t0",null,{"type":"x"}]],"nextCursor":"c"})",
             0,
             "{\n  \"runs\": [\n    {\n      \"workerId\": \"w\",\n      \"spaceId\": \"s1\",\n      \"runId\": \"" +
                 run +
                 "\",\n      \"name\": \"exec\",\n      \"exitCode\": null,\n      \"startedAt\": \"t0\",\n"
                 "      \"endedAt\": null,\n      \"result\": {\n        \"type\": \"x\"\n      }\n    }\n  ],\n"
                 "  \"nextCursor\": \"c\"\n}\n",
             "", 1},
            {"runs logs", R"(["hi"])", 0, "hi", "", 1},
            {"runs logs", R"({"logs":"a","logs":"b"})", 5, "", rl, 1},
            {"runs logs --json", R"(["hi"])", 0, "{\n  \"logs\": \"hi\"\n}\n", "", 1},
            // capabilities list
            {"capabilities list", R"([[["sync","tasks"]]])", 0, "sync\ttasks\n", "", 1},
            {"capabilities list", R"({"capabilities":[null]})", 5, "", lc, 1},
            {"capabilities list", R"({"capabilities":[],"capabilities":[]})", 5, "", lc, 1},
            {"capabilities list", R"({"capabilities":[{"_tag":"sync","key":"a","key":"b"}]})", 5, "", lc, 1},
            {"capabilities list --json", R"([[["sync","tasks"]]])", 0,
             "[\n  {\n    \"_tag\": \"sync\",\n    \"key\": \"tasks\",\n    \"state\": null\n  }\n]\n", "", 1},
            // env list, pull and push
            {"env list", R"([[["A","c1"]]])", 0, "A\tc1\n", "", 1},
            {"env list", R"({"secrets":["A"]})", 5, "", le, 1},
            {"env list", "{\"secrets\":[" + secret + "],\"secrets\":[" + secret + "]}", 5, "", le, 1},
            {"env list", R"({"secrets":[{"key":"A","key":"B","createdAt":"c1"}]})", 5, "", le, 1},
            {"env list --json", R"([[["A","c1"]]])", 0,
             "[\n  {\n    \"key\": \"A\",\n    \"createdAt\": \"c1\"\n  }\n]\n", "", 1},
            {"env pull", R"([[["A","1"]]])", 0, "A=1\n", "", 1},
            {"env pull", R"({"env":[null]})", 5, "", pe, 1},
            // A later entry of a key replaces an earlier one; a repeated JSON key is refused.
            {"env pull", R"({"env":[{"key":"A","value":"1"},{"key":"A","value":"2"}]})", 0, "A=2\n", "", 1},
            {"env pull", R"({"env":[{"key":"A","value":"1","value":"2"}]})", 5, "", pe, 1},
            {"env pull: file", R"([[["B","2"]]])", 0, "", "✔ Environment variables written to .env\n", 1, "A=1\nB=2\n"},
            {"env pull: file", R"({"env":[],"env":[]})", 5, "", pe, 1, "A=1\n"},
            {"env push", R"([[]])", 0, "", "✔ Environment variables pushed successfully\n", 2},
            {"env push", R"({"env":[5]})", 5, "", pe, 1},
            {"env push", R"({"env":[{"key":"A","value":"1"}],"env":[]})", 5, "", pe, 1},
            {"env push", R"({"env":[{"key":"A","key":"A","value":"1"}]})", 5, "", pe, 1},
            // webhooks list: a worker answer that does not read only loses the name.
            {"webhooks list", R"([[["webhook","hook",null,null,["https://h.test/1"]]]])", 0, hook_line, "", 2},
            {"webhooks list", R"({"capabilities":[null]})", 5, "", lc, 2},
            {"webhooks list", R"({"capabilities":[],"capabilities":[]})", 5, "", lc, 2},
            {"webhooks list", R"({"capabilities":[{"_tag":"webhook","key":"hook","webhookUrls":[],"webhookUrls":[]}]})",
             5, "", lc, 2},
            {"webhooks list --json", "[" + worker_array() + "]", 0, named_hook_json, "", 2},
            {"webhooks list --json", "{\"worker\":" + twice + "}", 0, hook_json, "", 2},
            // verification
            {"verification enable", R"([["webhook","hook"]])", 0, "hook\n", "", 1},
            {"verification enable", R"({"capability":null})", 5, "", wv, 1},
            {"verification enable", R"({"capability":{"_tag":"webhook","key":"hook","key":"hook"}})", 5, "", wv, 1},
            {"verification disable", R"([["webhook","hook"]])", 0, "hook\n", "", 1},
            {"verification disable",
             R"({"capability":{"_tag":"webhook","key":"hook"},"capability":{"_tag":"webhook","key":"hook"}})", 5, "",
             wv, 1},
            // databases list, attach and detach
            {"databases list", "[[[\"orders\",\"attached\",null,\"" + ds + "\"]]]", 0, "orders\tattached\t" + ds + "\n",
             "", 1},
            {"databases list", R"({"databases":["orders"]})", 5, "", ld, 1},
            {"databases list", R"({"databases":[{"key":"orders","type":{"attached":null}}]})", 0,
             "orders\tattached\t\n", "", 1},
            {"databases list", R"({"databases":[{"key":"orders","type":{"attached":null,"managed":null}}]})", 5, "", ld,
             1},
            {"databases list", R"({"databases":[],"databases":[]})", 5, "", ld, 1},
            {"databases list", R"({"databases":[{"key":"orders","type":"managed","type":"managed"}]})", 5, "", ld, 1},
            {"databases list --json", R"([[["orders","managed"]]])", 0,
             "[\n  {\n    \"key\": \"orders\",\n    \"type\": \"managed\",\n    \"collectionId\": null\n  }\n]\n", "",
             1},
            {"databases attach", "[\"" + ds + "\"]", 0, "orders\t" + ds + "\n", "", 2},
            {"databases attach", "{\"collectionId\":\"" + ds + "\",\"collectionId\":\"" + ds + "\"}", 5, "", ad, 2},
            {"databases attach --json", "[\"" + ds + "\"]", 0,
             "{\n  \"databaseKey\": \"orders\",\n  \"collectionId\": \"" + ds + "\"\n}\n", "", 2},
            {"databases attach: database", "[" + database_answer() + "]", 1, "", no_data_sources, 1},
            {"databases attach: database", "{\"data_sources\":[[\"" + ds + "\"]]}", 5, "",
             "error: The service answered a data source without an ID.\n", 1},
            {"databases attach: database", R"({"data_sources":[],"data_sources":[{"id":"x","id":")" + ds + "\"}]}", 0,
             "orders\t" + ds + "\n", "", 2},
            {"databases detach", "[\"gone\",\"" + ds + "\",true]", 0, "gone\t" + ds + "\ttrue\n", "", 1},
            {"databases detach", "[null,\"" + ds + "\",true]", 0, detached_line, "", 1},
            {"databases detach", "[]", 5, "", dd, 1},
            {"databases detach --verbose", "[]", 5, "",
             dd + decoding(
                      "invalid length 1, expected struct DetachDatabaseResponse with 3 elements at line 1 column 2"),
             1},
            {"databases detach", "{\"collectionId\":\"" + ds + "\",\"released\":true,\"released\":false}", 5, "", dd,
             1},
            {"databases detach --json", "[null,\"" + ds + "\",false]", 0,
             "{\n  \"databaseKey\": \"orders\",\n  \"collectionId\": \"" + ds + "\",\n  \"released\": false\n}\n", "",
             1},
            {"databases detach: database", "[" + database_answer() + "]", 1, "", no_data_sources, 1},
            {"databases detach: database", R"({"data_sources":[null]})", 5, "",
             "error: The service answered a data source without an ID.\n", 1},
            {"databases detach: database", "{\"data_sources\":[{\"id\":\"" + ds + "\"}],\"data_sources\":[]}", 1, "",
             no_data_sources, 1},
        });
    return out;
}

// Takes a copy, so the caller's list keeps its order. Repetitions survive the sort: a request sent
// twice still makes the lists unequal.
std::vector<std::string> sorted(std::vector<std::string> requests) {
    std::sort(requests.begin(), requests.end());
    return requests;
}

// Queues one run per row, lets them all go and then compares. Since each row adds exactly one run,
// the index i means the same row in the table, the results, the homes and the recorded requests; a
// row skipped in the first loop would shift all that follow.
TEST(AnswerShapesWorkers, EveryShapeOfAWorkerAnswerIsReadByItsRecordRules) {
    ShapedRuns runs(prepare);
    const std::vector<ShapeRow> table = rows();
    for (const ShapeRow& row : table) runs.add(commands().at(row.command), row.answer);
    const std::vector<RunResult> results = runs.run_all();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ShapeRow& row = table[i];
        const ShapedCommand& command = commands().at(row.command);
        const RunResult& r = results[i];
        // The rows share one test, so the trace is what tells which command and answer a failure
        // below belongs to.
        SCOPED_TRACE(row.command + " answered " + row.answer);
        // Standard error passes through two helpers before the comparison, while the exit status
        // and standard output are compared as they came. The result needs a name of its own
        // because std::tie below binds references and does not accept a temporary.
        const std::string err = without_trace(runs.with_home(i, r.err));
        // Comparing all three at once makes a failure show the status together with both outputs,
        // which is often needed to see why a command stopped.
        EXPECT_EQ(std::tie(r.exit_code, r.out, err), std::tie(row.exit_code, row.out, row.err)) << r.describe();
        // The two requests of `webhooks list` go at once, in either order.
        std::vector<std::string> expected = command.requests;
        // Cut first and sorted afterwards. Sorting first would keep the wrong request: for `usage
        // --all` the list of workers is sent first, but workersGetUsage comes first in the
        // alphabet. The std::min keeps resize() from padding the list with empty strings when a
        // row gives a larger number than there are requests.
        expected.resize(std::min(row.sent, expected.size()));
        EXPECT_EQ(sorted(runs.sent(i)), sorted(expected));
        const TempHome& home = runs.home(i);
        if (row.file) {
            EXPECT_EQ(home.exists(command.file) ? home.read(command.file) : "<none>", *row.file);
        }
    }
}

// Enters the rows in the shared table as text lines. They come from the same rows() that the test
// above runs, so what is listed and what is tested cannot drift apart.
const TableRows kShapeRows(CommandTable::AnswerShapes, [] { return lines_of(rows(), commands()); });

// A closed standard output: every command that writes there, in each of its output modes.
struct ClosedRow {
    std::string command;  // a key of commands()
    std::string err;      // exit status 1
};

// 17 commands in two modes and three single entries make 37 rows. The message depends on the mode
// alone, not on the command.
std::vector<ClosedRow> closed_rows() {
    const std::string lines = "error: Failed to write output\n";
    const std::string json = "error: Failed to write JSON output\n";
    std::vector<ClosedRow> out;
    // The element type is written out as std::string although the list holds literals, since
    // `command + " --json"` below would otherwise add two pointers and not compile. A name added
    // here needs an entry for both modes in commands().
    for (const std::string command :
         {"list", "get", "create", "rename", "delete", "availability", "usage", "runs list", "runs logs",
          "capabilities list", "env list", "webhooks list", "verification enable", "verification disable",
          "databases list", "databases attach", "databases detach"}) {
        out.push_back({command, lines});
        out.push_back({command + " --json", json});
    }
    // These do not fit the loop: the two `usage --all` keys are not a base name and its " --json"
    // form, and `env pull` has no JSON entry. `env push` and the pull into a file are left out, as
    // the shape rows expect nothing from them on standard output.
    out.push_back({"usage --all: list", lines});
    out.push_back({"usage --all --json", json});
    out.push_back({"env pull", lines});
    return out;
}

// Each command gets its good answer, so the closed output is the one thing that can make it fail.
// The rows are queued, changed and then run together, as in the shape test.
TEST(ClosedOutputWorkers, EveryWorkerCommandFailsToWriteIntoAClosedStandardOutput) {
    ShapedRuns runs(prepare);
    const std::vector<ClosedRow> table = closed_rows();
    for (const ClosedRow& row : table) {
        const ShapedCommand& command = commands().at(row.command);
        // add() returns the index of the new run, which is needed to reach its options. The check
        // loop further down uses the table index instead, which is the same number as long as each
        // row adds one run.
        const std::size_t i = runs.add(command, command.good);
        // Descriptor 1 is the standard output. The options have to be set before run_all(), which
        // starts the commands.
        runs.options(i) = with_closed(runs.options(i), 1);
    }
    const std::vector<RunResult> results = runs.run_all();
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].command);
        EXPECT_EQ(results[i].exit_code, 1) << results[i].describe();
        EXPECT_EQ(results[i].err, table[i].err);
        // The full list is expected here, not a part of it. The failure comes when the result is
        // written, after the requests are done, so a `create` or `delete` that exits with 1 in
        // this test has still sent its request.
        EXPECT_EQ(sorted(runs.sent(i)), sorted(commands().at(table[i].command).requests));
    }
}

// The closed-output rows under their own table name, again taken from the function that the test
// uses.
const TableRows kClosedRows(CommandTable::ClosedOutput, [] { return lines_of(closed_rows(), commands()); });

// The memory rows: each command with the bulk in a member it does not read, in the members it
// prints or looks into, and each list with a long list of its smallest records, for people on a
// terminal and as JSON.
std::vector<MemoryRow> memory_rows() {
    std::vector<MemoryRow> out;
    // Takes the list by value, so its rows can be moved out one by one; a row can hold a large
    // answer or the function that makes it, which is worth not copying.
    auto add = [&out](std::vector<MemoryRow> rows) {
        for (MemoryRow& row : rows) out.push_back(std::move(row));
    };
    // Mostly the text modes, since the JSON mode of a command gets the same answer. `usage --all
    // --json` and `webhooks list --json` are named as well because they shape a different request
    // from their text modes, and so the keys with ": database" are listed beside the plain ones.
    for (const std::string command : {"get",
                                      "create",
                                      "rename",
                                      "availability",
                                      "usage",
                                      "usage --all: list",
                                      "usage --all --json",
                                      "runs list",
                                      "runs logs",
                                      "capabilities list",
                                      "env list",
                                      "env pull",
                                      "env push",
                                      "webhooks list",
                                      "webhooks list --json",
                                      "verification enable",
                                      "verification disable",
                                      "databases list",
                                      "databases attach",
                                      "databases attach: database",
                                      "databases detach",
                                      "databases detach: database"})
        add(unused_member_rows(command, commands().at(command)));
    // A member printed or looked into, in each mode that does so.
    const std::string run =
        std::string(R"({"workerId":"w","spaceId":"s","runId":")") + kRun + R"(","name":"n","startedAt":"t")";
    // The `run` text above is left without its closing brace, so that a member can still be added:
    // here `,"result":` and the bulk, and in the long lists further down just the brace.
    for (Shape shape : {Shape::Objects, Shape::Deep, Shape::Strings}) {
        for (const std::string command : {"runs list", "runs list --json"})
            out.push_back(bulk_row(command, "a run's result", shape, [run](const std::string& b) {
                // The function outlives this call inside the returned row, which is why it
                // captures `run` by value; a reference would point to a local that is gone by the
                // time the answer is made.
                return R"({"runs":[)" + run + R"(,"result":)" + b + "}]}";
            }));
        // In JSON mode alone, because the text form of a capability in the shape rows is its tag
        // and key, while JSON writes the whole record.
        out.push_back(bulk_row("capabilities list --json", "a capability's config", shape, [](const std::string& b) {
            return R"({"capabilities":[{"_tag":"s","key":"k","config":)" + b + "}]}";
        }));
    }
    // The bulk is one long string here instead of many small values, in a member that both modes
    // print.
    for (const std::string command : {"runs logs", "runs logs --json"}) {
        MemoryRow logs;
        logs.command = command;
        logs.what = "logs of 8 MiB";
        // The 8 MiB are built when the answer is asked for, not when the row is made, so a table
        // that is just listed or filtered does not hold them.
        logs.answer = [] { return Reply::json(200, R"({"logs":")" + std::string(8 * kMiB, 's') + "\"}"); };
        out.push_back(std::move(logs));
    }
    // Long lists of the smallest records, in a table and as JSON.
    const std::vector<std::pair<std::string, std::string>> lists = {
        {"runs list", R"({"runs":)" + repeated_list(run + "}", 8 * kMiB) + "}"},
        {"capabilities list", R"({"capabilities":)" + repeated_list(R"({"_tag":"s","key":"k"})", 8 * kMiB) + "}"},
        {"env list", R"({"secrets":)" + repeated_list(R"({"key":"A","createdAt":"c"})", 8 * kMiB) + "}"},
        {"env pull", R"({"env":)" + repeated_list(R"({"key":"A","value":"1"})", 8 * kMiB) + "}"},
        {"databases list", R"({"databases":)" + repeated_list(R"({"key":"k","type":"managed"})", 8 * kMiB) + "}"},
        {"webhooks list",
         R"({"capabilities":)" + repeated_list(R"({"_tag":"webhook","key":"h","webhookUrls":["u"]})", 8 * kMiB) + "}"},
    };
    // Both rows of a list use the same text, made once above. The pair is bound by reference, so
    // the loop itself does not copy 8 MiB.
    for (const auto& [command, answer] : lists) {
        // The JSON variant passes `--json` as an added argument and keeps the plain key. Its
        // measurement therefore belongs to the test of `runs list`, not to one of `runs list
        // --json`.
        out.push_back(list_row(command, answer, true));
        // The pulled variables are printed for people only.
        if (command != "env pull") out.push_back(list_row(command, answer, false, {"--json"}));
    }
    // Works on the rows gathered up to here. Those pushed after it do not pass through it, so the
    // place at which a new row is added decides whether it does.
    out = with_position_rows(std::move(out), commands());
    // The list of workers, whose other rows are in the common table (answer_memory_test.cpp).
    for (const std::string command : {"list", "list --json"})
        for (MemoryRow& row : position_rows(command, commands().at(command))) out.push_back(std::move(row));
    return out;
}

// memory_lines() needs the commands as well as the rows, since a row names its command by key.
const TableRows kMemoryRows(CommandTable::AnswerMemory, [] { return memory_lines(commands(), memory_rows()); });

// One test of each command, so that each is scheduled on its own and ends well within a time-out.
class AnswerMemoryWorkers : public ::testing::TestWithParam<std::string> {};

// Each instance builds the whole table anew and keeps its own part. The tests thereby share no
// state and can run in separate processes, at the price of making the rows again each time.
TEST_P(AnswerMemoryWorkers, ReadingAnAnswerCostsAtMostFourTimesItsSizeOverItsGoodAnswer) {
    std::vector<MemoryRow> rows = memory_rows();
    // The parameter is a command key taken from this same table, so at least one row remains. The
    // lambda needs no capture because GetParam() is a static member.
    std::erase_if(rows, [](const MemoryRow& row) { return row.command != GetParam(); });
    // Uses the same prepare() as the other tests, so the commands find the project file and the
    // .env file in their usual places.
    expect_memory_within_bound(commands(), rows, prepare);
}

// The parameters are read from the table, so a command that gains its first memory row gets a test
// without a change here. Keys such as "usage --all: list" contain spaces, dashes and a colon,
// which GoogleTest does not accept in a test name; the last argument turns each into a valid one,
// and the results have to differ from each other.
INSTANTIATE_TEST_SUITE_P(Commands, AnswerMemoryWorkers, ::testing::ValuesIn(commands_of(memory_rows())),
                         [](const ::testing::TestParamInfo<std::string>& info) { return test_name_of(info.param); });

}  // namespace
}  // namespace vlx::test
