/*
 * Holds a table of command-line runs with the requests they are expected to send, and checks how a
 * run behaves when one answer in it is replaced. An entry fixes the replies to its other requests
 * and leaves one route to the row under test, so a command that sends several requests can appear
 * under several keys. Runs are queued first, each with its own home and environment, then executed
 * together, and then matched to their rows by index. Exit code, both output streams, the ordered
 * requests and, on demand, a file left in the home are compared. The table is built once and
 * shared read-only.
 */
#include "e2e/public_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>

#include "e2e/signing_key.h"

namespace vlx::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWorker = "55555555-5555-4555-8555-555555555555";

// The "license:" line must stay: prepare_public_home looks for it to place the page id of the
// linked copy, and without a match the insert would throw std::out_of_range.
constexpr const char* kSkillMd =
    "---\nname: pdf-tools\ndescription: Fill in PDF forms.\nlicense: MIT\n---\n\n# PDF tools\n\nUse it.\n";

// Stands in for npx: the sample converter reads its input and answers an empty sample.
constexpr const char* kConverter =
    "#!/bin/sh\nif [ \"$3\" = convert ]; then /bin/cat > \"$FAKE_INPUT\"; echo '{\"rows\":[],\"schema\":{}}'; fi\n";
// An editor that keeps what it was shown and leaves new text.
constexpr const char* kEditor = "#!/bin/sh\nfor f; do :; done\ncp \"$f\" \"$EDITOR_SEEN\"\nprintf 'typed' > \"$f\"\n";

// The property names and ids here must agree with those in skill_page, because the skill runs
// fetch both the page and its data source.
std::string data_source_body() {
    return R"({"object":"data_source","title":[{"plain_text":"Team skills"}],"properties":{)"
           R"("Name":{"id":"title","type":"title"},"Description":{"id":"desc","type":"rich_text"},)"
           R"("Files":{"id":"files","type":"files"}}})";
}

std::string skill_page() {
    return std::string(R"({"object":"page","id":")") + kPublicPage +
           R"(","parent":{"type":"data_source_id","data_source_id":")" + kPublicDataSource +
           R"("},"properties":{"Name":{"id":"title","type":"title","title":[{"plain_text":"pdf-tools"}]},)"
           R"("Description":{"id":"desc","type":"rich_text","rich_text":[{"plain_text":"Fill"}]},)"
           R"("Files":{"id":"files","type":"files","files":[]}}})";
}

// Used from both sides of the same exchange: as the fixed task reply when the submit answer
// varies, and as the good answer when the task reply itself varies.
constexpr const char* kSucceeded = R"({"status":"succeeded","result":{"object":"infra_as_code_result",
    "resourceIdToResourcePointers":{"S":{"type":"space","id":"s-1","spaceId":"ws"}},"createdRecordCounts":{}}})";

