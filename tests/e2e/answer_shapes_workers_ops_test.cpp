// The worker operations (syncs, exec, OAuth, deploy, download, templates, custom blocks) against
// answers of every JSON shape, and with a closed standard output. The internal API's records keep
// their own rules: an answer that is not an object is refused with the operation's parse message
// (an array is the record's array form), and so is a repeated field; a value kept whole (a
// capability's result) takes the last of its repeated keys. A stream reads each line as a record
// and drops a line that is none. Best-effort reads (a sync's database link) give no link.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "e2e/answer_memory_rows.h"
#include "e2e/answer_types.h"
#include "e2e/command_tables.h"
#include "e2e/shaped_runs.h"
#include "json/json.h"
#include "records/capabilities.h"
#include "records/custom_blocks.h"
#include "records/exec_stream.h"
#include "records/syncs.h"
#include "records/templates.h"
#include "support/fake_service.h"
#include "support/process.h"
#include "support/tar_writer.h"
#include "support/temp_home.h"

namespace vlx::test {
namespace {

namespace fs = std::filesystem;

// The workspace, worker, definition and page have clearly different digits, so an output or a
// written project file that swapped two of them would not match. kWorkspace is also what
// kDeploying announces and what the answers carry as spaceId.
constexpr const char* kWorkspace = "11111111-1111-4111-8111-111111111111";
constexpr const char* kWorker = "55555555-5555-4555-8555-555555555555";
// Method and path in one string, the form in which a command's shaped route and its expected
// requests are written. Routes take the two apart and use path_of() instead.
constexpr const char* kRpc = "POST /api/v3/";
constexpr const char* kDefinition = "d0d0d0d0-1111-4222-8333-444444444444";
constexpr const char* kPage = "33333333-3333-4333-8333-333333333333";
// Asked for below the address that commands() puts into the code host variables, and therefore
// part of the requests that "new" is checked for, unlike kUploadPath and kSourcePath.
constexpr const char* kCatalogPath = "/vellix/vellix-cookbook/main/catalog.json";
constexpr const char* kCookbookArchive = "/vellix/vellix-cookbook/archive/main.tar.gz";
// Served once, outside every run's prefix: the upload target and the source archive named by answers.
constexpr const char* kUploadPath = "/upload";
constexpr const char* kSourcePath = "/source.tar.gz";

// For example, op("workersListCapabilities") gives "POST /api/v3/workersListCapabilities", and
// path_of() of the same name gives the part from the slash on. A route and its expected request
// have to use the same operation name, or they would describe different requests.
std::string op(const std::string& operation) { return kRpc + operation; }
std::string path_of(const std::string& operation) { return "/api/v3/" + operation; }

// Holds the counters and leaves out the dates and messages, which the JSON output then writes as
// null (see kStatsOut). The 7 and the 1 can be told from the zeros in kPlainStatus, where they
// follow col-1.
constexpr const char* kStats =
    R"({"consecutiveFailureCount":0,"recentRunDurationsMs":[],"totalUpsertsProcessed":7,"totalDeletesProcessed":1,)"
    R"("cycleUpsertsProcessed":0,"cycleDeletesProcessed":0,"consecutiveEmptyResponseCount":0,)"
    R"("consecutiveHasMoreCount":0})";

// A sync that writes into the database col-1.
std::string sync_task() {
    // Other code edits this text, so two details matter. A row drops the last character and
    // appends a repeated "status", which works as long as the text ends with the task's closing
    // brace. memory_rows() searches for "schedule":null spelled exactly so; if it were not found,
    // std::string::replace would get npos as its position and throw std::out_of_range.
    return std::string(R"({"capabilityKey":"orders","capabilityType":"sync","status":"healthy","executing":false,)") +
           R"("checks":[],"collectionId":"col-1","disabled":false,"schedule":null,"stats":)" + kStats + "}";
}
// The one task has a collection, so a command that looks up its link finds {base}/ds/col-1. To a
// deploy the same status means a linked database and a demand for confirmation.
std::string sync_status() { return R"({"syncTasks":[)" + sync_task() + "]}"; }

constexpr const char* kCapability = R"({"capability":{"_tag":"sync","key":"orders","state":null}})";
// A single stream line without its line end. build_route adds the "\n"; a row joins it with a
// second result that repeats a field, where the second is dropped and this one still counts.
constexpr const char* kBuildOk = R"({"_tag":"result","result":{"ok":true,"runId":"run-1"}})";
constexpr const char* kNoCapabilities = R"({"capabilities":[]})";

std::string custom_blocks() {
    // The definition id lies in the block's state, and "customblocks make" puts it into the path
    // of its next request, so the route for that path must be built from the same kDefinition. A
    // row also cuts off the last brace to add a second "capabilities", so the text has to end with
    // the outer object.
    return std::string(R"({"capabilities":[{"_tag":"custom_block","key":"chart","state":{"definitionId":")") +
           kDefinition + "\"}}]}";
}

std::string catalog() {
    // The recipe's path has to exist in the archive that "new" fetches next: commands() packs
    // workers/default/package.json below the archive's top directory. The closing brace must stay
    // last, since a row replaces it to repeat "version".
    return R"({"version":1,"recipes":[{"id":"workers-default","path":"workers/default","kind":"worker-basic",)"
           R"("status":"ready"}]})";
}

std::string source_answer() {
    // The {host} stays in the text until with_host() fills in the address, which is known only
    // once a service exists. Sent unfilled, it would give the command a download address that it
    // cannot reach.
    return std::string(R"({"workerId":")") + kWorker + R"(","spaceId":")" + kWorkspace + R"(","downloadUrl":"{host})" +
           kSourcePath + "\"}";
}
std::string created_answer() {
    // The worker id of this answer ends up in kProjectFile, because the directory "fresh" starts
    // without a workers.json. The upload address and the form fields stand beside "worker", not in
    // it.
    return std::string(R"({"worker":{"workerId":")") + kWorker + R"(","name":"demo","spaceId":")" + kWorkspace +
           R"(","createdAt":"t","updatedAt":"t"},"url":"{host})" + kUploadPath + R"(","fields":{"key":"k"}})";
}
std::string updated_answer() { return std::string(R"({"url":"{host})") + kUploadPath + R"(","fields":{"key":"k"}})"; }
// Both parts show in the expected output: the tool becomes the line with "search" in kDeployed,
// the warning becomes "warning: m" in kDeployWarned. A row that answers null for the warnings
// expects the first without the second.
constexpr const char* kFetched =
    R"({"capabilities":[{"_tag":"tool","key":"search","state":null}],"warnings":[{"code":"w","message":"m"}]})";

// The archive travels in a std::string, which keeps its length apart from its content, so zero
// bytes in the gzip data do not cut the body short.
Reply bytes_reply(std::string bytes) {
    Reply reply = Reply::empty(200);
    reply.body = std::move(bytes);
    reply.header("Content-Type", "application/gzip");
    return reply;
}

std::string tar_gz(const std::vector<TarEntry>& entries) {
    // write_tar_gz writes to a path, so the archive takes a detour through a temporary directory.
    // Its bytes are read into the returned string before "scratch" is destroyed, hence the result
    // does not depend on the file any more.
    TempHome scratch;
    const fs::path file = scratch.root() / "archive.tar.gz";
    write_tar_gz(file, entries);
    return scratch.read("archive.tar.gz");
}

// A streamed answer of one chunk.
Reply lines_reply(std::string lines) {
    // The one chunk is sent without delay and may hold several lines. The last line needs no line
    // end: the stream rows leave it out, and that line is still expected to be read.
    return Reply::stream(200, "application/x-ndjson", {{std::move(lines), std::chrono::milliseconds(0)}});
}

// Declared ahead because commands() takes answers from it, while its definition stands by the test
// that walks it. The map is a static inside the function, so the first call builds it, even when
// that call comes from the initialiser of another global.
const std::map<std::string, std::string>& good_answers();

// The commands of the table, with the answers of a run that gets to its end and the good answer
// of each shaped route that is not a stream.
std::map<std::string, ShapedCommand> commands() {
    // These strings serve twice in a command, as the name of its shaped route and as entries of
    // its expected request list. Taking both from one variable keeps them equal.
    const std::string status = op("workersGetSyncStatus"), update = op("workersUpdateCapabilityDisabled");
    const std::string run = op("workersRunCapability"), force = op("workersSyncForceRun");
    const std::string state = op("workersSyncStateGet"), reset = op("workersSyncStateReset");
    const std::string build = op("workersBuildWorker"), fetch = op("workersFetchAndSaveCapabilities");
    const std::string list = op("workersListCapabilities"), create = op("workersCreateWorker");
    const std::string updated = op("workersUpdateWorker"), source = op("workersDownloadSource");
    const std::string from_template = op("workersCreateWorkerFromTemplate");
    // Unlike {host}, {base} belongs to a single run, so the requests for the catalogue and the
    // archive count among that run's own requests.
    const std::map<std::string, std::string> code_host = {{"VLX_TEST_CODE_HOST_URL", "{base}"},
                                                          {"VLX_TEST_CODE_ARCHIVE_URL", "{base}"},
                                                          {"VLX_TEST_CODE_RAW_URL", "{base}"}};
    // The routes from here on are usable answers to requests that are not the shaped one. With
    // them in place, the shaped answer is what varies between the rows of a command.
    const Route status_route{"POST", path_of("workersGetSyncStatus"), sync_status()};
    const Route update_route{"POST", path_of("workersUpdateCapabilityDisabled"), kCapability};
    // The body stays empty and a ready Reply is given instead, as the build answers with a stream
    // and not with one JSON document. The cookbook route does the same for its binary archive.
    const Route build_route{"POST", path_of("workersBuildWorker"), "", 200, lines_reply(std::string(kBuildOk) + "\n")};
    const Route fetch_route{"POST", path_of("workersFetchAndSaveCapabilities"), kFetched};
    const Route list_route{"POST", path_of("workersListCapabilities"), kNoCapabilities};
    // Same path as status_route, with an empty list. The deploys need this one: a status that
    // names a database makes them stop with kNeedsConfirmation after two requests, before the
    // build is reached.
    const Route no_links{"POST", path_of("workersGetSyncStatus"), R"({"syncTasks":[]})"};
    const Route updated_route{"POST", path_of("workersUpdateWorker"), updated_answer()};
    const Route source_route{"POST", path_of("workersDownloadSource"), source_answer()};
    // The archive wraps its content in one top directory, and the recipe path from catalog()
    // starts below it. The row that gets through expects "{}" in made/package.json, the content
    // packed here.
    const Route cookbook{"GET", kCookbookArchive, "", 200,
                         bytes_reply(tar_gz({tar_dir("vellix-cookbook-main/"),
                                             tar_file("vellix-cookbook-main/workers/default/package.json", "{}")}))};
    const std::string definition_path = std::string("/v1/custom_block_definitions/") + kDefinition;
    const std::string page(kPage);
    const std::vector<std::string> sync_args = {"workers", "sync"};
    // Puts "workers sync" in front of the given arguments. It works on a copy, so sync_args stays
    // the same from one table entry to the next.
    auto sync = [&](std::vector<std::string> more) {
        std::vector<std::string> args = sync_args;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // An entry gives the arguments, the directory to run in, the answers of the other routes, the
    // shaped route and the requests in the order in which they are sent. The order matters,
    // because a row's "sent" counts from the front: "sync resume" lists update and status, so a
    // refused update means 1 and just the update is expected. Where a key ends in "link", the
    // second request is the shaped one and the first has a fixed good answer.
    std::map<std::string, ShapedCommand> all = {
        {"sync status", {sync({"status"}), "proj", {}, status, {status}}},
        {"sync status --json", {sync({"status", "--json"}), "proj", {}, status, {status}}},
        {"sync pause", {sync({"pause", "orders"}), "proj", {}, update, {update}}},
        {"sync pause --json", {sync({"pause", "orders", "--json"}), "proj", {}, update, {update}}},
        {"sync resume", {sync({"resume", "orders"}), "proj", {status_route}, update, {update, status}}},
        {"sync resume --json: link",
         {sync({"resume", "orders", "--json"}), "proj", {update_route}, status, {update, status}}},
        {"sync state get --json",
         {sync({"state", "get", "orders", "--json"}), "proj", {status_route}, state, {state, status}}},
        {"sync state get --json: link",
         {sync({"state", "get", "orders", "--json"}),
          "proj",
          {{"POST", path_of("workersSyncStateGet"), R"({"tasks":[]})"}},
          status,
          {state, status}}},
        {"sync state reset", {sync({"state", "reset", "orders"}), "proj", {}, reset, {reset}}},
        {"sync trigger", {sync({"trigger", "orders"}), "proj", {status_route}, force, {force, status}}},
        {"sync trigger --json: link",
         {sync({"trigger", "orders", "--json"}),
          "proj",
          {{"POST", path_of("workersSyncForceRun"), R"({"success":true})"}},
          status,
          {force, status}}},
        {"sync trigger --preview", {sync({"trigger", "orders", "--preview"}), "proj", {}, run, {run}}},
        {"sync trigger --preview --json", {sync({"trigger", "orders", "--preview", "--json"}), "proj", {}, run, {run}}},
        {"sync dry-run", {sync({"dry-run", "orders"}), "proj", {}, run, {run}}},
        {"sync force-run", {sync({"force-run", "orders"}), "proj", {status_route}, force, {force, status}}},
        {"exec", {{"workers", "exec", "search", "--data", "{}"}, "proj", {}, run, {run}}},
        {"exec --stream", {{"workers", "exec", "search", "--data", "{}", "--stream"}, "proj", {}, run, {run}}},
        {"oauth show-redirect-url",
         {{"workers", "oauth", "show-redirect-url"},
          "proj",
          {},
          op("workersGetOauthRedirectUri"),
          {op("workersGetOauthRedirectUri")}}},
        {"oauth start",
         {{"workers", "oauth", "start", "github"}, "proj", {}, op("workersStartOauth"), {op("workersStartOauth")}}},
        {"oauth start --json",
         {{"workers", "oauth", "start", "github", "--json"},
          "proj",
          {},
          op("workersStartOauth"),
          {op("workersStartOauth")}}},
        {"oauth token",
         {{"workers", "oauth", "token", "github"},
          "proj",
          {},
          op("workersGetOauthToken"),
          {op("workersGetOauthToken")}}},
        {"oauth token --json",
         {{"workers", "oauth", "token", "github", "--json"},
          "proj",
          {},
          op("workersGetOauthToken"),
          {op("workersGetOauthToken")}}},
        {"deploy: create",
         {{"workers", "deploy", "--name", "demo", "--plain"},
          "fresh",
          {build_route, fetch_route},
          create,
          {create, build, fetch},
          std::nullopt,
          false,
          "fresh/workers.json"}},
        {"deploy: update",
         {{"workers", "deploy", "--plain"},
          "proj",
          {list_route, no_links, build_route, fetch_route},
          updated,
          {list, status, updated, build, fetch}}},
        {"deploy: capabilities before",
         {{"workers", "deploy", "--plain"},
          "proj",
          {no_links, updated_route, build_route, fetch_route},
          list,
          {list, status, updated, build, fetch}}},
        {"deploy: linked databases before",
         {{"workers", "deploy", "--plain"},
          "proj",
          {list_route, updated_route, build_route, fetch_route},
          status,
          {list, status, updated, build, fetch}}},
        {"deploy: build",
         {{"workers", "deploy", "--plain"},
          "proj",
          {list_route, no_links, updated_route, fetch_route},
          build,
          {list, status, updated, build, fetch}}},
        {"deploy: capabilities",
         {{"workers", "deploy", "--plain"},
          "proj",
          {list_route, no_links, updated_route, build_route},
          fetch,
          {list, status, updated, build, fetch}}},
        {"download",
         {{"workers", "download", kWorker, "--dir", "out", "--plain"},
          "",
          {},
          source,
          {source},
          std::nullopt,
          false,
          "work/out/workers.json"}},
        {"new",
         {{"workers", "new", "made", "--no-git", "--no-install"},
          "",
          {cookbook},
          std::string("GET ") + kCatalogPath,
          {std::string("GET ") + kCatalogPath, std::string("GET ") + kCookbookArchive},
          std::nullopt,
          false,
          "work/made/package.json",
          {},
          code_host}},
        {"customblocks quickstart",
         {{"workers", "customblocks", "quickstart", "block-chart", "qs", "--plain"},
          "",
          {source_route},
          from_template,
          {from_template, source},
          std::nullopt,
          false,
          "work/qs/workers.json"}},
        {"customblocks make: capabilities",
         {{"workers", "customblocks", "make", "--plain"},
          "proj",
          {{"GET", definition_path, R"({"manifest":{"name":"Sales"}})"},
           {"POST", "/v1/pages", R"({"id":")" + page + R"(","url":"https://v.test/p","custom_page":{}})"}},
          list,
          {list, "GET " + definition_path, "POST /v1/pages"}}},
    };
    // The same command with the shaped answer a later one: the definition, the page it makes.
    const Route capabilities_route{"POST", path_of("workersListCapabilities"), custom_blocks()};
    // The base entry lists the definition route at index 0 and the page route at index 1, and the
    // two variants here pick by index. Reordering that list would hand them the wrong route
    // without a compile error.
    ShapedCommand definition = all.at("customblocks make: capabilities");
    // The capabilities become a fixed answer and the page route is kept. Reading answers[1] while
    // assigning to the same vector works, since the braced list holds its own copies before the
    // assignment starts.
    definition.answers = {capabilities_route, definition.answers[1]};
    definition.shaped = "GET " + definition_path;
    // Set by hand, because neither good_answers() nor more_good has this key, and the loop over
    // both leaves such an entry as it is.
    definition.good = R"({"manifest":{"name":"Sales"}})";
    all.emplace("customblocks make: definition", definition);
    // The page is the last of the three requests, so now the definition route, index 0, stays
    // among the fixed answers, and "good" repeats the body that the base entry serves for the
    // page.
    ShapedCommand made = all.at("customblocks make: capabilities");
    made.answers = {capabilities_route, made.answers[0]};
    made.shaped = "POST /v1/pages";
    made.good = R"({"id":")" + page + R"(","url":"https://v.test/p","custom_page":{}})";
    all.emplace("customblocks make: page", made);
    // The same runs in JSON output.
    const std::vector<std::pair<std::string, std::string>> as_json = {
        {"deploy: update --json", "deploy: update"},
        {"download --json", "download"},
        {"customblocks quickstart --json", "customblocks quickstart"},
        {"customblocks make --json", "customblocks make: capabilities"}};
    // Requests, routes and the file to check are taken over from the plain command. emplace does
    // not replace an existing entry, so a key that already stood in the table above would keep its
    // old command.
    for (const auto& [key, plain] : as_json) {
        ShapedCommand command = all.at(plain);
        // Overwrites the last argument instead of adding one. This needs a base command that ends
        // in its output option; the four listed end in "--plain".
        command.args.back() = "--json";
        all.emplace(key, std::move(command));
    }
    // Good answers for keys that good_answers() does not have. The closed output test walks that
    // other table, so an entry here gives a command its answer without adding a run there.
    const std::map<std::string, std::string> more_good = {
        {"sync state get --json: link", sync_status()},
        {"sync state reset", R"({"success":true})"},
        {"deploy: capabilities before", kNoCapabilities},
        {"deploy: linked databases before", R"({"syncTasks":[]})"},
        {"deploy: capabilities", kFetched},
        {"new", catalog()},
    };
    // Has to come after the JSON copies are made, as they are looked up by their own keys.
    // "deploy: build" is in neither map and keeps the value it was declared with.
    for (auto& [key, command] : all) {
        if (good_answers().contains(key)) command.good = good_answers().at(key);
        if (more_good.contains(key)) command.good = more_good.at(key);
    }
    // The records of the shaped routes that commands read into records of their own.
    const AnswerType dry_run = &json::ops<SyncDryRunResponseWrapper>;
    // Named once because three commands read this record: a deploy before its upload, and
    // "customblocks make" in plain and in JSON form.
    const AnswerType capabilities = &json::ops<ListCapabilitiesResponse>;
    // The types are attached by key to the finished map, so a JSON copy does not inherit one from
    // its base and needs its own line, as "customblocks make --json" has.
    return with_answer_types(std::move(all),
                             {
                                 {"sync trigger --preview", dry_run},
                                 {"sync trigger --preview --json", dry_run},
                                 {"sync dry-run", dry_run},
                                 {"exec", &json::ops<RunCapabilityResult>},
                                 {"exec --stream", &json::ops<ExecStreamLine>},
                                 {"deploy: capabilities before", capabilities},
                                 {"customblocks make: capabilities", capabilities},
                                 {"customblocks make --json", capabilities},
                                 {"customblocks make: definition", &json::ops<CustomBlockDefinitionAnswer>},
                                 {"customblocks make: page", &json::ops<PageAnswer>},
                                 {"new", &json::ops<CookbookCatalog>},
                             });
}

// One expected run. The test reads a row together with the command of the same name. {host} may
// stand in "answer" and {base} in "out" and "file"; neither is filled in for "err".
struct ShapeRow {
    std::string command;  // a key of commands()
    std::string answer;   // the body of its shaped route (a stream's lines)
    // 5 goes with an answer that cannot be read and with a failed run or build, 1 with a bad
    // template catalogue and with a deploy that lacks its confirmation.
    int exit_code;
    std::string out;
    std::string err;
    std::size_t sent;                                // how many of the command's requests it sends
    std::optional<std::string> file = std::nullopt;  // the command's file afterwards ("<none>": not there)
};

// The commands whose shaped answer is a stream of lines.
const std::set<std::string> kStreamed = {"exec --stream", "deploy: build"};

// Texts are compared exactly, so "what" must be the operation's own wording. The source download,
// for one, does not end in "response".
std::string parse_error(const std::string& what) { return "error: Failed to parse " + what + "\n"; }

const std::string kStatusFailed = parse_error("sync status response");
const std::string kUpdateFailed = parse_error("update capability response");
const std::string kStateFailed = parse_error("sync state response");
const std::string kResetFailed = parse_error("sync state reset response");
// Shared by "sync trigger" and "sync force-run", which send the same operation. A trigger with
// --preview sends the operation of a dry run instead and therefore fails with kDryRunFailed.
const std::string kTriggerFailed = parse_error("trigger sync response");
const std::string kDryRunFailed = parse_error("dry-run sync response");
const std::string kExecFailed = parse_error("execute capability response");
const std::string kRedirectFailed = parse_error("OAuth redirect URI response");
const std::string kStartFailed = parse_error("start OAuth response");
const std::string kTokenFailed = parse_error("get OAuth token response");
const std::string kCreateFailed = parse_error("create worker response");
const std::string kUpdateWorkerFailed = parse_error("update worker response");
// Used by a deploy, where kDeploying comes before it, and by "customblocks make", where it stands
// alone.
const std::string kListFailed = parse_error("list capabilities response");
const std::string kFetchFailed = parse_error("fetch capabilities response");
const std::string kSourceFailed = parse_error("worker source download");
const std::string kTemplateFailed = parse_error("template worker response");
// This failure ends with status 1, not with the 5 of the internal API's parse errors.
const std::string kCatalogFailed = "error: Failed to parse vellix-cookbook catalog\n";

// Eleven fields separated by tabs, with nothing between the tabs where there is no value to show.
// The row that expects it answers with [[task]], so the line also shows that this array is read as
// {"syncTasks":[task]}.
const std::string kPlainStatus = "orders\thealthy\tfalse\t\t\t\tcol-1\t7\t1\t0\t\n";
const std::string kReset = "✔ Reset state for capability 'orders'\n";
// A link that cannot be read does not fail the command: it is printed as null with status 0, and
// both requests are still expected. kNoTriggerLink and kNoStateLink follow the same rule.
const std::string kNoLink = "{\n  \"databaseLink\": null,\n  \"key\": \"orders\",\n  \"paused\": false\n}\n";
const std::string kNoTriggerLink = "{\n  \"databaseLink\": null,\n  \"key\": \"orders\",\n  \"triggered\": true\n}\n";
const std::string kNoStateLink = "{\n  \"databaseLink\": null,\n  \"tasks\": []\n}\n";
// Follows the stream's own error line: for ["error","boom"] the row expects "error: boom" and then
// this text, with status 5.
const std::string kRunFailed =
    "error: Run failed.\n  hint: Run `vlx workers runs list` to see recent runs, or `vlx workers runs logs <run-id>` "
    "to view logs.\n";
const std::string kBuildFailed =
    "error: Worker build failed.\n  hint: Run `vlx workers runs list` to see recent runs, or `vlx workers runs logs "
    "<run-id>` to view logs.\n";
// Comes first on the error stream whatever the answers are, so the failing deploy rows start with
// it too.
const std::string kDeploying = std::string("Deploying to workspace: ") + kWorkspace + "\n";
// The worker's id, then a line for the capability with its type and key. The id comes from the
// answer when a worker is created and from proj/workers.json for an update, and is kWorker in
// both.
const std::string kDeployed = std::string(kWorker) + "\ntool\tsearch\n";
const std::string kDeployWarned = kDeploying + "warning: m\n";
// What a first deploy leaves in "fresh", without a final line end. It has no baseURL, whereas
// kRestoredFile, written by a download or a quickstart, records the run's address, filled in for
// {base} when the row is checked.
const std::string kProjectFile = std::string("{\n  \"version\": \"1\",\n  \"environment\": \"prod\",\n") +
                                 "  \"workspaceId\": \"" + kWorkspace + "\",\n  \"workerId\": \"" + kWorker + "\"\n}";
const std::string kRestoredFile = std::string("{\n  \"version\": \"1\",\n  \"environment\": \"prod\",\n") +
                                  "  \"baseURL\": \"{base}\",\n  \"workspaceId\": \"" + kWorkspace +
                                  "\",\n  \"workerId\": \"" + kWorker + "\"\n}";
// Goes to the error stream, so standard output stays empty for "new". The directory in the first
// step is the name given in the command's arguments.
const std::string kCreated =
    "✔ Worker project created\n\nNext steps:\n\n  1. cd made\n  2. npm install\n  3. vlx workers deploy\n\n";
// The run stops with status 1 after its two lookups, so nothing has been updated, built or fetched
// when the confirmation turns out to be missing.
const std::string kNeedsConfirmation =
    kDeploying +
    "error: Deploying this worker with linked databases requires confirmation.\n  hint: Use --yes to deploy without "
    "confirmation in a non-interactive environment.\n";
// The statistics of kStats as the JSON output writes them, at the depth of a task.
const std::string kStatsOut =
    "{\n        \"consecutiveEmptyResponseCount\": 0,\n        \"consecutiveFailureCount\": 0,\n"
    "        \"consecutiveHasMoreCount\": 0,\n        \"cycleDeletesProcessed\": 0,\n        \"cycleStartedAt\": null,\n"
    "        \"cycleUpsertsProcessed\": 0,\n        \"failingSince\": null,\n        \"lastCompletedAt\": null,\n"
    "        \"lastExecutionStartedAt\": null,\n        \"lastFailedAt\": null,\n"
    "        \"lastFailureErrorMessage\": null,\n        \"lastSucceededAt\": null,\n"
    "        \"lastSystemErrorMessage\": null,\n        \"recentRunDurationsMs\": [],\n"
    "        \"totalDeletesProcessed\": 1,\n        \"totalUpsertsProcessed\": 7\n      }";
// Precedes the result of a successful "oauth start", also in JSON mode, where it stays on the
// error stream and out of the document. The rows with an unreadable answer do not expect it, so it
// follows the parsing.
const std::string kMoved =
    "warning: Vellix recently moved the OAuth redirect URL from www.vellix.com to app.vellix.com. If reauthorization "
    "fails, update the redirect URL in your integration to the one printed by `vlx workers oauth show-redirect-url`, "
    "then re-run this command.\n";

std::vector<ShapeRow> rows() {
    // Ends with its closing brace so that rows can cut it off and add collectionId, which the
    // command prints as null even when the answer does not have it.
    const std::string preview = R"({"done":true,"nextContext":null,"objects":[]})";
    const std::string worker(kWorker), space(kWorkspace);
    // Left without its closing brace: one row closes it and gets a valid answer, another adds a
    // second "state" first and must be refused.
    const std::string start = R"({"authorizationUrl":"https://auth.test/a","state":"s")";
    // Array forms list a record's members by position. In [[false,{"c":1},[["k",{}]],null]] the
    // outer array is the wrapper with its single member, the inner one gives done, nextContext,
    // objects and collectionId, and ["k",{}] is an object's key and properties. The optional last
    // member may be left out: [[true,null,[]]] is read with a null collectionId. An array row with
    // status 0 therefore agrees with the refusals of null, strings and numbers around it.
    return {
        // Sync status: the answer and each of its tasks are records.
        {"sync status", "null", 5, "", kStatusFailed, 1},
        {"sync status", R"("x")", 5, "", kStatusFailed, 1},
        {"sync status", "5", 5, "", kStatusFailed, 1},
        {"sync status", "[[" + sync_task() + "]]", 0, kPlainStatus, "", 1},
        {"sync status", R"({"syncTasks":[null]})", 5, "", kStatusFailed, 1},
        {"sync status", R"({"syncTasks":[],"syncTasks":[]})", 5, "", kStatusFailed, 1},
        {"sync status", R"({"syncTasks":[)" + sync_task().substr(0, sync_task().size() - 1) + R"(,"status":"x"}]})", 5,
         "", kStatusFailed, 1},
        {"sync status --json", "[[]]", 0, "[]\n", "", 1},
        {"sync pause", "null", 5, "", kUpdateFailed, 1},
        {"sync pause", R"("x")", 5, "", kUpdateFailed, 1},
        {"sync pause", "5", 5, "", kUpdateFailed, 1},
        {"sync pause", R"([{"_tag":"sync","key":"orders","state":null}])", 0, "orders\n", "", 1},
        {"sync pause", R"({"capability":{"_tag":"sync","_tag":"sync","key":"orders"}})", 5, "", kUpdateFailed, 1},
        {"sync pause --json", R"({"capability":null})", 5, "", kUpdateFailed, 1},
        {"sync resume", "null", 5, "", kUpdateFailed, 1},
        {"sync resume", R"([["sync","orders",null]])", 0, "orders\n", "", 2},
        {"sync resume", R"({"capability":{"_tag":"sync","key":"orders"},"capability":null})", 5, "", kUpdateFailed, 1},
        // The database link is looked up at best: an answer of any other shape has none.
        {"sync resume --json: link", "null", 0, kNoLink, "", 2},
        {"sync resume --json: link", R"("x")", 0, kNoLink, "", 2},
        {"sync resume --json: link", "5", 0, kNoLink, "", 2},
        {"sync resume --json: link", "[[" + sync_task() + "]]", 0,
         "{\n  \"databaseLink\": \"{base}/ds/col-1\",\n  \"key\": \"orders\",\n  \"paused\": false\n}\n", "", 2},
        {"sync resume --json: link", R"({"syncTasks":[5]})", 0, kNoLink, "", 2},
        {"sync resume --json: link", R"({"syncTasks":[],"syncTasks":[)" + sync_task() + "]}", 0, kNoLink, "", 2},
        {"sync state get --json", "null", 5, "", kStateFailed, 1},
        {"sync state get --json", R"("x")", 5, "", kStateFailed, 1},
        {"sync state get --json", "5", 5, "", kStateFailed, 1},
        {"sync state get --json", "[[]]", 0, "{\n  \"databaseLink\": \"{base}/ds/col-1\",\n  \"tasks\": []\n}\n", "",
         2},
        {"sync state get --json", R"({"tasks":["x"]})", 5, "", kStateFailed, 1},
        {"sync state get --json", R"({"tasks":[],"tasks":[]})", 5, "", kStateFailed, 1},
        {"sync state get --json",
         R"({"tasks":[{"key":"orders","state":{"c":1,"c":2},"initializedAt":1,"stats":)" + std::string(kStats) + "}]}",
         0,
         "{\n  \"databaseLink\": \"{base}/ds/col-1\",\n  \"tasks\": [\n    {\n      \"initializedAt\": 1.0,\n"
         "      \"key\": \"orders\",\n      \"state\": {\n        \"c\": 2\n      },\n      \"stats\": " +
             kStatsOut + "\n    }\n  ]\n}\n",
         "", 2},
        {"sync state get --json: link", "null", 0, kNoStateLink, "", 2},
        {"sync state get --json: link", R"("x")", 0, kNoStateLink, "", 2},
        {"sync state get --json: link", "5", 0, kNoStateLink, "", 2},
        {"sync state get --json: link", R"({"syncTasks":[[]]})", 0, kNoStateLink, "", 2},
        {"sync state get --json: link", R"({"syncTasks":[)" + sync_task() + "],\"syncTasks\":[]}", 0, kNoStateLink, "",
         2},
        {"sync state reset", "null", 5, "", kResetFailed, 1},
        {"sync state reset", R"("x")", 5, "", kResetFailed, 1},
        {"sync state reset", "5", 5, "", kResetFailed, 1},
        {"sync state reset", "[true]", 0, "", kReset, 1},
        {"sync state reset", R"({"success":true,"success":true})", 5, "", kResetFailed, 1},
        {"sync trigger", "null", 5, "", kTriggerFailed, 1},
        {"sync trigger", R"("x")", 5, "", kTriggerFailed, 1},
        {"sync trigger", "5", 5, "", kTriggerFailed, 1},
        {"sync trigger", "[true]", 0, "orders\n", "", 2},
        {"sync trigger", R"({"success":false,"success":true})", 5, "", kTriggerFailed, 1},
        {"sync trigger --json: link", "null", 0, kNoTriggerLink, "", 2},
        {"sync trigger --json: link", R"({"syncTasks":["x"]})", 0, kNoTriggerLink, "", 2},
        {"sync trigger --json: link", R"({"syncTasks":[)" + sync_task() + R"(],"syncTasks":[]})", 0, kNoTriggerLink, "",
         2},
        {"sync trigger --preview", "null", 5, "", kDryRunFailed, 1},
        {"sync trigger --preview", R"("x")", 5, "", kDryRunFailed, 1},
        {"sync trigger --preview", "5", 5, "", kDryRunFailed, 1},
        {"sync trigger --preview", "[[false,{\"c\":1},[[\"k\",{}]],null]]", 0,
         R"({"done":false,"nextContext":{"c":1},"objects":[{"key":"k","properties":{}}],"collectionId":null})"
         "\n",
         "", 1},
        {"sync trigger --preview", R"({"result":{"done":true,"nextContext":null,"objects":[7]}})", 5, "", kDryRunFailed,
         1},
        {"sync trigger --preview", R"({"result":)" + preview + R"(,"result":)" + preview + "}", 5, "", kDryRunFailed,
         1},
        {"sync trigger --preview --json",
         R"({"result":{"done":false,"nextContext":{"c":1,"c":2},"objects":[{"key":"k","properties":{"a":1,"a":2}}]}})",
         0,
         "{\n  \"done\": false,\n  \"nextContext\": {\n    \"c\": 2\n  },\n  \"objects\": [\n    {\n      \"key\": \"k\",\n"
         "      \"properties\": {\n        \"a\": 2\n      }\n    }\n  ],\n  \"collectionId\": null\n}\n",
         "", 1},
        {"sync dry-run", "null", 5, "", kDryRunFailed, 1},
        {"sync dry-run", R"({"result":)" + preview + "}", 0,
         preview.substr(0, preview.size() - 1) + ",\"collectionId\":null}\n", "", 1},
        {"sync dry-run", R"("x")", 5, "", kDryRunFailed, 1},
        {"sync dry-run", "5", 5, "", kDryRunFailed, 1},
        {"sync dry-run", "[[true,null,[]]]", 0, preview.substr(0, preview.size() - 1) + ",\"collectionId\":null}\n", "",
         1},
        {"sync dry-run", R"({"result":{"done":true,"nextContext":null,"objects":[null]}})", 5, "", kDryRunFailed, 1},
        {"sync dry-run", R"({"result":{"done":true,"done":true,"nextContext":null,"objects":[]}})", 5, "",
         kDryRunFailed, 1},
        {"sync force-run", "null", 5, "", kTriggerFailed, 1},
        {"sync force-run", R"("x")", 5, "", kTriggerFailed, 1},
        {"sync force-run", "5", 5, "", kTriggerFailed, 1},
        {"sync force-run", "[true]", 0, "orders\n", "", 2},
        {"sync force-run", R"({"success":true,"success":true})", 5, "", kTriggerFailed, 1},
        {"sync force-run", R"({"success":true})", 0, "orders\n", "", 2},
        // Exec: the result is any value, kept whole; of its repeated keys the last counts.
        {"exec", "null", 5, "", kExecFailed, 1},
        {"exec", R"("x")", 5, "", kExecFailed, 1},
        {"exec", "5", 5, "", kExecFailed, 1},
        {"exec", R"([[1,{"a":2}]])", 0, "[\n  1,\n  {\n    \"a\": 2\n  }\n]\n", "", 1},
        {"exec", R"({"result":1,"result":2})", 5, "", kExecFailed, 1},
        {"exec", R"({"result":{"a":1,"a":[null,{"b":1,"b":2}]}})", 0,
         "{\n  \"a\": [\n    null,\n    {\n      \"b\": 2\n    }\n  ]\n}\n", "", 1},
        // A stream line that is no record is dropped; the others are shown.
        {"exec --stream", "null\n\"x\"\n5\n[]\n" + std::string(R"({"_tag":"result","result":1})"), 0, "1\n", "", 1},
        {"exec --stream", R"(["result",{"a":1,"a":2}])", 0, "{\n  \"a\": 2\n}\n", "", 1},
        {"exec --stream",
         R"(["log",["stderr","warn"]])"
         "\n"
         R"(["error","boom"])",
         5, "", "[worker:err] warn\nerror: boom\n" + kRunFailed, 1},
        {"exec --stream",
         R"({"_tag":"error","error":"a","error":"b"})"
         "\n"
         R"({"_tag":"log","_tag":"log","event":["x","y"]})"
         "\n"
         R"({"_tag":"log","event":{"stream":"x","data":"a","data":"b"}})",
         0, "", "", 1},
        {"oauth show-redirect-url", "null", 5, "", kRedirectFailed, 1},
        {"oauth show-redirect-url", R"("x")", 5, "", kRedirectFailed, 1},
        {"oauth show-redirect-url", "5", 5, "", kRedirectFailed, 1},
        {"oauth show-redirect-url", R"(["https://v.test/cb"])", 0, "https://v.test/cb\n", "", 1},
        {"oauth show-redirect-url", R"({"redirectUri":"https://a.test","redirectUri":"https://b.test"})", 5, "",
         kRedirectFailed, 1},
        {"oauth start", "null", 5, "", kStartFailed, 1},
        {"oauth start", R"("x")", 5, "", kStartFailed, 1},
        {"oauth start", "5", 5, "", kStartFailed, 1},
        {"oauth start", R"(["https://auth.test/a",null,"s"])", 0, "https://auth.test/a\n", kMoved, 1},
        {"oauth start", start + R"(,"state":"t"})", 5, "", kStartFailed, 1},
        {"oauth start --json", start + "}", 0,
         "{\n  \"authorizationUrl\": \"https://auth.test/a\",\n  \"state\": \"s\"\n}\n", kMoved, 1},
        {"oauth token", "null", 5, "", kTokenFailed, 1},
        {"oauth token", R"("x")", 5, "", kTokenFailed, 1},
        {"oauth token", "5", 5, "", kTokenFailed, 1},
        {"oauth token", R"(["tok",null])", 0, "tok\n", "", 1},
        {"oauth token", R"({"accessToken":"a","accessToken":"b","expiresAt":null})", 5, "", kTokenFailed, 1},
        {"oauth token --json", R"(["tok",null])", 0, "{\n  \"accessToken\": \"tok\",\n  \"expiresAt\": null\n}\n", "",
         1},
        // Deploy: each answer is a record; nothing more is sent after one that is none.
        {"deploy: create", "null", 5, "", kDeploying + kCreateFailed, 1, "<none>"},
        {"deploy: create", R"("x")", 5, "", kDeploying + kCreateFailed, 1, "<none>"},
        {"deploy: create", "5", 5, "", kDeploying + kCreateFailed, 1, "<none>"},
        {"deploy: create",
         "[{\"workerId\":\"" + worker + "\",\"name\":\"demo\",\"spaceId\":\"" + space +
             R"(","createdAt":"t","updatedAt":"t"},"{host}/upload",{},null])",
         0, kDeployed, kDeployWarned, 3, kProjectFile},
        {"deploy: create", R"({"worker":null,"worker":{}})", 5, "", kDeploying + kCreateFailed, 1, "<none>"},
        {"deploy: update", "null", 5, "", kDeploying + kUpdateWorkerFailed, 3},
        {"deploy: update", R"("x")", 5, "", kDeploying + kUpdateWorkerFailed, 3},
        {"deploy: update", "5", 5, "", kDeploying + kUpdateWorkerFailed, 3},
        {"deploy: update", R"(["{host}/upload",{"key":"k","key":"l"},null])", 0, kDeployed, kDeployWarned, 5},
        {"deploy: update", R"({"url":"{host}/upload","url":"{host}/upload","fields":{}})", 5, "",
         kDeploying + kUpdateWorkerFailed, 3},
        {"deploy: capabilities before", "null", 5, "", kDeploying + kListFailed, 1},
        {"deploy: capabilities before", R"("x")", 5, "", kDeploying + kListFailed, 1},
        {"deploy: capabilities before", "5", 5, "", kDeploying + kListFailed, 1},
        {"deploy: capabilities before", "[[]]", 0, kDeployed, kDeployWarned, 5},
        {"deploy: capabilities before", R"({"capabilities":["x"]})", 5, "", kDeploying + kListFailed, 1},
        {"deploy: capabilities before", R"({"capabilities":[],"capabilities":[]})", 5, "", kDeploying + kListFailed, 1},
        // Linked databases are looked up at best: only a status that names one asks for a confirmation.
        {"deploy: linked databases before", "null", 0, kDeployed, kDeployWarned, 5},
        {"deploy: linked databases before", R"("x")", 0, kDeployed, kDeployWarned, 5},
        {"deploy: linked databases before", "5", 0, kDeployed, kDeployWarned, 5},
        {"deploy: linked databases before", "[[" + sync_task() + "]]", 1, "", kNeedsConfirmation, 2},
        {"deploy: linked databases before", R"({"syncTasks":[null]})", 0, kDeployed, kDeployWarned, 5},
        {"deploy: linked databases before", R"({"syncTasks":[)" + sync_task() + R"(],"syncTasks":[]})", 0, kDeployed,
         kDeployWarned, 5},
        // The build stream: a line that is no record is dropped, so no result came.
        {"deploy: build", "null\n\"x\"\n5\n[]", 5, "", kDeploying + kBuildFailed, 4},
        {"deploy: build",
         R"(["log",["stderr","warn"]])"
         "\n"
         R"(["result",[true,"run-1"]])",
         0, kDeployed, kDeploying + "[build:err] warn\nwarning: m\n", 5},
        {"deploy: build", std::string(kBuildOk) + "\n" + R"({"_tag":"result","result":{"ok":true,"ok":false}})", 0,
         kDeployed, kDeployWarned, 5},
        {"deploy: build", R"({"_tag":"result","result":{"ok":true},"result":{"ok":true}})", 5, "",
         kDeploying + kBuildFailed, 4},
        {"deploy: build", R"({"_tag":"error","_tag":"error","error":"boom"})", 5, "", kDeploying + kBuildFailed, 4},
        {"deploy: capabilities", "null", 5, "", kDeploying + kFetchFailed, 5},
        {"deploy: capabilities", R"("x")", 5, "", kDeploying + kFetchFailed, 5},
        {"deploy: capabilities", "5", 5, "", kDeploying + kFetchFailed, 5},
        {"deploy: capabilities", R"([[{"_tag":"tool","key":"search","state":null}],null,[]])", 0, kDeployed, kDeploying,
         5},
        {"deploy: capabilities", R"({"capabilities":[[]]})", 5, "", kDeploying + kFetchFailed, 5},
        {"deploy: capabilities", R"({"capabilities":[],"warnings":[],"warnings":[]})", 5, "", kDeploying + kFetchFailed,
         5},
        // Download: the identity check looks at the one value read; a repeated one is refused first.
        {"download", "null", 5, "", kSourceFailed, 1, "<none>"},
        {"download", R"("x")", 5, "", kSourceFailed, 1, "<none>"},
        {"download", "5", 5, "", kSourceFailed, 1, "<none>"},
        {"download", "[\"" + worker + "\",\"" + space + "\",\"{host}/source.tar.gz\"]", 0,
         worker + "\t" + space + "\tout\n", "", 1, kRestoredFile},
        {"download", source_answer().substr(0, source_answer().size() - 1) + R"(,"workerId":"other"})", 5, "",
         kSourceFailed, 1, "<none>"},
        // The template catalogue keeps the record rules too.
        {"new", "null", 1, "", kCatalogFailed, 1, "<none>"},
        {"new", R"("x")", 1, "", kCatalogFailed, 1, "<none>"},
        {"new", "5", 1, "", kCatalogFailed, 1, "<none>"},
        {"new", R"([1,[["workers-default","workers/default","worker-basic","ready"]]])", 0, "", kCreated, 2, "{}"},
        {"new", R"({"version":1,"recipes":[null]})", 1, "", kCatalogFailed, 1, "<none>"},
        {"new", catalog().substr(0, catalog().size() - 1) + R"(,"version":1})", 1, "", kCatalogFailed, 1, "<none>"},
        {"customblocks quickstart", "null", 5, "", kTemplateFailed, 1, "<none>"},
        {"customblocks quickstart", R"("x")", 5, "", kTemplateFailed, 1, "<none>"},
        {"customblocks quickstart", "5", 5, "", kTemplateFailed, 1, "<none>"},
        {"customblocks quickstart", "[[true,\"" + worker + "\"]]", 0, worker + "\t" + space + "\tqs\n", "", 2,
         kRestoredFile},
        {"customblocks quickstart", R"({"result":{"ok":true,"ok":true,"workerId":"w"}})", 5, "", kTemplateFailed, 1,
         "<none>"},
        {"customblocks make: capabilities", "null", 5, "", kListFailed, 1},
        {"customblocks make: capabilities", R"("x")", 5, "", kListFailed, 1},
        {"customblocks make: capabilities", "5", 5, "", kListFailed, 1},
        {"customblocks make: capabilities",
         "[[[\"custom_block\",\"chart\",[[],\"" + std::string(kDefinition) + "\"]]]]", 0,
         "chart\t" + std::string(kDefinition) + "\t" + std::string(kPage) + "\thttps://v.test/p\n", "", 3},
        {"customblocks make: capabilities", R"({"capabilities":[null]})", 5, "", kListFailed, 1},
        {"customblocks make: capabilities",
         custom_blocks().substr(0, custom_blocks().size() - 1) + R"(,"capabilities":[]})", 5, "", kListFailed, 1},
    };
}

// One home per row: a worker project, a project to create, and the source of every download.
void prepare(const TempHome& home) {
    // The worker id in this file is what makes a deploy in "proj" an update of that worker.
    home.write("proj/workers.json",
               std::string(R"({"version":"1","environment":"prod","workerId":")") + kWorker + "\"}");
    home.write("proj/package.json", R"({"name":"demo"})");
    home.write("proj/src/index.ts", "export {}\n");
    home.write("fresh/package.json", R"({"name":"demo"})");
    home.write("fresh/src/index.ts", "export {}\n");
}

// `text` with each `name` ("{host}") written `value`.
std::string filled(std::string text, const std::string& name, const std::string& value) {
    // The search goes on behind the inserted value, so a value that contains "name" itself is not
    // expanded again and the loop ends. With "ab" for {host}, "{host}{host}" becomes "ab{host}"
    // and then "abab". "name" must not be empty, because an empty string is found at each
    // position.
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
    return text;
}
// Fills answers before they are served. {base} is left alone, because it is known per run and goes
// into the expected output afterwards.
std::string with_host(std::string text, const std::string& host) { return filled(std::move(text), "{host}", host); }

// The served files that answers name by their full address, outside the runs' prefixes.
void serve_shared(FakeService& svc) {
    // Requests to these paths do not appear in a run's list: a deploy is expected to send its
    // create or update, build and fetch, with no upload among them.
    svc.on("POST", kUploadPath, Reply::empty(204));
    // The source for "download" and for "customblocks quickstart". Its entries lie at the top of
    // the archive, without the wrapping directory of the cookbook archive.
    svc.on("GET", kSourcePath,
           bytes_reply(tar_gz({tar_file("package.json", R"({"name":"w"})"), tar_file("src/index.ts", "code")})));
}

std::map<std::string, ShapedCommand> commands_on(const std::string& host) {
    // commands() itself stays free of the address, so the table registrations can call it without
    // a service. Here the bodies of the fixed routes are filled; the shaped or good answer is left
    // to the test that adds it.
    std::map<std::string, ShapedCommand> all = commands();
    for (auto& [key, command] : all)
        for (Route& route : command.answers) route.body = with_host(route.body, host);
    return all;
}

TEST(AnswerShapesWorkerOperations, EveryShapeIsReadAsTheRecordsRead) {
    // The order is fixed: the service must exist before its address can be asked for, and the
    // address must be known before the commands and answers that contain it are added.
    ShapedRuns runs(prepare);
    serve_shared(runs.service());
    const std::string host = runs.service().base_url();
    const std::map<std::string, ShapedCommand> all = commands_on(host);
    // Kept in one variable because results are matched by position: run i belongs to table[i].
    // That holds as long as the first loop adds exactly one run per row.
    const std::vector<ShapeRow> table = rows();
    for (const ShapeRow& row : table) {
        const std::string answer = with_host(row.answer, host);
        const ShapedCommand& command = all.at(row.command);
        // Stream answers go out as x-ndjson lines, the others as a plain body. A new streaming
        // command has to be entered in kStreamed, which also keeps it out of the general memory
        // rows.
        if (kStreamed.contains(row.command)) {
            runs.add(command, lines_reply(answer));
        } else {
            runs.add(command, answer);
        }
    }
    const std::vector<RunResult> results = runs.run_all();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ShapeRow& row = table[i];
        const ShapedCommand& command = all.at(row.command);
        const RunResult& r = results[i];
        SCOPED_TRACE(row.command + " answered " + row.answer);
        EXPECT_EQ(r.exit_code, row.exit_code) << r.describe();
        // The address differs from run to run, so {base} is filled in here from the environment of
        // the run itself.
        const std::string& base = runs.options(i).env.at("VELLIX_BASE_URL");
        EXPECT_EQ(r.out, filled(row.out, "{base}", base));
        EXPECT_EQ(runs.with_home(i, r.err), row.err);
        // The first "sent" requests of the command's list. For "deploy: update" with 3 these are
        // list, status and update, so a build request after a refused answer fails the row.
        // std::min keeps the end inside the vector when a row gives a number larger than the list.
        const std::vector<std::string> expected(
            command.requests.begin(),
            command.requests.begin() + static_cast<std::ptrdiff_t>(std::min(row.sent, command.requests.size())));
        EXPECT_EQ(runs.sent(i), expected);
        if (row.file) {
            EXPECT_EQ(runs.home(i).exists(command.file) ? runs.home(i).read(command.file) : "<none>",
                      filled(*row.file, "{base}", base));
        }
    }
}

// Uses commands() and not commands_on(), since no service is at hand here; {host} stays unfilled
// in the answers.
const TableRows kShapeRows(CommandTable::AnswerShapes, [] { return lines_of(rows(), commands()); });

// The answer of each command's shaped route with which it gets to its end.
const std::map<std::string, std::string>& good_answers() {
    // Serves two users: commands() takes good answers from here, and the closed output test runs
    // the commands listed here. A new key thus adds a closed output run, and it must also exist in
    // commands(), where it is looked up with at().
    static const std::map<std::string, std::string> all = {
        {"sync status", sync_status()},
        {"sync status --json", sync_status()},
        {"sync pause", kCapability},
        {"sync pause --json", kCapability},
        {"sync resume", kCapability},
        {"sync resume --json: link", sync_status()},
        {"sync state get --json", R"({"tasks":[]})"},
        {"sync trigger", R"({"success":true})"},
        {"sync trigger --json: link", sync_status()},
        {"sync trigger --preview", R"({"result":{"done":true,"nextContext":null,"objects":[]}})"},
        {"sync trigger --preview --json", R"({"result":{"done":true,"nextContext":null,"objects":[]}})"},
        {"sync dry-run", R"({"result":{"done":true,"nextContext":null,"objects":[]}})"},
        {"sync force-run", R"({"success":true})"},
        {"exec", R"({"result":{"rows":3}})"},
        {"exec --stream", R"({"_tag":"result","result":{"rows":3}})"},
        {"oauth show-redirect-url", R"({"redirectUri":"https://v.test/cb"})"},
        {"oauth start", R"({"authorizationUrl":"https://auth.test/a","state":"s"})"},
        {"oauth start --json", R"({"authorizationUrl":"https://auth.test/a","state":"s"})"},
        {"oauth token", R"({"accessToken":"tok","expiresAt":null})"},
        {"oauth token --json", R"({"accessToken":"tok","expiresAt":null})"},
        {"deploy: create", created_answer()},
        {"deploy: update", updated_answer()},
        {"deploy: update --json", updated_answer()},
        {"download", source_answer()},
        {"download --json", source_answer()},
        {"customblocks quickstart", std::string(R"({"result":{"ok":true,"workerId":")") + kWorker + "\"}}"},
        {"customblocks quickstart --json", std::string(R"({"result":{"ok":true,"workerId":")") + kWorker + "\"}}"},
        {"customblocks make: capabilities", custom_blocks()},
        {"customblocks make --json", custom_blocks()},
    };
    return all;
}

TEST(ClosedOutputWorkerOperations, EveryCommandFailsToWriteIntoAClosedStandardOutput) {
    ShapedRuns runs(prepare);
    serve_shared(runs.service());
    const std::string host = runs.service().base_url();
    const std::map<std::string, ShapedCommand> all = commands_on(host);
    const std::string lines = "error: Failed to write output\n";
    const std::string json = "error: Failed to write JSON output\n";
    for (const auto& [key, good] : good_answers()) {
        // The good answer is needed so that the run gets as far as printing; after a refused one
        // it would end before its output is tried.
        const std::size_t i = runs.add(all.at(key), with_host(good, host));
        // Descriptor 1 is the standard output. Changing the options after add() still takes
        // effect, because the run does not start before run_all().
        runs.options(i) = with_closed(runs.options(i), 1);
    }
    const std::vector<RunResult> results = runs.run_all();
    // Results are matched by counting. This works because both loops walk the same std::map and so
    // meet the keys in the same order.
    std::size_t i = 0;
    // What a command reports before its output, and its own write error.
    const std::map<std::string, std::string> before = {
        {"oauth start", kMoved},        {"oauth start --json", kMoved},        {"deploy: create", kDeploying},
        {"deploy: update", kDeploying}, {"deploy: update --json", kDeploying},
    };
    // Looked up before the output mode, so it overrides the general wording. "customblocks make
    // --json" has no entry and gets the JSON text.
    const std::map<std::string, std::string> own = {
        {"customblocks make: capabilities", "error: Failed to write custom block output\n"},
    };
    for (const auto& [key, good] : good_answers()) {
        SCOPED_TRACE(key);
        const RunResult& r = results[i++];
        // Status 1 sets a failed write apart from the 5 of an unreadable answer.
        EXPECT_EQ(r.exit_code, 1) << r.describe();
        // The mode is read from the key, where "--json" may stand in the middle, as in "sync
        // resume --json: link". A JSON command whose key lacked it would be held to the plain
        // text.
        const std::string error = own.contains(key)                         ? own.at(key)
                                  : key.find("--json") != std::string::npos ? json
                                                                            : lines;
        // For the deploys just kDeploying is expected ahead of the error, although kFetched
        // carries a warning: the write fails before the warning is reported.
        EXPECT_EQ(r.err, (before.contains(key) ? before.at(key) : "") + error) << r.describe();
    }
}

// Lists the arguments of the same keys that the test runs, so the table and the test cover the
// same commands.
const TableRows kClosedRows(CommandTable::ClosedOutput, [] {
    CommandLines out;
    const std::map<std::string, ShapedCommand> all = commands();
    for (const auto& [key, good] : good_answers()) out.push_back(all.at(key).args);
    return out;
});

// The memory rows: each command with the bulk in a member it does not read, in the members it
// prints or looks into, and each list with a long list of its smallest records, for people on a
// terminal and as JSON. The streams' lines have rows of their own.
std::vector<MemoryRow> memory_rows() {
    const std::map<std::string, ShapedCommand> all = commands();
    std::vector<MemoryRow> out;
    for (const auto& [key, command] : all) {
        // Skipping by key also drops commands that exist just in JSON form; the next loop puts
        // those back.
        if (kStreamed.contains(key) || key.find("--json") != std::string::npos) continue;
        for (MemoryRow& row : unused_member_rows(key, command)) out.push_back(std::move(row));
    }
    // These four have no plain counterpart in commands(). A new command of that kind has to be
    // named here to get its rows.
    for (const std::string key : {"sync resume --json: link", "sync state get --json", "sync state get --json: link",
                                  "sync trigger --json: link"})
        for (MemoryRow& row : unused_member_rows(key, all.at(key))) out.push_back(std::move(row));
    const std::string task = sync_task();
    const std::string schedule = R"("schedule":null)";
    // One turn adds six rows, 18 in all: the next context counts twice, for plain and JSON output,
    // and the task's state, the object's properties, the result and the schedule once each.
    for (Shape shape : {Shape::Objects, Shape::Deep, Shape::Strings}) {
        // The function gets the bulk as JSON text and returns the whole answer around it. The
        // other required members have to be there, or the command would refuse the answer.
        out.push_back(bulk_row("sync state get --json", "a task's state", shape, [](const std::string& b) {
            return R"({"tasks":[{"key":"orders","state":)" + b + R"(,"initializedAt":0,"stats":)" + kStats + "}]}";
        }));
        for (const std::string key : {"sync trigger --preview", "sync trigger --preview --json"})
            out.push_back(bulk_row(key, "the next context", shape, [](const std::string& b) {
                return R"({"result":{"done":false,"nextContext":)" + b + R"(,"objects":[]}})";
            }));
        out.push_back(bulk_row("sync dry-run", "an object's properties", shape, [](const std::string& b) {
            return R"({"result":{"done":true,"nextContext":null,"objects":[{"key":"k","properties":)" + b + "}]}}";
        }));
        out.push_back(
            bulk_row("exec", "the result", shape, [](const std::string& b) { return R"({"result":)" + b + "}"; }));
        // "task" and "schedule" are captured by copy, so the function does not depend on the local
        // variables when it is called later.
        out.push_back(
            bulk_row("sync status --json", "a task's schedule", shape, [task, schedule](const std::string& b) {
                std::string shaped = task;
                // Replaces the member as a whole, name included, so "schedule" still occurs once.
                // Adding a second one would get the answer refused as a repeated field.
                shaped.replace(shaped.find(schedule), schedule.size(), R"("schedule":)" + b);
                return R"({"syncTasks":[)" + shaped + "]}";
            }));
    }
    // Long lists of the smallest records, in a table and as JSON.
    const std::vector<std::pair<std::string, std::string>> lists = {
        {"sync status", R"({"syncTasks":)" + repeated_list(task, 8 * kMiB) + "}"},
        {"sync trigger --preview", R"({"result":{"done":true,"nextContext":null,"objects":)" +
                                       repeated_list(R"({"key":"k","properties":null})", 8 * kMiB) + "}}"},
    };
    for (const auto& [key, answer] : lists) {
        // A preview's objects are shown for people through the pager: its plain line stands in.
        out.push_back(list_row(key, answer, key != "sync trigger --preview"));
        // The same answer with "--json" added to the command's arguments, so this row needs no key
        // of its own in commands().
        out.push_back(list_row(key, answer, false, {"--json"}));
    }
    return with_position_rows(std::move(out), all);
}

const TableRows kMemoryRows(CommandTable::AnswerMemory, [] { return memory_lines(commands(), memory_rows()); });

// One test of each command, so that each is scheduled on its own and ends well within a time-out.
class AnswerMemoryWorkerOperations : public ::testing::TestWithParam<std::string> {};

TEST_P(AnswerMemoryWorkerOperations, ReadingAnAnswerCostsAtMostFourTimesItsSizeOverItsGoodAnswer) {
    std::vector<MemoryRow> rows = memory_rows();
    // Keeps the rows of this test's command. The parameters are taken from memory_rows() too, so
    // at least one row remains.
    std::erase_if(rows, [](const MemoryRow& row) { return row.command != GetParam(); });
    // The answers name the shared files by the service's address; every run's own answers are
    // written with it as they are added.
    auto add = [](ShapedRuns& runs, const ShapedCommand& command, Reply answer) {
        const std::string host = runs.service().base_url();
        // Works on a copy, so the caller's command keeps its {host} for a later run with another
        // address.
        ShapedCommand hosted = command;
        for (Route& route : hosted.answers) route.body = with_host(route.body, host);
        answer.body = with_host(std::move(answer.body), host);
        const std::size_t i = runs.add(hosted, std::move(answer));
        // Index 0 marks the first run of a ShapedRuns, so the shared files are registered once for
        // its service and not again for each run.
        if (i == 0) serve_shared(runs.service());
        return i;
    };
    // prepare and add carry what is special to the worker commands: the project files of a home
    // and the addresses in the answers.
    expect_memory_within_bound(commands(), rows, prepare, add);
}

// memory_rows() is called here while the tests are registered and again inside each test. The keys
// contain spaces, colons and dashes, which GoogleTest does not accept in a test's name, so
// test_name_of converts them; two keys must not end up with the same name.
INSTANTIATE_TEST_SUITE_P(Commands, AnswerMemoryWorkerOperations, ::testing::ValuesIn(commands_of(memory_rows())),
                         [](const ::testing::TestParamInfo<std::string>& info) { return test_name_of(info.param); });

}  // namespace
}  // namespace vlx::test
