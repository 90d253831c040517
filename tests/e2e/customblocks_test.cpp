// `vlx workers customblocks`: quickstart against the fake service, the dev
// shell and the sample converter through fake npx/pnpm scripts on PATH, make
// with each kind of placement, sample into each kind of destination, and the
// errors with their exit statuses.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/workers_project_fixture.h"
#include "support/tar_writer.h"

namespace vlx::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The name that vlx must hand to npx or pnpm. The tests expect it both in the "Running ..." line
// and in the arguments the runner logs.
constexpr const char* kPackage = "@rozedodu/dizide-ziduru-rez-izide";
// The same ID is written out literally in the default capabilities of serve_capabilities(), so the
// two have to change together.
constexpr const char* kDefinition = "d0d0d0d0-1111-4222-8333-444444444444";
// These IDs are in dashed form. Links carry them without dashes, so a test that builds a URL
// spells the same digits again, such as aaaaaaaa111142228333444444444444 for this one.
constexpr const char* kPage = "aaaaaaaa-1111-4222-8333-444444444444";
constexpr const char* kBlock = "bbbbbbbb-1111-4222-8333-444444444444";
constexpr const char* kNewBlock = "cccccccc-1111-4222-8333-444444444444";
constexpr const char* kDataSource = "dddddddd-1111-4222-8333-444444444444";
constexpr const char* kDatabase = "eeeeeeee-1111-4222-8333-444444444444";

// Stands in for npx and pnpm: records its directory and arguments, then acts
// as the dev shell or the converter as FAKE_MODE says.
constexpr const char* kFakeRunner = R"(#!/bin/sh
{ /bin/pwd; for a in "$@"; do printf '%s\n' "$a"; done; } > "$FAKE_LOG"
case "$FAKE_MODE" in
  signal) kill -TERM $$ ;;
  early) exit 0 ;;
  trap) trap 'exit 7' INT; echo ready; while :; do /bin/sleep 0.1; done ;;
esac
if [ "$3" = convert ]; then
  /bin/cat > "$FAKE_INPUT"
  /bin/cat "$FAKE_OUTPUT"
fi
exit "${FAKE_EXIT:-0}"
)";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A line counts only once its newline is seen, so "a\nb" gives just {"a"}. That suits the runner
// log, where each entry ends in a newline. An argument that itself held a newline would come back
// as two entries.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return lines;
}

// Puts fake npx and pnpm scripts into a private bin directory and talks to them through files
// under home.root(). Tests choose the script's behaviour with FAKE_* variables, set its converter
// output with converted(), run vlx with cb(), and then read back what the script logged or what
// the service received.
class CustomBlocks : public WorkersProjectE2E {
protected:
    void SetUp() override {
        WorkersProjectE2E::SetUp();
        fs::create_directories(bin());
        install_runner("npx");
        install_runner("pnpm");
        // A default answer, so that a sample test which sets no document of its own still gets one
        // row, r1, with a one-column schema.
        converted(R"({"rows":[{"id":"r1","Name":"One"}],"schema":{"Name":{"type":"title"}}})");
    }

    fs::path bin() const { return home.root() / "bin"; }
    fs::path log() const { return home.root() / "runner.log"; }
    fs::path input() const { return home.root() / "convert-input.json"; }
    // Both names get the same script. It never looks at its own name, so a test tells npx from
    // pnpm by the arguments logged: "--yes" for one, "dlx" for the other.
    void install_runner(const std::string& name) {
        write_file(bin() / name, kFakeRunner);
        // Without the execute bit the script could not be started from PATH.
        fs::permissions(bin() / name, fs::perms::owner_all);
    }
    // The script reads this file when it runs, so call this before the cb() whose converter output
    // it should be. Each call replaces the previous document.
    void converted(const std::string& document) { write_file(home.root() / "convert-output.json", document); }

    // `terminal_out`: standard output on a terminal, for the human output.
    RunResult cb(std::vector<std::string> args, std::map<std::string, std::string> extra = {},
                 bool terminal_out = false) {
        // The fake bin directory comes first so that its runners win over any npx or pnpm
        // installed on the machine. The FAKE_* paths tell the script where to log, where to save
        // its standard input and what to print.
        std::map<std::string, std::string> e = {{"PATH", bin().string() + ":/usr/bin:/bin"},
                                                {"FAKE_LOG", log().string()},
                                                {"FAKE_INPUT", input().string()},
                                                {"FAKE_OUTPUT", (home.root() / "convert-output.json").string()}};
        // Applied after the defaults, so a test can replace one of them. Passing a PATH of only
        // bin() makes a deleted runner truly unavailable, even where /usr/bin has a real one.
        for (auto& [k, v] : extra) e[k] = v;
        args.insert(args.begin(), {"workers", "customblocks"});
        Streams streams;
        streams.out = terminal_out;
        return run_in_project(std::move(args), streams, e);
    }
    // The first entry is the runner's working directory and the rest are its arguments. The script
    // truncates the log on every start, so only the latest call is visible. An empty result means
    // no log exists, as when no runner was started.
    std::vector<std::string> runner_call() const {
        return fs::exists(log()) ? lines_of(read_file(log())) : std::vector<std::string>();
    }

