// `vlx workers deploy` against the fake service: a git project and a plain
// directory packed and read back with Python's tarfile and GNU tar, a local
// build with a fake npm, the build stream echoed from a chunked body, the
// summary in its modes, and the failures with their exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "signin_fixture.h"
#include "support/installed.h"

namespace vlx::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the real `vlx workers deploy` as a child process against a fake service and checks what it
// printed, sent and left on disk. The fixture registers successful answers up front; a test then
// replaces single answers before it calls deploy(). The recorded requests are the main evidence:
// their order shows which path the command took, and the uploaded archive is saved and read back
// with outside tools. State carries over between runs inside one test: once a deploy has written
// workers.json the next one is an update, and the request log grows until clear_requests().
constexpr const char* kWorker = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kWorkspace = "ws1";

// A worker whose sync "orders" writes to the database col-1.
constexpr const char* kLinkedSync = R"({"syncTasks":[{"capabilityKey":"orders","capabilityType":"sync",
    "status":"healthy","executing":false,"checks":[],"lastHealthyAt":null,"erroringSince":null,"collectionId":"col-1",
    "aiConnectorId":null,"disabled":false,"schedule":null,"nextRunAt":null,
    "stats":{"lastExecutionStartedAt":null,"lastSucceededAt":null,"lastCompletedAt":null,"lastFailedAt":null,
    "failingSince":null,"consecutiveFailureCount":0,"lastFailureErrorMessage":null,"lastSystemErrorMessage":null,
    "recentRunDurationsMs":[],"cycleStartedAt":null,"totalUpsertsProcessed":0,"totalDeletesProcessed":0,
    "cycleUpsertsProcessed":0,"cycleDeletesProcessed":0,"consecutiveEmptyResponseCount":0,"consecutiveHasMoreCount":0}}]})";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Makes a listing comparable whatever the member order in the archive. A last line without a line
// feed gains one, so "b\na" becomes "a\nb\n"; empty text stays empty.
std::string sorted_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t nl = text.find('\n', at);
        // With no line feed left, nl is npos and the huge count is cut by substr to the rest of
        // the text; the next line turns the same case into the end of the loop.
        lines.push_back(text.substr(at, nl - at));
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// The archive of a multipart upload: the content of the part "file".
std::string file_part_of(const RecordedRequest& request) {
    auto part = request.form_parts.find("file");
    // A missing part gives an empty string, so the caller's comparison fails with a readable
    // message instead of reading through the end iterator.
    if (part == request.form_parts.end()) return {};
    // The manifest upload is read through here too, so it is held to the same file name and
    // content type as the archive.
    EXPECT_EQ(part->second.filename, "archive.tar.gz");
    EXPECT_EQ(part->second.content_type, "application/gzip");
    return part->second.content;
}

// A stand-in for npm: logs its arguments, builds dist/ on "run build" (or
// fails when FAKE_BUILD=fail), installs a dependency tree with a relative
// directory link on "ci"/"install", and copies the staged package.json to the log.
constexpr const char* kFakeNpm = R"(#!/bin/sh
echo "npm $*" >> "$FAKE_LOG"
case "$1 $2" in
  "run build")
    if [ "$FAKE_BUILD" = fail ]; then echo "only stdout"; exit 3; fi
    mkdir -p dist/sub
    echo 'export default 1' > dist/index.js
    echo 'x' > dist/sub/part.js
    printf '{"version":1}' > dist/manifest.json
    exit 0;;
esac
case "$1" in
  ci|install)
    cat package.json >> "$FAKE_LOG"; echo >> "$FAKE_LOG"
    mkdir -p node_modules/real
    echo 'module.exports = 1' > node_modules/real/index.js
    ln -s real node_modules/alias
    exit 0;;
esac
)";