// Builds the whole table in three steps: the literal entries, then the good answers set by name,
// then the JSON copies. The copies come last because they take over every field of their base
// entry, including its good answer.
std::map<std::string, ShapedCommand> all_commands() {
    const std::string db(kPublicDatabase), ds(kPublicDataSource), page(kPublicPage), definition(kPublicDefinition);
    // Paths are composed once from the ids, so a fixed reply, the varied route and the expected
    // request list of an entry can't drift apart in spelling.
    const std::string page_path = "/v1/pages/" + page, query_path = "/v1/data_sources/" + ds + "/query";
    const std::string ds_path = "/v1/data_sources/" + ds, db_path = "/v1/databases/" + db;
    // A schema without properties is enough for the plain query runs, which need this reply only
    // to get on to the POST that follows it.
    const std::string schema = R"({"object":"data_source","properties":{}})";
    const std::string query_answer = R"({"results":[{"object":"page","id":"p1","properties":{}}],"has_more":false})";
    const std::string created_page = R"({"object":"page","id":")" + page + "\"}";
    // The id is the same one ds_path is built from, so a run that starts from the database goes on
    // to GET ds_path. An id that differs would lead to a route with no fixed reply in those
    // entries.
    const std::string only_source = R"({"data_sources":[{"id":")" + ds + R"(","name":"Skills"}]})";
    // The worker's capabilities of the custom-block commands come from the internal API.
    const std::string capabilities =
        std::string(R"({"capabilities":[{"_tag":"custom_block","key":"chart","state":{"definitionId":")") +
        kPublicDefinition + "\"}}]}";
    // Also embedded in the list answer below, so getting one upload and listing uploads describe
    // the same object.
    const std::string upload = R"({"id":"fu-1","filename":"a.txt","status":"uploaded"})";
    const std::string uploads = std::string(R"({"results":[)") + upload + R"(],"has_more":false})";
    const std::string functions = R"({"functions":[{"functionName":"f","description":"d","mutating":false}]})";
    // The second piece needs the J delimiter because its text contains f()" and a plain raw string
    // would end at that parenthesis and quote.
    const std::string described = R"({"function":{"description":"d","documentation":"","functionName":"f",)"
                                  R"J("mutating":true,"signature":"f()"}})J";
    const std::string description = R"({"paths":{"/v1/x":{"get":{"summary":"Get x","tags":["X"]}}}})";
    const std::string login = R"({"sessionId":"s1","verificationCode":"CODE-1","browserUrl":"https://v.test/l"})";
    const std::string user = R"({"object":"user","id":"u-1","type":"person","name":"Ann"})";
    // The key path is relative, and prepare_public_home writes the file as work/key.pem. The JSON
    // variant appends its flag after these arguments.
    const std::vector<std::string> rotate = {"tokens", "rotate", "--client-id", "c1", "--private-key", "key.pem"};
    // A command that sends one request, the shaped one.
    auto one_request = [](std::vector<std::string> args, const std::string& route, const std::string& good,
                          std::map<std::string, std::string> env = {}) {
        // Fields are filled by position, so this order must follow the declaration of
        // ShapedCommand. The route goes in twice: once as the one whose answer varies and once as
        // the complete list of expected requests. There are no fixed replies, since nothing else
        // is asked.
        return ShapedCommand{std::move(args), "", {}, route, {route}, {}, false, {}, good, std::move(env)};
    };
    // An entry gives the arguments, "proj" for the runs that need the worker project, the fixed
    // replies, the varied route and then all expected requests in sending order. The varied route
    // is left out of the fixed replies but stays in the request list. An empty route with an empty
    // list means the command sends nothing. In "datasources query: database" the id is first tried
    // as a data source and gets a 404, then the database is read; the later paths contain
    // ds%231%2Fx, the percent-encoded form of ds#1/x.
    std::map<std::string, ShapedCommand> all = {
        {"files list", one_request({"files", "list"}, "GET /v1/file_uploads", uploads)},
        {"files get", one_request({"files", "get", "u1"}, "GET /v1/file_uploads/u1", upload)},
        {"files create",
         {{"files", "create"},
          "",
          {{"POST", "/v1/file_uploads/fu-1/send", "{}"},
           {"POST", "/v1/file_uploads/fu-1/complete", R"({"id":"fu-1","status":"uploaded"})"}},
          "POST /v1/file_uploads",
          {"POST /v1/file_uploads", "POST /v1/file_uploads/fu-1/send", "POST /v1/file_uploads/fu-1/complete"},
          "hello",
          false,
          {},
          R"({"id":"fu-1"})"}},
        {"files create: completed",
         {{"files", "create"},
          "",
          {{"POST", "/v1/file_uploads", R"({"id":"fu-1"})"}, {"POST", "/v1/file_uploads/fu-1/send", "{}"}},
          "POST /v1/file_uploads/fu-1/complete",
          {"POST /v1/file_uploads", "POST /v1/file_uploads/fu-1/send", "POST /v1/file_uploads/fu-1/complete"},
          "hello"}},
        {"datasources resolve", one_request({"datasources", "resolve", db}, "GET " + db_path, only_source)},
        {"datasources query",
         {{"datasources", "query", ds},
          "",
          {{"GET", ds_path, schema}},
          "POST " + query_path,
          {"GET " + ds_path, "POST " + query_path},
          {},
          false,
          {},
          query_answer}},
        {"datasources query: database",
         {{"datasources", "query", db},
          "",
          {{"GET", "/v1/data_sources/" + db, R"({"code":"object_not_found","message":"No data source"})", 404},
           {"GET", "/v1/data_sources/ds%231%2Fx", schema},
           {"POST", "/v1/data_sources/ds%231%2Fx/query", query_answer}},
          "GET " + db_path,
          {"GET /v1/data_sources/" + db, "GET " + db_path, "GET /v1/data_sources/ds%231%2Fx",
           "POST /v1/data_sources/ds%231%2Fx/query"}}},
        {"pages create",
         one_request({"pages", "create", "--content", "x", "--plain"}, "POST /v1/pages", R"({"id":"p2"})")},
        {"pages edit", one_request({"pages", "edit", "p1", "--content", "x", "--plain"}, "PATCH /v1/pages/p1/markdown",
                                   R"({"id":"p1"})")},
        {"pages edit in the editor",
         {{"pages", "edit", "p1", "--plain"},
          "",
          {{"PATCH", "/v1/pages/p1/markdown", R"({"id":"p1"})"}},
          "GET /v1/pages/p1/markdown",
          {"GET /v1/pages/p1/markdown", "PATCH /v1/pages/p1/markdown"},
          std::nullopt,
          true,
          "seen"}},
        {"pages get: markdown",
         {{"pages", "get", "p1"},
          "",
          {{"GET", "/v1/pages/p1", R"({"object":"page","id":"p1","properties":{}})"}},
          "GET /v1/pages/p1/markdown",
          {"GET /v1/pages/p1/markdown", "GET /v1/pages/p1"},
          {},
          false,
          {},
          R"({"markdown":"# Hi\n"})"}},
        {"pages get: page",
         {{"pages", "get", "p1"},
          "",
          {{"GET", "/v1/pages/p1/markdown", R"({"markdown":"body"})"}},
          "GET /v1/pages/p1",
          {"GET /v1/pages/p1/markdown", "GET /v1/pages/p1"}}},
        {"vellix-as-code apply: submit",
         {{"vellix-as-code", "apply", "intents.json"},
          "",
          {{"GET", "/v1/async_tasks/t1", kSucceeded}},
          "POST /v1/infra_as_code",
          {"POST /v1/infra_as_code", "GET /v1/async_tasks/t1"},
          {},
          false,
          {},
          R"({"id":"t1"})"}},
        {"vellix-as-code apply: task",
         {{"vellix-as-code", "apply", "intents.json"},
          "",
          {{"POST", "/v1/infra_as_code", R"({"id":"t1"})"}},
          "GET /v1/async_tasks/t1",
          {"POST /v1/infra_as_code", "GET /v1/async_tasks/t1"}}},
        {"vellix-as-code list", {{"vellix-as-code", "list"}, "", {}, "", {}}},
        {"vellix-as-code state list", {{"vellix-as-code", "state", "list"}, "", {}, "", {}}},
        {"vellix-as-code state show", {{"vellix-as-code", "state", "show", "saved"}, "", {}, "", {}}},
        {"skills create: page",
         {{"skills", "create", db, "pdf-tools"},
          "",
          {{"GET", db_path, only_source}, {"GET", ds_path, data_source_body()}},
          "POST /v1/pages",
          {"GET " + db_path, "GET " + ds_path, "POST /v1/pages"},
          {},
          false,
          {},
          created_page}},
        {"skills create: database",
         {{"skills", "create", db, "pdf-tools"},
          "",
          {{"GET", ds_path, data_source_body()}, {"POST", "/v1/pages", created_page}},
          "GET " + db_path,
          {"GET " + db_path, "GET " + ds_path, "POST /v1/pages"}}},
        {"skills upload",
         {{"skills", "upload", "linked/pdf-tools"},
          "",
          {{"GET", page_path, skill_page()},
           {"GET", ds_path, data_source_body()},
           {"POST", "/v1/file_uploads/fu-1/send", R"({"id":"fu-1"})"},
           {"POST", "/v1/file_uploads/fu-1/complete", "{}"},
           {"PATCH", page_path + "/markdown", R"({"object":"page_markdown"})"},
           {"PATCH", page_path, created_page}},
          "POST /v1/file_uploads",
          {"GET " + page_path, "GET " + ds_path, "POST /v1/file_uploads", "POST /v1/file_uploads/fu-1/send",
           "POST /v1/file_uploads/fu-1/complete", "PATCH " + page_path + "/markdown", "PATCH " + page_path},
          {},
          false,
          {},
          R"({"id":"fu-1"})"}},
        {"skills download",
         {{"skills", "download", page, "out"},
          "",
          {{"GET", page_path, skill_page()}, {"GET", ds_path, data_source_body()}},
          "GET " + page_path + "/markdown",
          {"GET " + page_path, "GET " + ds_path, "GET " + page_path + "/markdown"}}},
        {"workers customblocks make: page",
         {{"workers", "customblocks", "make", "--plain"},
          "proj",
          {{"POST", "/api/v3/workersListCapabilities", capabilities},
           {"GET", "/v1/custom_block_definitions/" + definition, R"({"manifest":{"name":"Sales"}})"}},
          "POST /v1/pages",
          {"GET /v1/custom_block_definitions/" + definition, "POST /v1/pages"}}},
        {"workers customblocks make: append",
         {{"workers", "customblocks", "make", "--target", page, "--plain"},
          "proj",
          {{"POST", "/api/v3/workersListCapabilities", capabilities},
           {"GET", page_path, R"({"id":")" + page + R"(","url":"https://v.test/P-x"})"}},
          "PATCH /v1/blocks/" + page + "/children",
          {"GET " + page_path, "PATCH /v1/blocks/" + page + "/children"}}},
        {"workers customblocks sample",
         {{"workers", "customblocks", "sample", ds, "--out", "-"},
          "proj",
          {{"POST", "/api/v3/workersListCapabilities", capabilities},
           {"GET", ds_path, R"({"title":[{"plain_text":"Q3"}],"properties":{"Name":{"id":"title","type":"title"}}})"}},
          "POST " + query_path,
          {"GET " + ds_path, "POST " + query_path},
          std::nullopt,
          false,
          "convert-input.json"}},
        {"whoami", one_request({"whoami"}, "GET /v1/users/me", user)},
        {"auth token", {{"auth", "token"}, "", {}, "", {}}},
        {"tools list", one_request({"tools", "list"}, "POST /api/v3/workersListFunctions", functions)},
        {"tools call", one_request({"tools", "call", "f", "--data", "{}"}, "POST /api/v3/workersCallFunction",
                                   R"({"result":{"a":1}})")},
        {"tools call --help",
         one_request({"tools", "call", "f", "--help"}, "POST /api/v3/workersDescribeFunction", described)},
        {"tokens rotate",
         one_request(rotate, "POST /v1/oauth/token", R"({"access_token":"new-token","expires_in":86400})")},
        {"login", one_request({"login", "--no-browser"}, "POST /api/v3/workersCliLoginInit", login)},
        {"login poll", one_request({"login", "poll"}, "POST /api/v3/workersCliLoginRedeem",
                                   R"({"status":"confirmed","token":"tok-1","spaceId":"w1","spaceName":"Acme"})")},
        {"api", one_request({"api", "/v1/x"}, "GET /v1/x", R"({"ok":true})")},
        {"api ls",
         one_request({"api", "ls"}, "GET /openapi.json", description, {{"VELLIX_API_DOCS_BASE_URL", "{base}"}})},
        {"tools call: help", {{"tools", "call", "--help"}, "", {}, "", {}}},
        {"api: help", {{"api", "--help"}, "", {}, "", {}}},
        {"api ls: help", {{"api", "ls", "--help"}, "", {}, "", {}}},
        {"debug", {{"debug"}, "", {}, "", {}}},
        {"completions", {{"completions", "bash"}, "", {}, "", {}}},
        {"update", one_request({"update"}, "GET /latest.txt", "0.23.38\n", {{"VLX_TEST_RELEASE_BASE_URL", "{base}"}})},
        {"doctor",
         {{"doctor"},
          "",
          {{"GET", "/latest.txt", "0.23.38\n"}, {"GET", "/v1/users/me", user}},
          "POST /api/v3/workersListWorkers",
          {"GET /latest.txt", "POST /api/v3/workersListWorkers", "GET /v1/users/me"},
          {},
          false,
          {},
          R"({"workers":[]})",
          {{"VLX_TEST_RELEASE_BASE_URL", "{base}"}}}},
    };
    // The good answers of the runs whose shaped answer is a later one.
    all.at("files create: completed").good = R"({"id":"fu-1","status":"uploaded"})";
    // These entries stop before the good answer in their initializer, so it is assigned by name
    // here. at() throws on a misspelled key, where operator[] would quietly add an empty command.
    all.at("pages edit in the editor").good = R"({"markdown":"body"})";
    all.at("pages get: page").good = R"({"object":"page","id":"p1","properties":{}})";
    // The mirror of the submit entry: there the POST varies and this body is the fixed reply, here
    // the POST is fixed and the task reply varies.
    all.at("vellix-as-code apply: task").good = kSucceeded;
    all.at("skills create: database").good = only_source;
    all.at("skills download").good = R"({"markdown":"# PDF tools\n"})";
    // The same runs in JSON mode.
    const std::pair<const char*, const char*> json_modes[] = {
        {"files list --json", "files list"},
        {"files get --json", "files get"},
        {"datasources resolve --json", "datasources resolve"},
        {"datasources query --json", "datasources query"},
        {"pages get --json", "pages get: markdown"},
        {"vellix-as-code apply --json", "vellix-as-code apply: submit"},
        {"vellix-as-code list --json", "vellix-as-code list"},
        {"vellix-as-code state show --json", "vellix-as-code state show"},
        {"skills create --json", "skills create: page"},
        {"skills upload --json", "skills upload"},
        {"whoami --json", "whoami"},
        {"auth token --json", "auth token"},
        {"tools list --json", "tools list"},
        {"tools call --help --json", "tools call --help"},
        {"tokens rotate --json", "tokens rotate"},
        {"api ls --json", "api ls"},
        {"update --json", "update"},
    };
    // For example, "pages get --json" copies "pages get: markdown" and runs pages get p1 --json,
    // with the same replies and the same expected requests.
    for (const auto& [key, base] : json_modes) {
        // A copy, not a reference, so that adding the flag leaves the plain entry as it was.
        ShapedCommand command = all.at(base);
        command.args.push_back("--json");
        // emplace keeps an existing entry when the key is already taken, so a JSON key that
        // repeats another one would be dropped without an error.
        all.emplace(key, std::move(command));
    }
    return all;
}

}  // namespace

// The table is built on the first call, and initialization of a local static is thread-safe. Since
// it is const and lives until the program exits, callers may hold references to its entries, as
// expect_public_shape_rows does.
const std::map<std::string, ShapedCommand>& public_commands() {
    static const std::map<std::string, ShapedCommand> all = all_commands();
    return all;
}

// Fills one home with everything the table's relative paths and names refer to. Renaming a file
// here means changing the arguments of the entries that use it, such as intents.json, key.pem,
// linked/pdf-tools or saved.
void prepare_public_home(const TempHome& home) {
    home.write("work/pdf-tools/SKILL.md", kSkillMd);
    std::string linked(kSkillMd);
    // Inserting in front of "license:" keeps the new line inside the front matter: name,
    // description, vellix_page_id, license, then the closing dashes. Only this copy names a page,
    // so "skills upload" uses it while "skills create" uses the one without an id.
    linked.insert(linked.find("license:"), std::string("vellix_page_id: ") + kPublicPage + "\n");
    home.write("work/linked/pdf-tools/SKILL.md", linked);
    // Gives the linked skill a second file besides SKILL.md; the expected requests of the upload
    // run include a file upload as well as the markdown change.
    home.write("work/linked/pdf-tools/scripts/run.py", "print('hi')\n");
    home.write("work/intents.json", R"({"intents":[{"type":"space","resourceId":"S"}]})");
    home.write("work/key.pem", kSigningKey);
    // Belongs to the entries that carry "proj", which are the customblocks commands.
    home.write("proj/workers.json",
               std::string(R"({"version":"1","environment":"prod","workerId":")") + kWorker + "\"}");
    home.write("proj/package.json", "{}");
    // The file name without its extension is the argument of "vellix-as-code state show". The
    // directory has to match the environment and workspace of the run for the state to be found.
    home.write(std::string("vellix/vellix-as-code/prod/") + kPublicWorkspace + "/saved.json",
               R"({"resourceIdToResourcePointers":{"a":1,"b":2}})");
    // The issue time is read from the clock, in whole seconds since the epoch, so the pending
    // login is as fresh as the home; a constant would grow older with every day that passes.
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // The session id s1 is the one that the good login answer hands out, so polling continues that
    // same login.
    home.write("vellix/cache/pending-login.json",
               R"({"sessionId":"s1","issuedAt":)" + std::to_string(now.count()) + "}");
    home.write("bin/npx", kConverter);
    home.write("bin/editor", kEditor);
    // A newly written file normally has no execute permission, and the scripts could not be
    // started without it. The call replaces the whole mode with read, write and execute for the
    // owner, and throws if the file does not exist, so it has to follow the writes.
    fs::permissions(home.root() / "bin/npx", fs::perms::owner_all);
    fs::permissions(home.root() / "bin/editor", fs::perms::owner_all);
}

namespace {

// The environment the stand-in programs of run `i`'s home need.
std::size_t with_public_env(ShapedRuns& runs, std::size_t i) {
    RunOptions& o = runs.options(i);
    const fs::path root = runs.home(i).root();
    // The name must equal the file field of the "workers customblocks sample" entry, because the
    // row check reads the converter's input back from there. The path lies in the run's own home,
    // so runs can't overwrite each other's copy.
    o.env["FAKE_INPUT"] = (root / "convert-input.json").string();
    o.env["EDITOR"] = (root / "bin/editor").string();
    // The counterpart for the editor entry, whose file field is "seen". The editor script copies
    // the text it is given to this path before it replaces it.
    o.env["EDITOR_SEEN"] = (root / "seen").string();
    o.env["VELLIX_KEYRING"] = "0";
    // Handing the index back lets add_public_run queue a run, adjust it and return its index in
    // one expression.
    return i;
}

}  // namespace

// The run has to exist before its options can be changed, so it is added first and its environment
// is set afterwards. Both must happen before run_all for the settings to count.
std::size_t add_public_run(ShapedRuns& runs, const ShapedCommand& command, const std::string& answer) {
    return with_public_env(runs, runs.add(command, answer));
}

// For answers that need more than a body text, since the caller supplies the complete Reply.
// Otherwise it follows the same steps as the overload above.
std::size_t add_public_run(ShapedRuns& runs, const ShapedCommand& command, Reply answer) {
    return with_public_env(runs, runs.add(command, std::move(answer)));
}

// Checks a batch of rows in one go. Failures are recorded with EXPECT, so one wrong row doesn't
// keep the others from being checked.
void expect_public_shape_rows(const std::vector<PublicShapeRow>& rows) {
    ShapedRuns runs(prepare_public_home);
    // The returned index is ignored because runs are added in row order, and the loop below relies
    // on run i belonging to row i. Skipping a row here would shift all later comparisons. An
    // unknown command name makes at() throw before anything is run.
    for (const PublicShapeRow& row : rows) add_public_run(runs, public_commands().at(row.command), row.answer);
    const std::vector<RunResult> results = runs.run_all();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PublicShapeRow& row = rows[i];
        const ShapedCommand& command = public_commands().at(row.command);
        const RunResult& r = results[i];
        // The trace lasts for one pass of the loop and names the row in each failure message,
        // which would otherwise give only the shared source line.
        SCOPED_TRACE(row.command + " answered " + row.answer);
        EXPECT_EQ(r.exit_code, row.exit_code) << r.describe();
        // Each run has a different home, so output goes through with_home with the run's index
        // before it is compared with text that is the same for all homes.
        EXPECT_EQ(runs.with_home(i, r.out), row.out);
        EXPECT_EQ(runs.with_home(i, r.err), row.err);
        // A non-empty requests_instead replaces the table's list entirely. When it is empty, the
        // first row.sent requests are expected: for "files create", 1 means only the POST that
        // opens the upload and 3 means the full sequence. A count beyond the list is capped by
        // std::min, as the end iterator would otherwise run past the vector. A row that expects no
        // requests therefore uses a count of 0, not an empty requests_instead.
        std::vector<std::string> expected = row.requests_instead;
        if (expected.empty())
            expected.assign(
                command.requests.begin(),
                command.requests.begin() + static_cast<std::ptrdiff_t>(std::min(row.sent, command.requests.size())));
        // The capabilities lookup is dropped because the table answers it but doesn't list it
        // among the expected requests. It doesn't count towards row.sent either, and the remaining
        // requests keep their order.
        std::vector<std::string> sent;
        for (const std::string& request : runs.sent(i))
            if (request != "POST /api/v3/workersListCapabilities") sent.push_back(request);
        // Compares the lists element by element, so a missing, extra, repeated or reordered
        // request fails the row.
        EXPECT_EQ(sent, expected);
        if (row.file) {
            EXPECT_EQ(runs.home(i).exists(command.file) ? runs.home(i).read(command.file) : "<none>", *row.file);
        }
    }
}

}  // namespace vlx::test