    // One deployed custom block "chart" besides an undeployed one and a sync.
    void serve_capabilities(const std::string& capabilities = R"([
        {"_tag":"sync","key":"tasks","state":{"definitionId":"x"}},
        {"_tag":"custom_block","key":"chart","state":{"definitionId":"d0d0d0d0-1111-4222-8333-444444444444"}},
        {"_tag":"custom_block","key":"draft","state":{}}])") {
        // The argument is spliced in as raw JSON, so it must be a complete array. Tests call this
        // again to change the deployed set midway.
        svc.on("POST", "/api/v3/workersListCapabilities", Reply::json(200, R"({"capabilities":)" + capabilities + "}"));
    }
    // Looks at the latest matching request. If there was none it returns a null JSON value, so a
    // comparison fails with a readable difference instead of a parse error on an empty body.
    json request_body(const std::string& method, const std::string& path) const {
        auto reqs = svc.requests_to(method, path);
        return reqs.empty() ? json() : json::parse(reqs.back().body);
    }
    // Keeps only the calls under /v1/, in the order received. The /api/v3/ calls, such as the
    // capabilities lookup, are left out, so tests can state the exact public sequence.
    std::vector<std::string> public_calls() const {
        std::vector<std::string> calls;
        for (const auto& r : svc.requests()) {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            if (r.path.rfind("/v1/", 0) == 0) calls.push_back(r.method + " " + r.path);
        }
        return calls;
    }
};

// ---------------------------------------------------------------------------
// dev