// Gives each test a signed-in home with its own project, bin and temporary directories, plus
// helpers to change the service's answers, run the command and read back what was uploaded.
class WorkersDeploy : public SignInE2E {
protected:
    // Registers the answers of a deploy that succeeds, so a test states just what differs. A later
    // svc.on for the same path takes the place of the one made here.
    void SetUp() override {
        fs::create_directories(project());
        fs::create_directories(bin());
        fs::create_directories(tmp());
        // The saved workspace is the same kWorkspace that workers_json() writes, so an update test
        // finds its project file and its sign-in in agreement.
        save_file_login("prod", kWorkspace, "Acme", kToken);
        // A create hands out two upload targets: url with fields for the archive, and
        // manifestUpload for the manifest, which is used by the local build. Different keys, k1
        // and m1, keep the two forms apart.
        svc.on("POST", "/api/v3/workersCreateWorker", [this](const RecordedRequest&) {
            return Reply::json(
                200, nlohmann::json{{"worker",
                                     {{"workerId", kWorker},
                                      {"name", "demo"},
                                      {"spaceId", kWorkspace},
                                      {"createdAt", "t"},
                                      {"updatedAt", "t"}}},
                                    {"url", svc.url("/upload")},
                                    {"fields", {{"key", "k1"}, {"policy", "p"}}},
                                    {"manifestUpload", {{"url", svc.url("/manifest")}, {"fields", {{"key", "m1"}}}}}}
                         .dump());
        });
        // The update answer has one target and no manifestUpload, so it suits source uploads; a
        // local build of an existing worker would need a fuller answer here.
        svc.on("POST", "/api/v3/workersUpdateWorker", [this](const RecordedRequest&) {
            return Reply::json(200, nlohmann::json{{"url", svc.url("/upload")}, {"fields", {{"key", "k2"}}}}.dump());
        });
        svc.on("POST", "/upload", Reply::empty(204));
        svc.on("POST", "/manifest", Reply::empty(204));
        build_ok();
        // Differs on purpose from the list answer below: the tool "search" appears here alone, so
        // a summary that names it was built from this later reply. The warning comes out on
        // stderr.
        svc.on("POST", "/api/v3/workersFetchAndSaveCapabilities",
               Reply::json(200, R"({"capabilities":[{"_tag":"tool","key":"search","state":null},
                   {"_tag":"sync","key":"orders","state":null}],"webhookBaseUrl":null,
                   "warnings":[{"code":"w","message":"Sync orders has no schedule"}]})"));
        svc.on("POST", "/api/v3/workersListCapabilities",
               Reply::json(200, R"({"capabilities":[{"_tag":"sync","key":"orders","state":null}]})"));
        // No linked databases by default, so an update goes through without a confirmation. Tests
        // that need the question, or the links in the summary, pass kLinkedSync.
        sync_status(R"({"syncTasks":[]})");
    }

    fs::path project() const { return home.root() / "project"; }
    fs::path bin() const { return home.root() / "bin"; }
    fs::path tmp() const { return home.root() / "tmp"; }
    fs::path log() const { return home.root() / "fake.log"; }

    // Ends in success even though the first result says ok:false: the later result, with run-1, is
    // the one that counts. The "not json" line must be passed over without ending the deploy.
    void build_ok() {
        // Lines cut across chunks, "é" split between two of them, and a last line without a line feed.
        build_stream(
            {"{\"_tag\":\"log\",\"event\":{\"stream\":\"stdout\",\"data\":\"compiling caf\xC3",
             "\xA9\\n\"}}\n{\"_tag\":\"log\",\"event\":{\"stream\":\"stderr\",\"data\":\"warn: x\"}}\nnot json\n",
             "{\"_tag\":\"result\",\"result\":{\"ok\":false}}\n",
             "{\"_tag\":\"result\",\"result\":{\"ok\":true,\"runId\":\"run-1\"}}"});
    }
    // Each piece becomes one chunk with a 20 ms delay, which tends to deliver the pieces as
    // separate reads, so the program has to join lines across them. Where a line ends is up to the
    // caller; nothing is added to a piece.
    void build_stream(std::vector<std::string> pieces) {
        std::vector<Chunk> chunks;
        for (auto& p : pieces) chunks.push_back({std::move(p), std::chrono::milliseconds(20)});
        svc.on("POST", "/api/v3/workersBuildWorker", Reply::stream(200, "application/x-ndjson", std::move(chunks)));
    }
    void sync_status(const std::string& body) {
        svc.on("POST", "/api/v3/workersGetSyncStatus", Reply::json(200, body));
    }

    void project_file(const std::string& relative, const std::string& content) {
        write_file(project() / relative, content);
    }
    // Marks the project as deployed already, which turns the next run into an update. It must be
    // written before deploy() is called.
    void workers_json(const std::string& worker_id) {
        project_file("workers.json", nlohmann::json{{"version", "1"},
                                                    {"environment", "prod"},
                                                    {"workspaceId", kWorkspace},
                                                    {"workerId", worker_id}}
                                         .dump());
    }

    // The environment shared by deploy(), sh() and the terminal runs. Pointing TMPDIR at a
    // directory of the test's own is what lets a test assert that no temporary archive or staging
    // directory remains.
    std::map<std::string, std::string> deploy_env() const {
        auto e = env();
        // bin() comes first, so a fake npm placed there is found before an installed one; the
        // system directories stay for git, tar and the shell.
        e["PATH"] = bin().string() + ":/usr/bin:/bin";
        e["FAKE_LOG"] = log().string();
        e["TMPDIR"] = tmp().string();
        e["NO_HYPERLINK"] = "1";
        return e;
    }
    // Runs the command in the project directory with no terminal asked for, so a run that needs a
    // confirmation has to fail or be given --yes.
    RunResult deploy(std::vector<std::string> args, std::map<std::string, std::string> extra = {},
                     bool measure_peak_memory = false) {
        RunOptions o;
        o.measure_peak_memory = measure_peak_memory;
        o.args = {"workers", "deploy"};
        o.args.insert(o.args.end(), args.begin(), args.end());
        o.env = deploy_env();
        // Applied after the defaults, so a test's own value wins over one from deploy_env().
        for (auto& [k, v] : extra) o.env[k] = v;
        o.cwd = project().string();
        o.timeout = std::chrono::seconds(60);
        auto r = run(o);
        record(r);
        return r;
    }

    // Runs a script in the project directory under the same environment as the command, for
    // preparing the git repository and for reading archives with tar.
    RunResult sh(const std::string& script) {
        RunOptions o;
        o.program = "/bin/sh";
        o.args = {"-c", script};
        o.env = deploy_env();
        o.cwd = project().string();
        return run(o);
    }

    // The uploaded archive, saved to a file.
    fs::path uploaded_archive() {
        auto uploads = svc.requests_to("POST", "/upload");
        // Counts uploads since the last clear_requests(). A test that deploys twice must clear the
        // log in between, or this check fails.
        EXPECT_EQ(uploads.size(), 1u);
        fs::path path = home.root() / "uploaded.tar.gz";
        // Without an upload an empty file is written, so the failure shows up in the check above
        // and in the reader rather than in a call to back() on an empty list.
        write_file(path, uploads.empty() ? std::string() : file_part_of(uploads.back()));
        return path;
    }

    // Python's reading: one line per member, "<type> <name> <size or link target> <mode>".
    std::string python_listing(const fs::path& archive) {
        RunOptions o;
        o.program = "/usr/bin/python3";
        // The printed line goes on after the mode with uid, gid and the quoted owner name, as in
        // `f|package.json|41|0o644|0|0|''`. Whatever is neither a directory nor a symbolic link, a
        // hard link included, is shown as 'f'.
        o.args = {"-c",
                  "import sys, tarfile\n"
                  "with tarfile.open(sys.argv[1], 'r:gz') as t:\n"
                  "    for m in t.getmembers():\n"
                  "        kind = 'd' if m.isdir() else 'l' if m.issym() else 'f'\n"
                  "        extra = m.linkname if m.issym() else str(m.size)\n"
                  "        print(kind, m.name, extra, oct(m.mode), m.uid, m.gid, repr(m.uname), sep='|')\n",
                  archive.string()};
        // The UTF-8 locale lets Python print names such as café as the same bytes the tests
        // compare with.
        o.env = {{"PATH", "/usr/bin:/bin"}, {"LC_ALL", "C.UTF-8"}};
        auto r = run(o);
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        return r.out;
    }

    // Lists the path of each recorded request in order, the form uploads included, so one
    // comparison checks both which steps ran and their sequence.
    std::vector<std::string> rpc_operations() {
        std::vector<std::string> ops;
        for (const auto& r : svc.requests()) ops.push_back(r.path);
        return ops;
    }
    // Takes the latest request to the path. Without one it returns a JSON null, which makes the
    // caller's comparison fail instead of throwing from the parser.
    nlohmann::json body_of(const std::string& path) {
        auto reqs = svc.requests_to("POST", path);
        return reqs.empty() ? nlohmann::json() : nlohmann::json::parse(reqs.back().body);
    }
};

// Covers the whole create path in a git project. The files stand for one packing rule each:
// tracked, untracked, ignored, built, and the pair .env and .envrc, of which the first is left out
// and the second kept.
TEST_F(WorkersDeploy, GitProjectIsCreatedPackedBuiltAndSummarisedAsJson) {
    VLX_SKIP_UNLESS_INSTALLED("git", "python3");
    project_file("package.json", R"({"name":"demo","scripts":{"build":"tsc"}})");
    project_file("src/index.ts", "export {}\n");
    // Git's ordinary path output puts quotes and escapes around a name like this one, with its
    // accent, quotation marks and backslash. The archive must carry the raw name.
    project_file("src/caf\xC3\xA9 \"q\" back\\slash.ts", "odd name\n");
    project_file(".env", "SECRET=1\n");
    project_file(".envrc", "use node\n");
    project_file("dist/index.js", "built\n");
    project_file("ignored.log", "noise\n");
    project_file(".gitignore", "*.log\n");
    project_file("untracked.ts", "new\n");
    // The commit gets its identity on the command line, so it works on a machine with no git
    // configuration. untracked.ts is left out of `git add` on purpose.
    ASSERT_EQ(sh("git init -q . && git add package.json src .gitignore .envrc && "
                 "git -c user.email=a@b -c user.name=a commit -qm init")
                  .exit_code,
              0);
    // A linked database does not hold up a create: the run below has neither --yes nor a terminal
    // and still succeeds. The same status stops an update. Here it supplies database_links.
    sync_status(kLinkedSync);

    auto r = deploy({"--name", "demo", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();

    // The ordered JSON type keeps the keys as printed; the plain one would sort them and hide a
    // change in the order.
    auto summary = nlohmann::ordered_json::parse(r.out);
    std::vector<std::string> keys;
    for (auto& [k, v] : summary.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"worker_id", "worker_url", "is_update", "capabilities", "webhook_urls",
                                              "database_links", "warnings"}));
    EXPECT_EQ(summary["worker_url"], svc.base_url() + "/developers/workers/" + kWorker);
    EXPECT_EQ(summary["is_update"], false);
    EXPECT_EQ(summary["database_links"],
              nlohmann::ordered_json::parse(R"([{"key":"orders","url":")" + svc.base_url() + R"(/ds/col-1"}])"));
    // Compared whole, so it also shows that the "not json" line and the two results print nothing.
    // The stdout text brings its own line feed and the stderr text has none, yet each ends up as
    // one line.
    EXPECT_EQ(r.err, "Deploying to workspace: Acme\n"
                     "[build:out] compiling café\n"
                     "[build:err] warn: x\n"
                     "warning: Sync orders has no schedule\n");

    EXPECT_EQ(rpc_operations(),
              (std::vector<std::string>{"/api/v3/workersCreateWorker", "/upload", "/api/v3/workersBuildWorker",
                                        "/api/v3/workersFetchAndSaveCapabilities", "/api/v3/workersGetSyncStatus"}));
    // Bodies are compared as text, which fixes the key order and the compact form as well as the
    // values.
    EXPECT_EQ(svc.requests_to("POST", "/api/v3/workersCreateWorker").at(0).body,
              R"({"name":"demo","uploadType":"source"})");
    EXPECT_EQ(svc.requests_to("POST", "/api/v3/workersBuildWorker").at(0).body,
              std::string(R"({"workerId":")") + kWorker + R"(","stream":true})");
    // run-1 comes from the last line of the build stream. The completion flag is false after a
    // build by the service and true after a local one.
    EXPECT_EQ(svc.requests_to("POST", "/api/v3/workersFetchAndSaveCapabilities").at(0).body,
              std::string(R"({"workerId":")") + kWorker + R"(","deployRunId":"run-1","markDeploymentComplete":false})");
    auto upload = svc.requests_to("POST", "/upload").at(0);
    // The fields from the create answer must come back unchanged as parts of the form, next to the
    // file.
    EXPECT_EQ(upload.form_parts.find("key")->second.content, "k1");
    EXPECT_EQ(upload.form_parts.find("policy")->second.content, "p");
    // The sign-in token is for the API calls and must not go along with the archive. A declared
    // length means the form is not sent with chunked encoding.
    EXPECT_FALSE(upload.has_header("Authorization"));
    EXPECT_TRUE(upload.has_header("Content-Length"));

    // This file is what later runs look at to decide between create and update.
    auto saved = nlohmann::json::parse(read_file(project() / "workers.json"));
    EXPECT_EQ(saved["environment"], "prod");
    EXPECT_EQ(saved["workspaceId"], kWorkspace);
    EXPECT_EQ(saved["workerId"], kWorker);

    fs::path archive = uploaded_archive();
    std::string bytes = read_file(archive);
    // The explicit length of 10 matters: the literal holds zero bytes, and a string built without
    // it would stop at the first.
    EXPECT_EQ(bytes.substr(0, 10), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10));
    // .env, dist/ and ignored files stay out; untracked files go in.
    EXPECT_EQ(sorted_lines(python_listing(archive)), "f|.envrc|9|0o644|0|0|''\n"
                                                     "f|.gitignore|6|0o644|0|0|''\n"
                                                     "f|package.json|41|0o644|0|0|''\n"
                                                     "f|src/caf\xC3\xA9 \"q\" back\\slash.ts|9|0o644|0|0|''\n"
                                                     "f|src/index.ts|10|0o644|0|0|''\n"
                                                     "f|untracked.ts|4|0o644|0|0|''\n");
    // A second, independent reader: -O writes the one file's content to stdout, and `wc -l` then
    // counts the six members, hence "export {}" followed by 6.
    auto gnu = sh("tar -xzOf " + archive.string() + " src/index.ts && tar -tzf " + archive.string() + " | wc -l");
    EXPECT_EQ(gnu.exit_code, 0) << gnu.describe();
    EXPECT_EQ(gnu.out, "export {}\n6\n");
    EXPECT_TRUE(fs::is_empty(tmp())) << "the temporary archive was left behind";
}

TEST_F(WorkersDeploy, PlainDirectoryUpdateInPlainModeAndTheNameRule) {
    VLX_SKIP_UNLESS_INSTALLED("python3");
    workers_json(kWorker);
    project_file("package.json", "{}");
    project_file("lib/a.js", "a");
    project_file(".github/ci.yml", "x");
    project_file("node_modules/x/i.js", "x");
    // The link points at a directory inside the project. It is packed as a real directory with
    // copies of the files, so the archive is expected to hold linked/a.js beside lib/a.js.
    fs::create_symlink("lib", project() / "linked");

    // The clash between --name and an existing workers.json is found locally, so the request count
    // below must be zero. That also leaves the log empty for the update that follows.
    auto named = deploy({"--name", "other"});
    EXPECT_EQ(named.exit_code, 5) << named.describe();
    EXPECT_EQ(named.err, "Deploying to workspace: Acme\n"
                         "error: Cannot use --name when updating an existing worker.\n"
                         "  hint: Remove --name to update, or pass --workers-config-file <path> to create a new worker "
                         "with a different config file.\n");
    EXPECT_EQ(svc.request_count(), 0u);

    auto r = deploy({"--plain"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // Plain mode prints the worker id and then one tab-separated tag and key per capability, with
    // the warnings kept out of stdout.
    EXPECT_EQ(r.out, std::string(kWorker) + "\ntool\tsearch\nsync\torders\n");
    EXPECT_EQ(rpc_operations().front(), "/api/v3/workersListCapabilities");
    EXPECT_EQ(body_of("/api/v3/workersUpdateWorker"),
              nlohmann::json({{"workerId", kWorker}, {"uploadType", "source"}}));
    std::string listing = python_listing(uploaded_archive());
    std::vector<std::string> lines;
    // Cuts each line to type and name. The search for the bar starts at 2 to get past the one at
    // index 1: "f|lib/a.js|1|0o644|..." gives "f|lib/a.js". Python ends each line with a line
    // feed, so nl is found whenever the loop runs.
    for (std::size_t at = 0; at < listing.size();) {
        std::size_t nl = listing.find('\n', at);
        std::string line = listing.substr(at, nl - at);
        lines.push_back(line.substr(0, line.find('|', 2)));
        at = nl + 1;
    }
    std::sort(lines.begin(), lines.end());
    // workers.json, .github/ and node_modules/ are missing from this list because packing leaves
    // them out, even without a git repository to say so.
    EXPECT_EQ(lines, (std::vector<std::string>{"d|linked", "f|lib/a.js", "f|linked/a.js", "f|package.json"}));
}

// Answers the question once with n and once with y. Only stdin and stderr are terminals, so stdout
// shows whether the prompt leaks into output meant for a pipe.
TEST_F(WorkersDeploy, LinkedDatabasesAreConfirmedAtATerminal) {
    workers_json(kWorker);
    project_file("package.json", "{}");
    sync_status(kLinkedSync);
    auto at_terminal = [&](const std::string& keys) {
        RunOptions o;
        o.args = {"workers", "deploy", "--no-git", "--plain"};
        o.env = deploy_env();
        o.env["NO_COLOR"] = "1";
        o.cwd = project().string();
        o.pty_stdin = true;
        o.pty_stderr = true;
        // The key is typed when the prompt's "(y/N)" appears, not after a fixed wait, so a slow
        // start cannot lose it.
        o.script = {type_when("(y/N)", keys)};
        o.timeout = std::chrono::seconds(30);
        auto r = run(o);
        record(r);
        return r;
    };
    // Declining is a normal end with exit code 0 and an empty stdout, unlike the missing
    // confirmation without a terminal, which exits with 1.
    auto declined = at_terminal("n");
    EXPECT_EQ(declined.exit_code, 0) << declined.describe();
    EXPECT_EQ(declined.out, "");
    EXPECT_TRUE(contains(declined.err, "warning: This deploy may release linked databases.")) << declined.describe();
    EXPECT_TRUE(contains(declined.err, "    " + svc.base_url() + "/ds/col-1")) << declined.describe();
    EXPECT_TRUE(contains(declined.err, std::string("Continue deploying worker ") + kWorker + "?"))
        << declined.describe();
    // Two read requests and nothing after them: the question comes before the first call that
    // changes the worker.
    EXPECT_EQ(rpc_operations(),
              (std::vector<std::string>{"/api/v3/workersListCapabilities", "/api/v3/workersGetSyncStatus"}));

    svc.clear_requests();
    auto accepted = at_terminal("y");
    EXPECT_EQ(accepted.exit_code, 0) << accepted.describe();
    EXPECT_EQ(accepted.out, std::string(kWorker) + "\ntool\tsearch\nsync\torders\n");
    EXPECT_EQ(svc.requests_to("POST", "/api/v3/workersUpdateWorker").size(), 1u);
}

// With --local-build the project is built by npm on this machine, the contents of dist/ move to
// the root of the archive, and the service's build step is skipped. The manifest goes up
// separately after the archive.
TEST_F(WorkersDeploy, LocalBuildShipsABundleWithStagedDependenciesAndTheManifest) {
    VLX_SKIP_UNLESS_INSTALLED("python3");
    // The file needs its executable bit, set on the next line, or the search through PATH would
    // not run it.
    write_file(bin() / "npm", kFakeNpm);
    ::chmod((bin() / "npm").c_str(), 0755);
    project_file("package.json", R"({"name":"demo","scripts":{"build":"tsc"},"dependencies":{"real":"1.0.0"}})");
    project_file("package-lock.json", R"({"lockfileVersion":3})");

    auto r = deploy({"--name", "demo", "--local-build", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(rpc_operations(),
              (std::vector<std::string>{"/api/v3/workersCreateWorker", "/upload", "/manifest",
                                        "/api/v3/workersFetchAndSaveCapabilities", "/api/v3/workersGetSyncStatus"}));
    EXPECT_EQ(body_of("/api/v3/workersCreateWorker")["uploadType"], "bundle");
    // No deployRunId here, since no build ran on the service.
    EXPECT_EQ(svc.requests_to("POST", "/api/v3/workersFetchAndSaveCapabilities").at(0).body,
              std::string(R"({"workerId":")") + kWorker + R"(","markDeploymentComplete":true})");
    EXPECT_EQ(file_part_of(svc.requests_to("POST", "/manifest").at(0)), R"({"version":1})");

    std::string log_text = read_file(log());
    EXPECT_TRUE(contains(log_text, "npm run build\n")) << log_text;
    EXPECT_TRUE(contains(log_text, "npm ci --omit=dev --no-audit --no-fund\n")) << log_text;
    // The fake npm logs the package.json it finds at install time. The scripts are gone from it,
    // so an install cannot start the project's own script entries.
    EXPECT_TRUE(contains(log_text, R"({"dependencies":{"real":"1.0.0"},"name":"demo"})")) << log_text;

    std::string listing = python_listing(uploaded_archive());
    std::vector<std::string> names;
    for (std::size_t at = 0; at < listing.size();) {
        std::size_t nl = listing.find('\n', at);
        std::string line = listing.substr(at, nl - at);
        // Keeps three fields this time: the inner search finds the bar after the name, the outer
        // one the bar after the size or link target, so "f|index.js|17|0o644|..." gives
        // "f|index.js|17".
        std::size_t second = line.find('|', line.find('|', 2) + 1);
        names.push_back(line.substr(0, second));
        at = nl + 1;
    }
    std::sort(names.begin(), names.end());
    // The 73 bytes of package.json are the project's own file; the reduced one used for the
    // install is 47 bytes in compact form. The link in node_modules stays a link with its relative
    // target, unlike a linked directory in a source upload.
    EXPECT_EQ(names, (std::vector<std::string>{"f|index.js|17", "f|manifest.json|13", "f|node_modules/real/index.js|19",
                                               "f|package-lock.json|21", "f|package.json|73", "f|sub/part.js|2",
                                               "l|node_modules/alias|real"}));
    EXPECT_TRUE(fs::is_empty(tmp())) << "the staging directory or archive was left behind";
}

// A build line that never ends is refused at the line limit (4 MiB under the test hook), holding
// little more than one line.
TEST_F(WorkersDeploy, AnEndlessBuildLineEndsTheDeployAtTheLineLimit) {
    write_file(bin() / "npm", kFakeNpm);
    ::chmod((bin() / "npm").c_str(), 0755);
    project_file("package.json", "{}");
    // The program's memory, not the sanitizer's quarantine of what it freed.
    const std::map<std::string, std::string> limits{
        {"VLX_TEST_REQUEST_LIMITS", "sizes"},
        {"ASAN_OPTIONS", "exitcode=" + std::to_string(kSanitizerExitCode) + ":quarantine_size_mb=0"}};

    build_ok();
    // An ordinary deploy under the same limits gives the memory figure to compare with. It also
    // writes workers.json, which is why the second run is an update and must not pass --name.
    auto baseline = deploy({"--name", "demo", "--no-git"}, limits, true);
    ASSERT_EQ(baseline.exit_code, 0) << baseline.describe();

    std::vector<std::string> endless{"{\"_tag\":\"log\",\"event\":{\"stream\":\"stdout\",\"data\":\"step\"}}\n"};
    // 32 pieces of 1 MiB without a line feed make one line of 32 MiB, eight times the limit.
    for (int i = 0; i < 32; ++i) endless.push_back(std::string(1 << 20, 'x'));
    build_stream(std::move(endless));
    auto r = deploy({"--no-git", "--yes"}, limits, true);
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_TRUE(contains(r.err, "a streamed line is longer than 4 MiB")) << r.err;
    // Integer arithmetic: 12 * 4 * 1024 / 10 is 4915 KiB, or 1.2 times the 4 MiB line. Holding the
    // whole stream would add about 32768 KiB.
    EXPECT_LT(r.peak_rss_kib - baseline.peak_rss_kib, 12 * 4 * 1024 / 10)
        << r.peak_rss_kib << " KiB against " << baseline.peak_rss_kib << " KiB";
}

// The build stream comes on a connection the earlier requests left open: when it goes silent
// after its first line, what happened is named, a stall (under the test hook's one-second window),
// not a connect time-out.
TEST_F(WorkersDeploy, ABuildStreamThatGoesSilentIsNamedAsAStall) {
    write_file(bin() / "npm", kFakeNpm);
    ::chmod((bin() / "npm").c_str(), 0755);
    project_file("package.json", "{}");
    // The empty chunk with its 60 s delay keeps the response open without sending a byte, far
    // beyond the one-second window.
    svc.on("POST", "/api/v3/workersBuildWorker",
           Reply::stream(200, "application/x-ndjson",
                         {Chunk{"{\"_tag\":\"log\",\"event\":{\"stream\":\"stdout\",\"data\":\"step\"}}\n", 0ms},
                          Chunk{"", 60s}}));
    auto r = deploy({"--name", "demo", "--no-git"}, {{"VLX_TEST_REQUEST_LIMITS", "1"}});
    // The program has to end by itself; a run cut off by the harness would prove nothing about the
    // stall.
    EXPECT_FALSE(r.timed_out) << r.describe();
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_TRUE(contains(r.err, "[build:out] step\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "error: Failed to read build stream: the transfer stalled: less than 1 byte/s for 1 s"))
        << r.err;
    // One local copy, so that the iterators taken below belong to the same container.
    const auto requests = svc.requests();
    const auto build = std::find_if(requests.begin(), requests.end(),
                                    [](const RecordedRequest& q) { return q.path == "/api/v3/workersBuildWorker"; });
    ASSERT_NE(build, requests.end());
    // Looks at the requests before the build for one from the same client port, which means a
    // shared connection. On a fresh connection the case described above would not have been
    // tested.
    EXPECT_TRUE(std::any_of(requests.begin(), build, [&](const RecordedRequest& q) {
        return q.remote_port == build->remote_port;
    })) << "the build stream came on a new connection";
}

// The runs build on each other: the first creates the worker and its workers.json, the next two
// are updates because of that file, and later ones remove it to get back to a create. Moving a
// block changes which path it tests.
TEST_F(WorkersDeploy, FailuresEndWithTheirMessagesAndExitCodes) {
    write_file(bin() / "npm", kFakeNpm);
    ::chmod((bin() / "npm").c_str(), 0755);
    project_file("package.json", "{}");

    // An error line is followed by a successful result. The error must win, and the capability
    // request after the build must not be sent.
    build_stream({"{\"_tag\":\"log\",\"event\":{\"stream\":\"stdout\",\"data\":\"step\"}}\n",
                  "{\"_tag\":\"error\",\"error\":\"tsc failed\"}\n{\"_tag\":\"result\",\"result\":{\"ok\":true}}\n"});
    auto errored = deploy({"--name", "demo", "--no-git"});
    EXPECT_EQ(errored.exit_code, 5) << errored.describe();
    EXPECT_TRUE(
        contains(errored.err, "[build:out] step\n[build:error] tsc failed\nerror: Worker build failed: tsc failed\n"))
        << errored.err;
    EXPECT_TRUE(svc.requests_to("POST", "/api/v3/workersFetchAndSaveCapabilities").empty());
    // The worker exists now: workers.json records it, so the next run updates it.
    EXPECT_TRUE(contains(read_file(project() / "workers.json"), kWorker));

    // The stream ends cleanly but brings no result. That counts as a failed build, with a pointer
    // to the run list because there is no message to show.
    build_stream({"{\"_tag\":\"log\",\"event\":{\"stream\":\"stdout\",\"data\":\"step\"}}\n"});
    auto no_result = deploy({"--no-git", "--yes"});
    EXPECT_EQ(no_result.exit_code, 5) << no_result.describe();
    EXPECT_TRUE(contains(no_result.err, "error: Worker build failed.\n  hint: Run `vlx workers runs list`"))
        << no_result.err;

    sync_status(kLinkedSync);
    svc.clear_requests();
    // An update with a linked database and no terminal to ask at. It is refused with exit code 1,
    // and the check below makes sure nothing was updated.
    auto unconfirmed = deploy({"--no-git"});
    EXPECT_EQ(unconfirmed.exit_code, 1) << unconfirmed.describe();
    EXPECT_TRUE(contains(unconfirmed.err,
                         "error: Deploying this worker with linked databases requires confirmation.\n"
                         "  hint: Use --yes to deploy without confirmation in a non-interactive environment.\n"))
        << unconfirmed.err;
    EXPECT_TRUE(svc.requests_to("POST", "/api/v3/workersUpdateWorker").empty());

    fs::remove(project() / "workers.json");
    fs::remove(project() / "package.json");
    // A package.json in a subdirectory does not count; it has to be at the root of the source. The
    // check comes before the create, so no worker is left on the service.
    project_file("sub/package.json", "{}");
    svc.clear_requests();
    auto no_manifest = deploy({"--name", "demo", "--no-git"});
    EXPECT_EQ(no_manifest.exit_code, 5) << no_manifest.describe();
    EXPECT_TRUE(contains(no_manifest.err, "error: Could not find `package.json` in deploy source files.\n"))
        << no_manifest.err;
    EXPECT_EQ(svc.request_count(), 0u);

    project_file("package.json", "{}");
    // The fake build prints to stdout, writes nothing to stderr and exits with 3, so the error has
    // to quote stdout to be of use.
    auto build_failed = deploy({"--name", "demo", "--local-build"}, {{"FAKE_BUILD", "fail"}});
    EXPECT_EQ(build_failed.exit_code, 5) << build_failed.describe();
    EXPECT_TRUE(contains(build_failed.err,
                         "error: Local build failed:\nonly stdout\n"
                         "  hint: Ensure `npm run build` succeeds before deploying with --local-build.\n"))
        << build_failed.err;

    // The same create answer without manifestUpload. It stays registered for the rest of the test.
    svc.on("POST", "/api/v3/workersCreateWorker", [this](const RecordedRequest&) {
        return Reply::json(200, nlohmann::json{{"worker",
                                                {{"workerId", kWorker},
                                                 {"name", "demo"},
                                                 {"spaceId", kWorkspace},
                                                 {"createdAt", "t"},
                                                 {"updatedAt", "t"}}},
                                               {"url", svc.url("/upload")},
                                               {"fields", nlohmann::json::object()}}
                                    .dump());
    });
    // fs::remove accepts a missing file, so it does not matter whether an earlier run got as far
    // as writing it.
    fs::remove(project() / "workers.json");
    svc.clear_requests();
    auto no_target = deploy({"--name", "demo", "--local-build"});
    EXPECT_EQ(no_target.exit_code, 5) << no_target.describe();
    EXPECT_TRUE(
        contains(no_target.err, "error: The server did not provide an upload target for the worker manifest.\n"))
        << no_target.err;
    // The missing target is noticed before the first upload, so the archive is not sent without
    // its manifest.
    EXPECT_TRUE(svc.requests_to("POST", "/upload").empty());

    fs::remove(project() / "workers.json");
    auto no_name = deploy({"--no-git"});
    EXPECT_EQ(no_name.exit_code, 1) << no_name.describe();
    EXPECT_TRUE(contains(no_name.err, "error: A worker name is required to create a new worker.\n")) << no_name.err;
    // Checked once at the end, so it covers the failures above together: none may leave an archive
    // or staging directory.
    EXPECT_TRUE(fs::is_empty(tmp()));
}

}  // namespace
}  // namespace vlx::test