TEST_F(CustomBlocks, DevPassesArgumentsAfterTheMarkerThroughAndKeepsTheExitCode) {
    // Options on both sides of the "--" reach the dev shell in their original order and only the
    // marker is dropped. "--json" is forwarded too, although other subcommands take it for
    // themselves.
    auto r = cb({"dev", "--port", "5173", "--json", "--", "--open", "--port", "9"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.err, std::string("Running npx --yes ") + kPackage + " --port 5173 --json --open --port 9\n");
    // The path is resolved because the temporary directory may lie behind a symbolic link, while
    // the script logs what /bin/pwd prints.
    EXPECT_EQ(runner_call(), (std::vector<std::string>{fs::canonical(project()).string(), "--yes", kPackage, "--port",
                                                       "5173", "--json", "--open", "--port", "9"}));

    // The script ends with FAKE_EXIT as its status. vlx must return that 3 unchanged and add no
    // error text of its own.
    auto failed = cb({"dev"}, {{"FAKE_EXIT", "3"}});
    EXPECT_EQ(failed.exit_code, 3) << failed.describe();
    EXPECT_EQ(failed.err, std::string("Running npx --yes ") + kPackage + "\n");
    EXPECT_EQ(failed.out, "");

    // In this mode the script kills itself with SIGTERM, signal 15. vlx reports that the way a
    // shell does, as 128 + 15 = 143.
    auto killed = cb({"dev"}, {{"FAKE_MODE", "signal"}});
    EXPECT_EQ(killed.exit_code, 128 + 15) << killed.describe();
    EXPECT_FALSE(contains(killed.err, "error:")) << killed.err;
    // Installed only under the ".cmd" name: found on the second try.
    fs::rename(bin() / "npx", bin() / "npx.cmd");
    // Drops the log of the earlier runs, so the entries counted below can come only from the
    // ".cmd" runner.
    fs::remove(log());
    // PATH holds only the fake directory, otherwise a real npx in /usr/bin could be found under
    // the plain name first. The script still works because it calls its tools by absolute path.
    auto cmd = cb({"dev"}, {{"PATH", bin().string()}});
    EXPECT_EQ(cmd.exit_code, 0) << cmd.describe();
    // The three entries are the working directory, "--yes" and the package name.
    EXPECT_EQ(runner_call().size(), 3u);
}

// Builds its run by hand instead of using cb(), because it needs a terminal on both standard
// streams and a scripted signal.
TEST_F(CustomBlocks, CtrlCGoesToTheDevShellWhileVlxWaits) {
    std::map<std::string, std::string> e = env();
    e["PATH"] = bin().string() + ":/usr/bin:/bin";
    e["FAKE_LOG"] = log().string();
    // The script sets its INT trap before it prints "ready", then loops on short sleeps. A shell
    // runs a trap once the current command ends, so it reacts within about a tenth of a second.
    e["FAKE_MODE"] = "trap";
    RunOptions o;
    o.args = {"workers", "customblocks", "dev"};
    o.env = e;
    o.cwd = project().string();
    o.pty_stdin = true;
    o.pty_stdout = true;
    // Waiting for "ready" keeps the interrupt from arriving before the trap is set, when it would
    // simply kill the script.
    o.script = {signal_when("ready", SIGINT)};
    auto r = run(o);
    record(r);
    // vlx outlived the interrupt and ended with the dev shell's own status.
    EXPECT_EQ(r.signal, 0) << r.describe();
    // 7 is the status the trap exits with. A shell killed by the interrupt would have given 128 +
    // 2 = 130 instead.
    EXPECT_EQ(r.exit_code, 7) << r.describe();
}

TEST_F(CustomBlocks, DevInAPnpmProjectAndItsRefusals) {
    fs::create_directories(project() / "sub");
    // The lock file sits in the directory named on the command line, and it alone switches the
    // runner from "npx --yes" to "pnpm dlx".
    write_file(project() / "sub" / "pnpm-lock.yaml", "lockfileVersion: 9\n");
    auto r = cb({"dev", "sub"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    const std::string dir = fs::canonical(project() / "sub").string();
    // With a path argument the message also names the resolved directory. The runs without one
    // print no " in ..." part.
    EXPECT_EQ(r.err, std::string("Running pnpm dlx ") + kPackage + " in " + dir + "\n");
    EXPECT_EQ(runner_call(), (std::vector<std::string>{dir, "dlx", kPackage}));

    // npx is still in the same directory, so this also shows that a pnpm project does not fall
    // back to it.
    fs::remove(bin() / "pnpm");
    auto missing = cb({"dev", "sub"}, {{"PATH", bin().string()}});
    EXPECT_EQ(missing.exit_code, 1) << missing.describe();
    EXPECT_TRUE(contains(missing.err, "error: Could not find pnpm.\n")) << missing.err;
    EXPECT_TRUE(contains(missing.err, "Install pnpm: https://pnpm.io/installation")) << missing.err;

    write_file(project() / "file.txt", "x");
    // One path exists but is a plain file, the other does not exist at all. Each has its own
    // message, and both exit with 5, unlike the missing runner above, which exits with 1.
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"file.txt", "error: Path is not a directory: file.txt\n"},
        {"nowhere", "error: Worker directory not found: nowhere\n"},
    };
    for (const auto& [path, message] : refusals) {
        auto refused = cb({"dev", path});
        EXPECT_EQ(refused.exit_code, 5) << refused.describe();
        EXPECT_TRUE(refused.err.starts_with(message)) << refused.err;
    }
}

// ---------------------------------------------------------------------------
// quickstart

class CustomBlocksQuickstart : public CustomBlocks {
protected:
    // Prepares the successful path: the template build returns a worker ID, the source request
    // returns a download URL, and that URL serves a small archive. Failure tests register a route
    // again to break one step.
    void SetUp() override {
        CustomBlocks::SetUp();
        // The runs start in this directory, so it has to exist beforehand.
        fs::create_directories(work());
        svc.on("POST", "/api/v3/workersCreateWorkerFromTemplate",
               Reply::json(200, std::string(R"({"result":{"ok":true,"workerId":")") + kProjectWorkerId + "\"}}"));
        // The URL points at the second server, so the archive download does not count among the
        // requests that svc records.
        svc.on("POST", "/api/v3/workersDownloadSource",
               Reply::json(200, std::string(R"({"workerId":")") + kProjectWorkerId +
                                    R"(","spaceId":"ws-1","downloadUrl":")" + blobs.url("/source.tar.gz") + "\"}"));
        fs::path archive = home.root() / "source.tar.gz";
        // The archive holds only package.json. Any other file found after a download was written
        // by vlx.
        write_tar_gz(archive, {tar_file("package.json", R"({"name":"chart"})")});
        Reply reply = Reply::empty(200);
        reply.body = read_file(archive);
        blobs.on("GET", "/source.tar.gz", reply);
    }
    fs::path work() const { return home.root() / "work"; }
    // Runs in an empty work directory outside the project, so relative destinations such as "proj"
    // are created there. Unlike cb(), it does not put the fake runners on PATH.
    RunResult quickstart(std::vector<std::string> args) {
        RunOptions o;
        o.args = {"workers", "customblocks", "quickstart"};
        o.args.insert(o.args.end(), args.begin(), args.end());
        o.env = env();
        o.cwd = work().string();
        auto r = run(o);
        record(r);
        return r;
    }
    FakeService blobs;
};

TEST_F(CustomBlocksQuickstart, BuildsTheWorkerAndDownloadsItsSource) {
    auto r = quickstart({"block-chart", "proj", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // The path is reported as it was typed, not as an absolute path.
    EXPECT_EQ(json::parse(r.out), json({{"workerId", kProjectWorkerId}, {"workspaceId", "ws-1"}, {"path", "proj"}}));
    EXPECT_FALSE(contains(r.err, "Built worker"));
    // Without --name the worker takes the name of its template, so both fields are the same here.
    EXPECT_EQ(body_of("workersCreateWorkerFromTemplate"), json({{"name", "block-chart"}, {"template", "block-chart"}}));
    // package.json comes from the archive, while workers.json is added by quickstart and ties the
    // directory to the new worker.
    EXPECT_EQ(list_files(work() / "proj"), (std::vector<std::string>{"package.json", "workers.json"}));

    auto human = quickstart({"block-chart", "second", "--name", "Chart"});
    ASSERT_EQ(human.exit_code, 0) << human.describe();
    // Index 1 selects the second create request of this test. The first came from the --json run
    // above.
    EXPECT_EQ(body_of("workersCreateWorkerFromTemplate", 1)["name"], "Chart");
    // Standard output is no terminal: the plain line.
    EXPECT_EQ(human.out, std::string(kProjectWorkerId) + "\tws-1\tsecond\n");
}

TEST_F(CustomBlocksQuickstart, RefusalsAndFailures) {
    // The path would still end up inside the work directory, but any ".." component is refused.
    // The zero request count shows that this happens before a worker is created.
    auto dots = quickstart({"block-chart", "proj/../other"});
    EXPECT_EQ(dots.exit_code, 1) << dots.describe();
    EXPECT_TRUE(contains(dots.err, "error: Quickstart destination cannot contain '..' components.\n")) << dots.err;
    EXPECT_EQ(svc.request_count(), 0u);

    // A destination that already has content must also be refused up front, or a worker would be
    // built with nowhere to put its source.
    write_file(work() / "taken" / "file", "x");
    auto taken = quickstart({"block-chart", "taken"});
    EXPECT_NE(taken.exit_code, 0);
    EXPECT_EQ(svc.request_count(), 0u) << taken.describe();

    // The HTTP status is 200 and only "ok":false marks the failure, so vlx has to look inside the
    // result. It must then name the worker and not ask for its source.
    svc.on("POST", "/api/v3/workersCreateWorkerFromTemplate",
           Reply::json(200, std::string(R"({"result":{"ok":false,"workerId":")") + kProjectWorkerId + "\"}}"));
    auto failed = quickstart({"block-chart", "proj", "--json"});
    EXPECT_EQ(failed.exit_code, 5) << failed.describe();
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, std::string("error: Template build failed for worker ") + kProjectWorkerId +
                              ".\n  hint: Inspect the worker build before retrying quickstart.\n");
    EXPECT_EQ(calls_to("workersDownloadSource"), 0u);

    // The build succeeds again, so the next failure falls in the second step, when a worker
    // already exists.
    svc.on("POST", "/api/v3/workersCreateWorkerFromTemplate",
           Reply::json(200, std::string(R"({"result":{"ok":true,"workerId":")") + kProjectWorkerId + "\"}}"));
    svc.on("POST", "/api/v3/workersDownloadSource", Reply::json(500, R"({"name":"Boom","message":"down"})"));
    auto lost = quickstart({"block-chart", "proj"});
    EXPECT_EQ(lost.exit_code, 5) << lost.describe();
    // The recovery command must name both the worker and the workspace. The failed download reply
    // carries no spaceId, so "ws-1" has to come from somewhere else.
    const std::string id = kProjectWorkerId;
    EXPECT_TRUE(contains(lost.err, "Worker " + id +
                                       " was built. Reuse the same --env and --workers-config-file "
                                       "settings to recover its source with `VELLIX_WORKSPACE_ID='ws-1' vlx workers "
                                       "download " +
                                       id +
                                       " --dir <new-directory>` instead of creating another "
                                       "worker.\n"))
        << lost.err;
    EXPECT_TRUE(contains(lost.err, "error: ")) << lost.err;
    // A failed download must leave no partial directory behind, which would block a retry with the
    // same destination.
    EXPECT_FALSE(fs::exists(work() / "proj"));
}

// ---------------------------------------------------------------------------
// make

TEST_F(CustomBlocks, MakeOnANewPrivatePageTitledByTheDefinition) {
    // Of the three default capabilities only "chart" is a custom block with a definition ID. It is
    // therefore the single candidate and no --key is needed.
    serve_capabilities();
    // The name has spaces around it on purpose. The page title expected below is "Sales chart", so
    // it must be trimmed.
    svc.on("GET", std::string("/v1/custom_block_definitions/") + kDefinition,
           Reply::json(200, R"({"manifest":{"name":"  Sales chart "}})"));
    svc.on(
        "POST", "/v1/pages",
        Reply::json(200, std::string(R"({"id":")") + kPage + R"(","url":"https://vellix.test/p","custom_page":{}})"));
    auto r = cb({"make", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // On a new page the page itself is the custom block, so block_id is the ID of the created
    // page.
    EXPECT_EQ(json::parse(r.out), json({{"block_id", kPage},
                                        {"block_url", "https://vellix.test/p"},
                                        {"definition_id", kDefinition},
                                        {"key", "chart"}}));
    // Without --target the parent is the workspace. Both sides are parsed, so key order does not
    // matter.
    EXPECT_EQ(
        request_body("POST", "/v1/pages"),
        json::parse(
            std::string(R"({"custom_page":{"definition_id":")") + kDefinition +
            R"("},"parent":{"workspace":true},"properties":{"title":{"title":[{"text":{"content":"Sales chart"},"type":"text"}]}}})"));
    EXPECT_EQ(body_of("workersListCapabilities"), json({{"workerId", kProjectWorkerId}}));

    // The last argument puts standard output on a terminal, which selects the human message. It
    // goes to standard error.
    auto human = cb({"make"}, {}, true);
    ASSERT_EQ(human.exit_code, 0) << human.describe();
    EXPECT_EQ(human.err, "✔ Made custom block: https://vellix.test/p\n");

    // A refusal by the service is turned into advice to pass --target. The raw "no" from the reply
    // does not appear in the exact text expected.
    svc.on("POST", "/v1/pages", Reply::json(403, R"({"code":"restricted_resource","message":"no"})"));
    auto refused = cb({"make"});
    EXPECT_EQ(refused.exit_code, 5) << refused.describe();
    EXPECT_EQ(refused.err, "error: Could not create a private page.\n  hint: Pass `--target <id-or-url>`, or use "
                           "credentials that can create private pages.\n");
}

TEST_F(CustomBlocks, MakeAppendsToAPageOrConfiguresACustomBlockTarget) {
    serve_capabilities();
    const std::string page_path = std::string("/v1/pages/") + kPage;
    // The page URL already has a fragment. In the link expected below, "#old" is replaced by the
    // new block's ID without dashes.
    svc.on("GET", page_path,
           Reply::json(200, std::string(R"({"id":")") + kPage + R"(","url":"https://vellix.test/Plan-x#old"})"));
    svc.on("PATCH", std::string("/v1/blocks/") + kPage + "/children",
           Reply::json(200, std::string(R"({"results":[{"id":")") + kNewBlock + "\"}]}"));
    // The "@" form reads the bindings from this file, named relative to the project directory.
    write_file(project() / "b.json", std::string(R"([{"key":"rows","data_source_id":")") + kDataSource + "\"}]");
    auto r = cb({"make", "--target", kPage, "--bindings", "@b.json", "--plain"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    const std::string link = "https://vellix.test/Plan-x#cccccccc111142228333444444444444";
    EXPECT_EQ(r.out, std::string("chart\t") + kDefinition + "\t" + kNewBlock + "\t" + link + "\n");
    EXPECT_EQ(
        request_body("PATCH", std::string("/v1/blocks/") + kPage + "/children"),
        json::parse(std::string(R"({"children":[{"custom_block":{"data_sources":[{"data_source_id":")") + kDataSource +
                    R"(","key":"rows"}],"definition_id":")" + kDefinition + R"("},"type":"custom_block"}]})"));
    // With --target the title is not looked up.
    EXPECT_EQ(public_calls(),
              (std::vector<std::string>{"GET " + page_path, "PATCH /v1/blocks/" + std::string(kPage) + "/children"}));

    // A link whose fragment names a custom block: looked up as a block, configured in place.
    svc.clear_requests();
    const std::string block_path = std::string("/v1/blocks/") + kBlock;
    // "custom_block":null stands for a block not yet bound to a definition, the state in which
    // configuring in place is allowed.
    svc.on("GET", block_path,
           Reply::json(200, std::string(R"({"id":")") + kBlock + R"(","type":"custom_block","custom_block":null})"));
    svc.on("PATCH", block_path, Reply::json(200, "{}"));
    // The link names the page in its path and the block in its fragment. The fragment wins: the
    // page is never fetched, and the block ID is requested with its dashes restored.
    auto configured = cb({"make", "--target",
                          std::string("https://vellix.test/Plan-") + "aaaaaaaa111142228333444444444444#" +
                              "bbbbbbbb111142228333444444444444"},
                         {}, true);
    ASSERT_EQ(configured.exit_code, 0) << configured.describe();
    EXPECT_EQ(configured.err, std::string("✔ Configured custom block: ") + kBlock + "\n");
    EXPECT_EQ(public_calls(), (std::vector<std::string>{"GET " + block_path, "PATCH " + block_path}));
    // No bindings were given, so the update has only the definition and no data_sources key.
    EXPECT_EQ(request_body("PATCH", block_path), json({{"custom_block", {{"definition_id", kDefinition}}}}));

    // Bound to another definition: refused, nothing written.
    svc.clear_requests();
    svc.on("GET", block_path,
           Reply::json(200, std::string(R"({"id":")") + kBlock +
                                R"(","type":"custom_block","custom_block":{"definition_id":"other"}})"));
    auto bound = cb({"make", "--target",
                     std::string("https://vellix.test/P-") + "aaaaaaaa111142228333444444444444#" +
                         "bbbbbbbb111142228333444444444444"});
    EXPECT_EQ(bound.exit_code, 5) << bound.describe();
    EXPECT_TRUE(contains(bound.err,
                         std::string("error: Custom block `") + kBlock + "` is already bound to definition `other`.\n"))
        << bound.err;
    // The block was read but must not be written, since that would replace the definition someone
    // else bound to it.
    EXPECT_EQ(svc.requests_to("PATCH", block_path).size(), 0u);
}

TEST_F(CustomBlocks, MakeErrors) {
    serve_capabilities();
    // One pattern answers 404 for both kinds of lookup.
    svc.on_regex("GET", "/v1/(pages|blocks)/.*", Reply::json(404, R"({"code":"object_not_found","message":"gone"})"));
    auto missing = cb({"make", "--target", kPage});
    EXPECT_EQ(missing.exit_code, 5) << missing.describe();
    EXPECT_EQ(missing.err, std::string("error: Could not find parent page or block `") + kPage +
                               "`.\n  hint: Check the parent ID or URL, and confirm the parent is shared with this "
                               "integration.\n");
    // A bare ID does not say what it names, so it is tried as a page and then as a block. The
    // error comes only after both lookups fail.
    EXPECT_EQ(public_calls(), (std::vector<std::string>{"GET /v1/pages/" + std::string(kPage),
                                                        "GET /v1/blocks/" + std::string(kPage)}));

    // The keys are served as zeta, alpha but the message lists alpha, zeta, so the output is
    // sorted and does not depend on the service's order.
    serve_capabilities(R"([{"_tag":"custom_block","key":"zeta","state":{"definitionId":"1"}},
                          {"_tag":"custom_block","key":"alpha","state":{"definitionId":"2"}}])");
    auto several = cb({"make"});
    EXPECT_EQ(several.exit_code, 5);
    EXPECT_EQ(several.err, "error: Multiple custom blocks are deployed: alpha, zeta.\n  hint: Specify one with "
                           "`--key <worker capability key>`.\n");

    // Resets the count so that the check at the end of the test covers the three runs that follow.
    // Each must be refused from local input alone.
    svc.clear_requests();
    // Well-formed JSON, but a binding with an empty key is still rejected.
    auto bad_bindings = cb({"make", "--bindings", "[{\"key\":\"\"}]"}, {});
    EXPECT_EQ(bad_bindings.exit_code, 1) << bad_bindings.describe();
    auto other_env = cb({"make", "--env", "dev"});
    EXPECT_EQ(other_env.exit_code, 1);
    EXPECT_EQ(other_env.err, "error: `workers.json` was created for the \"prod\" environment, but you are using "
                             "\"dev\".\n  hint: Deploy this project to the active environment, or rerun the command "
                             "with the environment recorded in `workers.json`.\n");
    // Has to come last, as it takes away the project configuration. The bindings are a valid empty
    // list, so the missing file is the only thing left to report.
    fs::remove(project() / "workers.json");
    auto no_config = cb({"make", "--bindings", "[]"});
    EXPECT_EQ(no_config.exit_code, 1);
    EXPECT_EQ(no_config.err,
              "error: Unable to read workers.json.\n  hint: Run `vlx workers deploy`, then try again.\n");
    EXPECT_EQ(svc.request_count(), 0u);
}

// ---------------------------------------------------------------------------
// sample

class CustomBlocksSample : public CustomBlocks {
protected:
    // Serves a data source with one title column and a query that returns one row. The title mixes
    // spaces and punctuation to exercise the default file name.
    void SetUp() override {
        CustomBlocks::SetUp();
        serve_data_source(kDataSource, "Q3 Sales & Ops (final)");
        svc.on("POST", query_path(), Reply::json(200, R"({"results":[{"id":"r1","properties":{}}],"has_more":true})"));
    }
    static std::string query_path() { return std::string("/v1/data_sources/") + kDataSource + "/query"; }
    // In the JSON library's brace syntax, the extra pair of braces around plain_text makes "title"
    // an array holding one object, not a plain object.
    void serve_data_source(const std::string& id, const std::string& title) {
        svc.on("GET", "/v1/data_sources/" + id,
               Reply::json(200, json({{"id", id},
                                      {"title", {{{"plain_text", title}}}},
                                      {"properties", {{"Name", {{"id", "title"}, {"type", "title"}}}}}})
                                    .dump()));
    }
};

TEST_F(CustomBlocksSample, SamplesIntoTheDefaultFileThenAppends) {
    // The short and long sort options can be mixed and their order is kept. "Name desc" becomes
    // descending, and "Due", with no direction, becomes ascending.
    auto r = cb({"sample", kDataSource, "--limit", "5", "-s", "Name desc", "--sort", "Due"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // The file name comes from the title: lower case, each run of other characters turned into one
    // underscore, none at the end. "Q3 Sales & Ops (final)" gives q3_sales_ops_final.
    EXPECT_EQ(r.err, "✔ Wrote data/q3_sales_ops_final.json (1 row(s)).\n");
    // The converter printed "id" before "Name", but the file has its keys sorted and an indent of
    // two spaces.
    EXPECT_EQ(read_file(project() / "data/q3_sales_ops_final.json"),
              "{\n  \"rows\": [\n    {\n      \"Name\": \"One\",\n      \"id\": \"r1\"\n    }\n  ],\n  \"schema\": {\n"
              "    \"Name\": {\n      \"type\": \"title\"\n    }\n  }\n}\n");
    EXPECT_EQ(request_body("POST", query_path()),
              json::parse(R"({"page_size":5,"sorts":[{"direction":"descending","property":"Name"},)"
                          R"({"direction":"ascending","property":"Due"}]})"));
    // The converter receives the title and properties of the data source together with the queried
    // rows. Paging fields such as has_more are not passed on.
    EXPECT_EQ(json::parse(read_file(input())),
              json::parse(R"J({"name":"Q3 Sales & Ops (final)","properties":{"Name":{"id":"title","type":"title"}},)J"
                          R"J("results":[{"id":"r1","properties":{}}]})J"));
    // "convert" is the third argument after "--yes" and the package, which is the position the
    // script checks to act as the converter.
    EXPECT_EQ(runner_call(),
              (std::vector<std::string>{fs::canonical(project()).string(), "--yes", kPackage, "convert"}));

    // The file already holds r1, so of these two rows one is skipped and only r2 is appended. The
    // schema is unchanged, which is what permits appending.
    converted(R"({"rows":[{"id":"r1"},{"id":"r2"}],"schema":{"Name":{"type":"title"}}})");
    auto again = cb({"sample", kDataSource});
    ASSERT_EQ(again.exit_code, 0) << again.describe();
    EXPECT_EQ(again.err, "warning: Skipped 1 row(s) already present in data/q3_sales_ops_final.json (same id).\n"
                         "✔ Appended 1 row(s) to data/q3_sales_ops_final.json.\n");

    // Row r3 is new, but its schema differs from the file's, so nothing is merged and the user has
    // to choose --overwrite.
    converted(R"({"rows":[{"id":"r3"}],"schema":{"Other":{}}})");
    auto conflict = cb({"sample", kDataSource});
    EXPECT_EQ(conflict.exit_code, 1);
    EXPECT_EQ(conflict.err, "error: The sampled schema conflicts with the target file's schema.\n  hint: Pass "
                            "--overwrite to replace the file; its existing rows will be dropped.\n");
}

// Too many properties to ask for by ID: the warning comes when some page holds fewer than the data
// source has, wherever that page stands; a page whose properties are no object counts for nothing.
TEST_F(CustomBlocksSample, PagesWithFewerPropertiesThanTheDataSourceGetTheWarning) {
    json source = {{"id", kDataSource}, {"properties", json::object()}};
    json all = json::object();
    // Gives the data source properties p0 to p499 and the full page the same 500 names. The
    // partial page below has just p1.
    for (int i = 0; i < 500; ++i) {
        source["properties"]["p" + std::to_string(i)] = {{"id", "property-id-" + std::to_string(i)}};
        all["p" + std::to_string(i)] = json::object();
    }
    svc.on("GET", std::string("/v1/data_sources/") + kDataSource, Reply::json(200, source.dump()));
    const json full = {{"id", "full"}, {"properties", all}};
    const json partial = {{"id", "partial"}, {"properties", {{"p1", json::object()}}}};
    const json odd = {{"id", "odd"}, {"properties", 7}};
    struct Case {
        json pages;
        bool warned;
    };
    const Case cases[] = {
        {{full, partial, odd}, true},
        {{odd, full, odd}, false},
        {{full, full, partial}, true},
    };
    // The cases stay independent because the result goes to standard output. No file is left for a
    // later case to append to.
    for (const Case& c : cases) {
        // A full page lists 500 properties, so the trace keeps only its first 200 characters.
        SCOPED_TRACE(c.pages.dump().substr(0, 200));
        svc.on("POST", query_path(), Reply::json(200, json{{"results", c.pages}}.dump()));
        // The converter's answer is the same in each case, so a different outcome can come only
        // from the pages fetched.
        converted(R"({"rows":[],"schema":{}})");
        auto r = cb({"sample", kDataSource, "--vellix-version", "2027-01-01", "--out", "/dev/stdout"});
        ASSERT_EQ(r.exit_code, 0) << r.describe();
        // Compared with c.warned instead of just expecting true, so the middle case also checks
        // that standard error does not open with the warning.
        EXPECT_EQ(r.err.starts_with("warning: Pages include only some properties. This data source has 500 "
                                    "properties, too many to request by ID in one URL."),
                  c.warned)
            << r.err;
    }
}

TEST_F(CustomBlocksSample, ADatabaseIdSchemaOnlyToStandardOutput) {
    // The ID is tried as a data source first. After this 404 it is looked up as a database, whose
    // one data source is then sampled.
    svc.on("GET", std::string("/v1/data_sources/") + kDatabase,
           Reply::json(404, R"({"code":"object_not_found","message":"no"})"));
    svc.on("GET", std::string("/v1/databases/") + kDatabase,
           Reply::json(200, std::string(R"({"data_sources":[{"id":")") + kDataSource + R"(","name":"Tasks"}]})"));
    converted(R"({"schema":{"Name":{}}})");
    auto r = cb({"sample", kDatabase, "--schema-only", "--out", "/dev/stdout"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, "{\n  \"schema\": {\n    \"Name\": {}\n  }\n}\n");
    // The ID given was the database's, so the message names the data source actually used.
    EXPECT_EQ(r.err, std::string("Sampling data source Q3 Sales & Ops (final) (") + kDataSource +
                         ").\n✔ Wrote /dev/stdout (0 row(s)).\n");
    // With --schema-only no rows are queried, and the converter input checked below has no
    // "results" key at all.
    EXPECT_EQ(svc.requests_to("POST", query_path()).size(), 0u);
    EXPECT_EQ(
        json::parse(read_file(input())),
        json::parse(R"J({"name":"Q3 Sales & Ops (final)","properties":{"Name":{"id":"title","type":"title"}}})J"));
}

TEST_F(CustomBlocksSample, ConverterFailuresLeaveTheFileAlone) {
    const fs::path out = project() / "out.json";
    // Known content, so that any write by a failing run shows up in the comparison after it.
    write_file(out, "{}");
    struct Case {
        std::map<std::string, std::string> env;
        std::string document;
        int exit_code;
        std::string err;  // a part of standard error; empty: nothing at all
    };
    // When the converter fails or is killed, its status passes through, 128 + 15 = 143 for the
    // signal, and vlx prints nothing. When it succeeds with a bad document, vlx exits with 1 and
    // explains: an array at the top, rows that are no array, or text that is not JSON.
    const std::vector<Case> cases = {
        {{{"FAKE_EXIT", "3"}}, "{}", 3, ""},
        {{{"FAKE_MODE", "signal"}}, "{}", 128 + 15, ""},
        {{},
         R"([1])",
         1,
         std::string("error: The convert command returned an unexpected data source document.\n  hint: Update ") +
             kPackage + " and retry; re-run with --verbose to inspect the output.\n"},
        {{}, R"({"rows":{}})", 1, "error: The convert command returned an unexpected data source document."},
        {{}, "not json", 1, "error: Failed to parse the convert command output\n"},
    };
    // All the cases still run as expected, so converting here depends on npx alone.
    fs::remove(bin() / "pnpm");
    for (const Case& c : cases) {
        converted(c.document);
        auto r = cb({"sample", kDataSource, "--out", "out.json"}, c.env);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.describe();
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "") << r.describe();
        } else EXPECT_TRUE(contains(r.err, c.err)) << r.describe();
        EXPECT_EQ(read_file(out), "{}");
    }
    // With npx gone and PATH limited to this directory, the converter cannot be started at all.
    fs::remove(bin() / "npx");
    auto none = cb({"sample", kDataSource, "--out", "out.json"}, {{"PATH", bin().string()}});
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_TRUE(contains(none.err, "error: Could not find npx.\n  hint: Install Node.js (which provides npx): "))
        << none.err;
}

TEST_F(CustomBlocksSample, AConverterThatStopsReadingIsReported) {
    // Rows large enough that the converter's input pipe fills up before it exits.
    json rows = json::array();
    // 50 rows of 4096 characters make over 204,800 bytes, more than the usual 64 KiB pipe buffer
    // on Linux. A small sample could fit into the buffer, and the write would succeed although
    // nobody read it.
    for (int i = 0; i < 50; ++i) rows.push_back({{"id", "r" + std::to_string(i)}, {"text", std::string(4096, 'x')}});
    svc.on("POST", query_path(), Reply::json(200, json({{"results", rows}}).dump()));
    // In this mode the script exits with status 0 without reading its input. The failed write is
    // therefore the only sign of trouble, and vlx must survive the broken pipe to report it.
    auto r = cb({"sample", kDataSource, "--limit", "50"}, {{"FAKE_MODE", "early"}});
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.err, "error: Failed to send the sample to the convert command\n");
    // The default output directory must not be created when the conversion fails.
    EXPECT_FALSE(fs::exists(project() / "data"));
}

TEST_F(CustomBlocksSample, AnUnknownIdGetsTheNotFoundHint) {
    // Starts with 9 so that the pattern below matches it but not the data source served by the
    // fixture.
    const std::string unknown = "99999999-1111-4222-8333-444444444444";
    svc.on_regex("GET", "/v1/(data_sources|databases)/9.*",
                 Reply::json(404, R"({"code":"object_not_found","message":"nope"})"));
    auto r = cb({"sample", unknown});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_TRUE(contains(r.err, "hint: Could not find a data source or database with ID `" + unknown +
                                    "`. Check that the ID or URL points to a data source or database shared with "
                                    "your integration.\n"))
        << r.err;
    // No runner log exists, so the command stopped at the lookup and never started the converter.
    EXPECT_FALSE(fs::exists(log()));
}

}  // namespace
}  // namespace vlx::test
