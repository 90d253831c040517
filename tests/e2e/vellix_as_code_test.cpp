// `vlx vellix-as-code`: apply through task polling, the saved states, and
// new projects from a template host, against fake services and fake
// package managers on PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fake_service.h"
#include "support/installed.h"
#include "support/process.h"
#include "support/tar_writer.h"
#include "support/temp_home.h"

namespace vlx::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The ID at the end of this path has to match the one that serve_task puts in its submit reply,
// because the client builds the polling path from that reply. The two tests that run many applies
// at once hand out numbered IDs instead and answer the polls through a regex route.
constexpr const char* kSubmit = "/v1/infra_as_code";
constexpr const char* kTask = "/v1/async_tasks/task-1";
constexpr const char* kTemplatePath = "/vellix/vellix-as-code-template/archive/refs/heads/main.tar.gz";

// The service reports a pointer for "pg" alone. A pointer for "S" that shows up in a result or a
// saved state therefore came from the client, which sends it as an existing resource.
constexpr const char* kSucceeded = R"({"status":"succeeded","result":{"object":"infra_as_code_result",
    "resourceIdToResourcePointers":{"pg":{"type":"page","id":"p-1","spaceId":"ws1"}},
    "createdRecordCounts":{"page":1}}})";

// The space intent "S" stands for the current workspace, and "pg" is a page placed under it by
// resource ID. The same text serves in two ways: written to a file that is applied directly, and
// passed in FAKE_INTENTS for the fake package manager to write out as build output.
constexpr const char* kIntents = R"({"intents":[{"type":"space","resourceId":"S"},
    {"type":"page","resourceId":"pg","parent":{"type":"resourceId","resourceId":"S"}}],"other":1})";

// A stand-in for npm and pnpm: logs its directory and arguments, writes
// dist/intents.json on "run build" (or fails loudly when FAKE_BUILD=fail),
// and creates node_modules on "install".
constexpr const char* kFakeManager = R"(#!/bin/sh
echo "$(basename "$0") $PWD $*" >> "$FAKE_LOG"
for a in "$@"; do
  case "$a" in
    build)
      if [ "$FAKE_BUILD" = fail ]; then
        echo "stdout noise"
        i=1; while [ $i -le 100 ]; do echo "build error $i" >&2; i=$((i+1)); done
        exit 1
      fi
      mkdir -p dist; printf '%s' "$FAKE_INTENTS" > dist/intents.json; exit 0;;
    install) mkdir -p node_modules; [ "$FAKE_INSTALL" = fail ] && exit 1; exit 0;;
  esac
done
)";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The body is a std::string that carries raw archive bytes, so its length is kept even where the
// data contains zero bytes.
Reply gzip_reply(std::string body) {
    Reply reply = Reply::empty(200);
    reply.body = std::move(body);
    reply.header("Content-Type", "application/gzip");
    return reply;
}

// Googletest builds a new fixture object for each test, so the home directory, both services and
// the routes registered on them start afresh every time. The helpers tie these together: env()
// points the program at the two services, and vlx() runs it in work().
class VellixAsCode : public ::testing::Test {
protected:
    // work() has to exist before the first run because it is the current directory of the program,
    // and bin() because it stands first on PATH.
    void SetUp() override {
        fs::create_directories(bin());
        fs::create_directories(work());
    }

    fs::path bin() const { return home.root() / "bin"; }
    fs::path work() const { return home.root() / "work"; }
    fs::path log() const { return home.root() / "fake.log"; }
    // The directories are the environment, then the workspace ID, so "deploy1" gives
    // vellix-as-code/prod/ws1/deploy1.json. The ws1 part has to agree with VELLIX_WORKSPACE_ID in
    // env(), and prod is the environment the runs get when no --env is passed.
    fs::path state_file(const std::string& name = "default") const {
        return home.vellix_home() / "vellix-as-code/prod/ws1" / (name + ".json");
    }

    // One script can play either manager because it logs the name it was started under. The
    // owner's execute permission is what lets it be started from PATH. It looks through its
    // arguments for "build" or "install", so flags placed before the command don't disturb it.
    void add_fake(const std::string& name) {
        write_file(bin() / name, kFakeManager);
        fs::permissions(bin() / name, fs::perms::owner_all);
    }

    // bin() comes first on PATH so that a fake wins over an installed npm or pnpm, while the
    // system directories still supply the shell tools that the script calls and the real git. The
    // FAKE_ variables reach the script by inheritance through the program under test.
    std::map<std::string, std::string> env() const {
        auto e = home.env();
        e["PATH"] = bin().string() + ":/usr/bin:/bin";
        e["VELLIX_API_TOKEN"] = "tok-123";
        e["VELLIX_WORKSPACE_ID"] = "ws1";
        e["VELLIX_API_BASE_URL"] = svc.base_url();
        e["VELLIX_API_VERSION"] = "2025-09-03";
        e["VLX_TEST_CODE_HOST_URL"] = templates.base_url();
        e["FAKE_LOG"] = log().string();
        e["FAKE_INTENTS"] = kIntents;
        return e;
    }

    // Values in extra are laid over env() last, so a test can replace a default as well as add a
    // variable. Relative arguments such as "proj" resolve against work(). A test that needs
    // another current directory has to fill in RunOptions itself.
    RunResult vlx(std::vector<std::string> args, std::map<std::string, std::string> extra = {}) {
        RunOptions o;
        o.args = std::move(args);
        o.env = env();
        for (auto& [k, v] : extra) o.env[k] = v;
        o.cwd = work().string();
        return run(o);
    }

    // The task answers "running" `running` times (no wait), then `final`.
    void serve_task(int running, std::string final) {
        svc.on("POST", kSubmit, Reply::json(200, R"({"id":"task-1","object":"async_task"})"));
        // The counter is shared because the handler outlives this call, and atomic because
        // requests may be answered on another thread than the test's.
        auto count = std::make_shared<std::atomic<int>>(0);
        svc.on("GET", kTask, [count, running, final](const RecordedRequest&) {
            // The old value is compared and then increased. With running = 2, the requests that
            // see 0 and 1 are told "running" and the third gets the final answer, which makes
            // three polls in all. The zero poll delay keeps a long series of polls quick.
            if ((*count)++ < running) return Reply::json(200, R"({"status":"running","poll_after_seconds":0})");
            return Reply::json(200, final);
        });
    }

    // The archive is read back into the reply at once, so a later call can overwrite the same file
    // without changing what was registered before. Calling this again in a test is meant to
    // replace the template being served.
    void serve_template(const std::vector<TarEntry>& entries) {
        fs::path archive = home.root() / "template.tar.gz";
        write_tar_gz(archive, entries);
        templates.on("GET", kTemplatePath, gzip_reply(read_file(archive)));
    }

    // Everything sits under one top directory, which is dropped on extraction: src/index.ts lands
    // directly in the project. There is no lockfile, so the choice of package manager is left to
    // what is on PATH. LICENSE.md is included to show that it is not copied.
    static std::vector<TarEntry> good_template() {
        return {tar_dir("vellix-as-code-template-main/"),
                tar_file("vellix-as-code-template-main/package.json", R"({"name":"vac"})"),
                tar_file("vellix-as-code-template-main/AGENTS.md", "agents"),
                tar_file("vellix-as-code-template-main/LICENSE.md", "license"),
                tar_file("vellix-as-code-template-main/src/index.ts", "code")};
    }

    // Members are destroyed in reverse order, so both services go away before the home directory
    // does.
    TempHome home;
    FakeService svc;
    FakeService templates;
};

TEST_F(VellixAsCode, ApplyPollsTheTaskAndKeepsTheState) {
    serve_task(2, kSucceeded);
    // The upper-case extension checks that intents files are recognised whatever the case of
    // ".json", and that messages repeat the name as it was typed.
    write_file(work() / "intents.JSON", kIntents);

    auto r = vlx({"vellix-as-code", "apply", "intents.JSON", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    std::string path = state_file().string();
    // The whole of stdout is compared because scripts parse it: progress lines have to stay on
    // stderr. Object keys come out sorted by byte value, which puts "S" before "pg". The "S" entry
    // is not in the service's answer; it is merged in from what the client already knew.
    EXPECT_EQ(r.out,
              "{\n  \"createdRecordCounts\": {\n    \"page\": 1\n  },\n"
              "  \"resourceIdToResourcePointers\": {\n"
              "    \"S\": {\n      \"id\": \"ws1\",\n      \"spaceId\": \"ws1\",\n      \"type\": \"space\"\n    },\n"
              "    \"pg\": {\n      \"id\": \"p-1\",\n      \"spaceId\": \"ws1\",\n      \"type\": \"page\"\n    }\n"
              "  },\n  \"stateFile\": \"" +
                  path + "\"\n}\n");
    EXPECT_EQ(r.err, "Reading intents from intents.JSON...\n"
                     "Submitted task task-1. Waiting for completion...\n"
                     "\xE2\x9C\x94 Applied to workspace ws1. Created: 1 page. State 'default' written to " +
                         path + "\n");

    auto submits = svc.requests_to("POST", kSubmit);
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_EQ(submits[0].header("Vellix-Beta"), "vellix-as-code-2026-07-31");
    EXPECT_EQ(submits[0].header("Vellix-Version"), "2025-09-03");
    EXPECT_EQ(submits[0].header("Authorization"), "Bearer tok-123");
    auto body = nlohmann::json::parse(submits[0].body);
    // No state exists yet, but the space is already listed as existing: its pointer is made from
    // the space intent and the current workspace ID, so that the service doesn't create another
    // one.
    EXPECT_EQ(body["existingResources"], nlohmann::json::parse(R"({"S":{"id":"ws1","spaceId":"ws1","type":"space"}})"));
    EXPECT_EQ(body["intents"], nlohmann::json::parse(kIntents)["intents"]);
    auto polls = svc.requests_to("GET", kTask);
    // Two "running" answers and then the final one, as set up by serve_task(2, ...).
    ASSERT_EQ(polls.size(), 3u);
    EXPECT_EQ(polls[0].header("Vellix-Beta"), "vellix-as-code-2026-07-31");

    std::string saved = read_file(state_file());
    // The missing final newline matters further down, where `state show --json` has to print
    // exactly these bytes plus one newline.
    EXPECT_FALSE(saved.ends_with("\n"));
    auto state = nlohmann::json::parse(saved);
    EXPECT_EQ(state["meta"]["workspaceId"], "ws1");
    // The script was named by a relative path, but the state records it as an absolute path with
    // links resolved, so it still means the same file from any directory.
    EXPECT_EQ(state["meta"]["lastScript"], fs::canonical(work() / "intents.JSON").string());
    EXPECT_EQ(state["meta"]["createdRecordCounts"], nlohmann::json::parse(R"({"page":1})"));
    // The lower bound tells milliseconds from seconds: a present-day Unix time in seconds is about
    // a thousand times smaller and would fail here.
    EXPECT_GT(state["meta"]["lastAppliedAtMs"].get<std::uint64_t>(), 1700000000000u);

    // A rerun sends what the first run created; a run that reports less keeps the rest.
    svc.clear_requests();
    // Registering the routes again has to take the place of the earlier handlers. If the old one
    // still answered, this run would report a created page again. The empty result is deliberate:
    // it shows whether pointers are merged into the state or replace it.
    serve_task(0, R"({"status":"succeeded","result":{"object":"infra_as_code_result",
        "resourceIdToResourcePointers":{},"createdRecordCounts":{}}})");
    auto again = vlx({"vellix-as-code", "apply", "intents.JSON"});
    ASSERT_EQ(again.exit_code, 0) << again.describe();
    EXPECT_EQ(again.out, "");
    EXPECT_TRUE(contains(again.err, "Created: no new records."));
    auto resent = nlohmann::json::parse(svc.requests_to("POST", kSubmit).at(0).body);
    // The two are "S" and "pg", both read from the state that the first run saved.
    EXPECT_EQ(resent["existingResources"].size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(read_file(state_file()))["resourceIdToResourcePointers"].size(), 2u);

    // The state commands read it back.
    auto show = vlx({"vellix-as-code", "state", "show", "default", "--json"});
    EXPECT_EQ(show.exit_code, 0) << show.describe();
    EXPECT_EQ(show.out, read_file(state_file()) + "\n");
    auto plain = vlx({"vellix-as-code", "state", "show", "default"});
    // With stdout not a terminal, the fields are separated by tabs instead of being laid out in
    // columns, which keeps the output easy to split in scripts.
    EXPECT_TRUE(contains(plain.out,
                         "Name\tdefault\nWorkspace\tws1\nEnvironment\tprod\nState file\t" + path + "\nLast applied\t"))
        << plain.describe();
    EXPECT_TRUE(contains(plain.out, "\nResources\t2 resource pointers\n")) << plain.describe();
    auto list = vlx({"vellix-as-code", "ls"});
    EXPECT_TRUE(list.out.starts_with("default\tws1\t")) << list.describe();
    EXPECT_TRUE(list.out.ends_with("\t2\n")) << list.describe();
    auto list_json = vlx({"vellix-as-code", "state", "list", "--json", "--all-workspaces"});
    auto listed = nlohmann::json::parse(list_json.out);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["resourceCount"], 2);
    // The home directory has no workspaces.json, so there is no name to show and the field is null
    // rather than left out.
    EXPECT_EQ(listed[0]["workspaceName"], nullptr);

    // vlx() gives the program no terminal, so the question cannot be asked. The refusal has to
    // leave the state in place, which the next command proves by removing it.
    auto refused = vlx({"vellix-as-code", "state", "rm", "default"});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_TRUE(contains(refused.err, "Cannot confirm in a non-interactive environment.")) << refused.describe();
    auto removed = vlx({"vellix-as-code", "state", "rm", "default", "--yes"});
    EXPECT_EQ(removed.exit_code, 0) << removed.describe();
    EXPECT_EQ(removed.err, "\xE2\x9C\x94 Removed state 'default' (" + path + ")\n");
    EXPECT_FALSE(fs::exists(state_file()));
    auto gone = vlx({"vellix-as-code", "state", "show", "default"});
    EXPECT_EQ(gone.exit_code, 1);
    EXPECT_TRUE(contains(gone.err, "No state named 'default' for workspace ws1.")) << gone.describe();
    auto empty = vlx({"vellix-as-code", "list", "--json"});
    EXPECT_EQ(empty.out, "[]\n");
}

// Applies of one state at once: one holds the state for its whole run, and each other one is
// refused at once, before any request, so the state keeps every record that an apply reported.
TEST_F(VellixAsCode, ConcurrentAppliesOfOneStateLoseNoRecord) {
    write_file(work() / "intents.json", kIntents);
    auto submits = std::make_shared<std::atomic<int>>(0);
    svc.on("POST", kSubmit, [submits](const RecordedRequest&) {
        // Each raw string ends at the first closing parenthesis followed by a quote, so the one
        // after "task-" closes the literal and is not part of the text. The first submit yields
        // {"id":"task-1","object":"async_task"}.
        return Reply::json(200, R"({"id":"task-)" + std::to_string(++*submits) + R"(","object":"async_task"})");
    });
    // Each apply creates a page of its own; the task ends after a while, so that the runs overlap.
    svc.on_regex("GET", "/v1/async_tasks/task-([0-9]+)", [](const RecordedRequest& r) {
        // The number captured from the path goes into both the resource ID and the page ID. Every
        // accepted apply thus leaves a distinct key, and a state overwritten by another apply
        // would show up as a missing "pg" entry.
        const std::string n = r.captures.at(0);
        return Reply::json(200, R"({"status":"succeeded","result":{"object":"infra_as_code_result",
            "resourceIdToResourcePointers":{"pg)" +
                                    n + R"(":{"type":"page","id":"p-)" + n +
                                    R"(","spaceId":"ws1"}},"createdRecordCounts":{"page":1}}})")
            .after(2000ms);
    });
    std::vector<RunOptions> runs;
    for (int i = 0; i < 10; ++i) {
        RunOptions o;
        o.args = {"vellix-as-code", "apply", "intents.json", "--json"};
        o.env = env();
        o.cwd = work().string();
        runs.push_back(std::move(o));
    }
    // The text stops in the middle of the lock file's name. The part between this prefix and
    // ".lock" is left open, so the check doesn't depend on how a state is turned into a lock name.
    const std::string refused_start =
        "error: State 'default' is being applied by another `vlx vellix-as-code apply` (it holds " +
        (home.vellix_home() / ".vellix-as-code-").string();
    const std::string refused_end = ".lock)\n  hint: Run this apply again once the other one has finished.\n";
    std::set<std::string> reported;
    int applied = 0, refusals = 0;
    for (const RunResult& r : run_all(runs)) {
        if (r.exit_code == 0) {
            ++applied;
            for (const auto& [id, pointer] : nlohmann::json::parse(r.out)["resourceIdToResourcePointers"].items())
                reported.insert(id);
        } else {
            ++refusals;
            EXPECT_EQ(r.exit_code, 1) << r.describe();
            EXPECT_TRUE(r.err.starts_with(refused_start) && r.err.ends_with(refused_end)) << r.describe();
        }
    }
    // Only lower bounds can hold here. An apply that starts after another has released the lock
    // may rightly succeed, so the split between the two outcomes depends on timing.
    EXPECT_GE(applied, 1);
    EXPECT_GE(refusals, 1);
    EXPECT_EQ(submits->load(), applied);  // a refused apply sends nothing
    std::set<std::string> kept;
    for (const auto& [id, pointer] :
         nlohmann::json::parse(read_file(state_file()))["resourceIdToResourcePointers"].items())
        kept.insert(id);
    EXPECT_EQ(kept, reported);
    // The lock went with its apply.
    for (const auto& entry : fs::directory_iterator(home.vellix_home()))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".lock")) << entry.path();
}

// A state is locked by the file it is, however its path is spelled: through a linked directory, a
// link to the file (made before the file is), a relative path beside an absolute one, or one path
// twice. Ten applies at once, five by each spelling: one applies, and the task it waits for ends
// only once the nine others have ended, each refused at once, before any request, naming the state
// as it spelled it and the one lock file they all met. The file keeps the one record applied.
TEST_F(VellixAsCode, EverySpellingOfOneStateMeetsOneLock) {
    // Each case gets its own directory, named after the case, and plant() runs once in it before
    // the applies start. The spellings are used exactly as given for --state, while file is the
    // path through which the test itself reads the result.
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir)> plant;
        std::string first, second;  // the two spellings, from the run's directory
        std::string file;           // the state file itself
    };
    // This has to be the same directory that the loop makes for the case called "relative path",
    // because one of that case's spellings is absolute and is worked out here, before the loop.
    // Renaming the case means changing this too.
    const fs::path relative_dir = work() / "relative path";
    const std::vector<Case> cases = {
        {"linked directory",
         [](const fs::path& dir) {
             // The link target is relative to the directory that holds the link, so ln leads to st
             // wherever the case directory lies. The state file doesn't exist yet, so the two
             // spellings have to be matched before there is a file to compare.
             fs::create_directory(dir / "st");
             fs::create_directory_symlink("st", dir / "ln");
         },
         "ln/s.json", "st/s.json", "st/s.json"},
        {"linked file", [](const fs::path& dir) { fs::create_symlink("real.json", dir / "alias.json"); }, "alias.json",
         "real.json", "real.json"},
        {"relative path", [](const fs::path&) {}, "../relative path/s.json", (relative_dir / "s.json").string(),
         "s.json"},
        {"plain path", [](const fs::path&) {}, "s.json", "s.json", "s.json"},
    };
    const std::string refused_end = ".lock)\n  hint: Run this apply again once the other one has finished.\n";
    constexpr int kRuns = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = work() / c.name;
        fs::create_directories(dir);
        write_file(dir / "intents.json", kIntents);
        c.plant(dir);
        svc.clear_requests();
        // Fresh counters for each case make the task numbers start again at 1, which the expected
        // "pg1" below relies on.
        auto submits = std::make_shared<std::atomic<int>>(0);
        auto ended = std::make_shared<std::atomic<int>>(0);
        svc.on("POST", kSubmit, [submits](const RecordedRequest&) {
            return Reply::json(200, R"({"id":"task-)" + std::to_string(++*submits) + R"(","object":"async_task"})");
        });
        // The wait makes the outcome exact: the lock holder cannot finish until nine runs have
        // ended, so each of those meets a held lock. Refused runs send no request and so never
        // wait here. If two applies got through, at most eight others could end, and both would
        // give up after 2000 waits of 10 ms, about 20 seconds.
        svc.on_regex("GET", "/v1/async_tasks/task-([0-9]+)", [ended](const RecordedRequest& r) {
            // Bounded, so that two applies that both took the state end the test as a failure.
            for (int i = 0; i < 2000 && ended->load() < kRuns - 1; ++i) std::this_thread::sleep_for(10ms);
            const std::string n = r.captures.at(0);
            return Reply::json(200, R"({"status":"succeeded","result":{"object":"infra_as_code_result",
                "resourceIdToResourcePointers":{"pg)" +
                                        n + R"(":{"type":"page","id":"p-)" + n +
                                        R"(","spaceId":"ws1"}},"createdRecordCounts":{"page":1}}})");
        });
        // The vector has its full size before any thread starts, and each thread writes only its
        // own element, so no lock is needed and no element moves.
        std::vector<RunResult> results(kRuns);
        std::vector<std::thread> runs;
        for (int i = 0; i < kRuns; ++i) {
            // The index is captured by value because the loop goes on changing it. Everything else
            // is captured by reference, which holds because all threads are joined before these
            // variables go out of scope.
            runs.emplace_back([&, i] {
                RunOptions o;
                o.args = {"vellix-as-code", "apply",   "intents.json",
                          "--json",         "--state", i % 2 == 0 ? c.first : c.second};
                o.env = env();
                o.cwd = dir.string();
                results[i] = run(o);
                // Counted only after run() has returned, so the handler above sees finished
                // processes and not ones that are still trying for the lock.
                ++*ended;
            });
        }
        for (std::thread& t : runs) t.join();

        std::set<std::string> reported, lock_files;
        int applied = 0;
        for (int i = 0; i < kRuns; ++i) {
            const RunResult& r = results[i];
            // The even and odd split has to match the one used when the runs were started, or the
            // message would be checked against the wrong spelling.
            const std::string& spelling = i % 2 == 0 ? c.first : c.second;
            if (r.exit_code == 0) {
                ++applied;
                const nlohmann::json answer = nlohmann::json::parse(r.out);
                for (const auto& [id, pointer] : answer["resourceIdToResourcePointers"].items()) reported.insert(id);
                continue;
            }
            const std::string refused_start =
                "error: State '" + spelling + "' is being applied by another `vlx vellix-as-code apply` (it holds ";
            EXPECT_EQ(r.exit_code, 1) << r.describe();
            // This is an ASSERT because the next line cuts the message at the length of
            // refused_start, which makes sense only if the message really begins that way.
            ASSERT_TRUE(r.err.starts_with(refused_start) && r.err.ends_with(refused_end)) << r.describe();
            // What is kept runs from the middle of the lock path to the end of the hint. The
            // ending is the same for all, so the set grows only when the lock names differ; one
            // element means that both spellings led to one lock.
            lock_files.insert(r.err.substr(refused_start.size(), r.err.size() - refused_start.size()));
        }
        EXPECT_EQ(applied, 1);
        EXPECT_EQ(submits->load(), 1);  // a refused apply sends nothing
        EXPECT_EQ(lock_files.size(), 1u);
        EXPECT_EQ(reported, (std::set<std::string>{"S", "pg1"}));
        const nlohmann::json state = nlohmann::json::parse(read_file(dir / c.file));
        std::set<std::string> kept;
        for (const auto& [id, pointer] : state["resourceIdToResourcePointers"].items()) kept.insert(id);
        EXPECT_EQ(kept, reported);
        // Saving a file by renaming a new one over alias.json would replace the link with a plain
        // file and leave real.json behind. The first half of the condition makes the check pass
        // for the cases that have no such link.
        EXPECT_TRUE(std::string(c.name) != "linked file" || fs::is_symlink(dir / "alias.json"));  // written through
    }
    // The locks went with their applies.
    for (const auto& entry : fs::directory_iterator(home.vellix_home()))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".lock")) << entry.path();
}

TEST_F(VellixAsCode, ApplyFailuresLeaveTheStateAlone) {
    write_file(work() / "intents.json", kIntents);
    serve_task(0, R"({"status":"failed","error":{"code":"validation_error","message":"bad \u001b[2Jintent"}})");
    auto failed = vlx({"vellix-as-code", "apply", "intents.json", "--name", "deploy1"});
    EXPECT_EQ(failed.exit_code, 5) << failed.describe();
    EXPECT_TRUE(
        contains(failed.err, "error: Vellix-as-Code task task-1 failed: validation_error: bad \xEF\xBF\xBD[2Jintent"))
        << failed.describe();
    EXPECT_FALSE(fs::exists(state_file("deploy1")));

    // Never finishing: 600 status requests, then the hint.
    svc.clear_requests();
    // The count only has to be larger than the number of polls the client makes, so the "{}" is
    // never sent.
    serve_task(1000000, "{}");
    auto slow = vlx({"vellix-as-code", "apply", "intents.json", "--state", "own/state.json"});
    EXPECT_EQ(slow.exit_code, 5) << slow.describe();
    EXPECT_TRUE(contains(slow.err, "error: Vellix-as-Code task task-1 did not finish after 600 polls"))
        << slow.describe();
    EXPECT_TRUE(
        contains(slow.err, "Re-run the command later, or check the task with `vlx api v1/async_tasks/task-1`."));
    EXPECT_EQ(svc.requests_to("GET", kTask).size(), 600u);
    // Even the parent directory of the --state path must not be left behind by an apply that did
    // not finish.
    EXPECT_FALSE(fs::exists(work() / "own"));

    // A service answer without a task ID.
    svc.on("POST", kSubmit, Reply::json(200, R"({"id":5})"));
    auto malformed = vlx({"vellix-as-code", "apply", "intents.json"});
    EXPECT_EQ(malformed.exit_code, 5);
    EXPECT_TRUE(contains(malformed.err, "Malformed response from the Vellix-as-Code submit: missing task id"));

    // A state of another workspace is refused before anything is sent.
    write_file(state_file("other"), R"({"meta":{"workspaceId":"ws9","lastAppliedAtMs":1}})");
    svc.clear_requests();
    auto mismatch = vlx({"vellix-as-code", "apply", "intents.json", "--name", "other"});
    EXPECT_EQ(mismatch.exit_code, 1);
    EXPECT_TRUE(
        contains(mismatch.err, "The state file was written for workspace 'ws9', but the current workspace is 'ws1'."));
    EXPECT_EQ(svc.request_count(), 0u);
}

TEST_F(VellixAsCode, ApplyClassifiesItsScript) {
    write_file(work() / "notes.txt", "x");
    struct Case {
        std::string script;
        std::string message;
    };
    // The cases also fix the order of the checks. A missing path that ends in .json is taken as an
    // intents file and fails on reading, after the progress line, while any other missing path is
    // reported as not existing. A directory needs a package.json.
    for (const Case& c :
         {Case{"notes.txt", "error: Only project directories and .json intents files can be applied."},
          Case{"missing.txt", "error: missing.txt does not exist."},
          Case{"missing.json", "Reading intents from missing.json...\nerror: Failed to read intents file missing.json"},
          Case{".", "error: . is not a Vellix-as-Code project (no package.json)."}}) {
        auto r = vlx({"vellix-as-code", "apply", c.script});
        EXPECT_EQ(r.exit_code, 1) << r.describe();
        EXPECT_TRUE(r.err.starts_with(c.message)) << r.describe();
    }
    write_file(work() / "empty.json", R"({"intents":[]})");
    auto empty = vlx({"vellix-as-code", "apply", "empty.json"});
    EXPECT_TRUE(contains(empty.err, "error: The script produced no intents.")) << empty.describe();
    // x.json doesn't exist either, so exit code 2 shows that the clash between --state and --name
    // is found before the script is looked at.
    auto usage = vlx({"vellix-as-code", "apply", "x.json", "--state", "s.json", "--name", "n"});
    EXPECT_EQ(usage.exit_code, 2) << usage.describe();
    EXPECT_EQ(svc.request_count(), 0u);
}

TEST_F(VellixAsCode, ApplyBuildsAProjectWithItsPackageManager) {
    add_fake("npm");
    add_fake("pnpm");
    fs::path project = work() / "proj";
    // Both managers are on PATH, so only the packageManager field can explain that npm is used in
    // the messages and the log below.
    write_file(project / "package.json", R"({"name":"p","packageManager":"npm@10.0.0"})");

    auto not_installed = vlx({"vellix-as-code", "apply", "proj"});
    EXPECT_EQ(not_installed.exit_code, 1);
    EXPECT_TRUE(contains(not_installed.err, "error: Project dependencies are not installed.\n"
                                            "  hint: Run `npm install` in proj first."))
        << not_installed.describe();

    fs::create_directories(project / "node_modules");
    auto failed = vlx({"vellix-as-code", "apply", "proj"}, {{"FAKE_BUILD", "fail"}});
    EXPECT_EQ(failed.exit_code, 1);
    std::string expected = "error: npm run build failed:\n";
    // The fake writes 100 lines to stderr, of which the last 30 are kept: 71 to 100. Because the
    // whole of stderr is compared, the line that the build printed to stdout must not appear
    // either.
    for (int i = 71; i <= 100; ++i) expected += "build error " + std::to_string(i) + "\n";
    EXPECT_EQ(failed.err, expected) << failed.describe();

    serve_task(0, kSucceeded);
    auto built = vlx({"vellix-as-code", "apply", "proj"});
    EXPECT_EQ(built.exit_code, 0) << built.describe();
    EXPECT_TRUE(contains(read_file(log()), "npm " + fs::canonical(project).string() + " run build\n"));
    EXPECT_EQ(nlohmann::json::parse(read_file(state_file()))["meta"]["lastScript"], fs::canonical(project).string());

    // Without a packageManager field or lockfile, pnpm on PATH is chosen.
    write_file(project / "package.json", R"({"name":"p"})");
    auto with_pnpm = vlx({"vellix-as-code", "apply", "proj"});
    EXPECT_EQ(with_pnpm.exit_code, 0) << with_pnpm.describe();
    EXPECT_TRUE(contains(read_file(log()), "pnpm " + fs::canonical(project).string() +
                                               " --config.verify-deps-before-run=false run build\n"));
}

TEST_F(VellixAsCode, NewCreatesAProjectFromTheTemplate) {
    // Only npm is faked. With --git the real git is started through the system directories on
    // PATH.
    VLX_SKIP_UNLESS_INSTALLED("git");
    add_fake("npm");
    serve_template(good_template());

    auto r = vlx({"vellix-as-code", "new", "my-project", "--install", "--git"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    fs::path project = work() / "my-project";
    EXPECT_EQ(list_files(project).size() > 0, true);
    EXPECT_TRUE(fs::exists(project / "package.json"));
    EXPECT_TRUE(fs::exists(project / "src/index.ts"));
    EXPECT_FALSE(fs::exists(project / "LICENSE.md"));
    EXPECT_TRUE(fs::is_directory(project / ".git"));
    EXPECT_TRUE(fs::is_directory(project / "node_modules"));
    // The whole log is compared, so the package manager ran exactly once, and with "install"
    // alone.
    EXPECT_EQ(read_file(log()), "npm " + fs::canonical(project).string() + " install\n");
    EXPECT_TRUE(contains(r.err, "\xE2\x9C\x94 Vellix-as-Code project created\n\nNext steps:\n\n"
                                "  1. cd my-project\n  2. vlx login\n  3. vlx vellix-as-code apply .\n\n"))
        << r.describe();
    EXPECT_EQ(templates.requests_to("GET", kTemplatePath).size(), 1u);

    // The same template again: the existing files conflict.
    auto conflict = vlx({"vellix-as-code", "create", "my-project"});
    EXPECT_EQ(conflict.exit_code, 1);
    EXPECT_TRUE(contains(conflict.err, "error: Directory has conflicting files: AGENTS.md, package.json, src\n"
                                       "  hint: Use --force to overwrite."))
        << conflict.describe();
    // Other content is needed here: if the file still held the template's text, the check after
    // --force could not tell whether it had been overwritten.
    write_file(project / "package.json", "mine");
    auto forced = vlx({"vellix-as-code", "new", "my-project", "--force", "--no-install"});
    EXPECT_EQ(forced.exit_code, 0) << forced.describe();
    EXPECT_EQ(read_file(project / "package.json"), R"({"name":"vac"})");
    // Inside the repository made above: no second git init, and the install is listed.
    EXPECT_TRUE(contains(forced.err, "  Git repository already exists\n")) << forced.describe();
    EXPECT_TRUE(contains(forced.err, "  1. cd my-project\n  2. npm install\n")) << forced.describe();

    // In the current directory: no cd step.
    fs::create_directories(work() / "here");
    RunOptions o;
    o.args = {"vellix-as-code", "new"};
    o.env = env();
    o.cwd = (work() / "here").string();
    auto here = run(o);
    EXPECT_EQ(here.exit_code, 0) << here.describe();
    EXPECT_TRUE(contains(here.err, "Next steps:\n\n  1. npm install\n  2. vlx login\n")) << here.describe();
    // Without --git, and without a terminal at which to ask, no repository is made.
    EXPECT_FALSE(fs::exists(work() / "here/.git"));
}

TEST_F(VellixAsCode, NewReportsDownloadAndTemplateFaults) {
    templates.on("GET", kTemplatePath, Reply::text(404, "not found"));
    auto missing = vlx({"vellix-as-code", "new", "p1"});
    EXPECT_EQ(missing.exit_code, 5);
    EXPECT_TRUE(contains(missing.err, "error: Failed to download template (HTTP 404)\n"
                                      "  hint: Check your network connectivity and try again."))
        << missing.describe();
    EXPECT_FALSE(fs::exists(work() / "p1"));

    // VELLIX_VAC_TEMPLATE_URL names the archive directly.
    write_tar_gz(home.root() / "t.tar.gz", {tar_file("t/package.json", "{}")});
    // This archive is served from another path, while the default template path still answers 404,
    // so reaching the "missing AGENTS.md" error proves that the variable was used.
    templates.on("GET", "/elsewhere.tar.gz", gzip_reply(read_file(home.root() / "t.tar.gz")));
    auto incomplete =
        vlx({"vellix-as-code", "new", "p2"}, {{"VELLIX_VAC_TEMPLATE_URL", templates.url("/elsewhere.tar.gz")}});
    EXPECT_EQ(incomplete.exit_code, 1);
    EXPECT_TRUE(contains(incomplete.err, "error: Template is missing AGENTS.md")) << incomplete.describe();
    EXPECT_FALSE(fs::exists(work() / "p2"));  // refused before anything is written

    // A yarn template fails after extraction, with or without an install.
    auto yarn = good_template();
    // The lockfile is empty: its name alone decides.
    yarn.push_back(tar_file("vellix-as-code-template-main/yarn.lock", ""));
    serve_template(yarn);
    auto unsupported = vlx({"vellix-as-code", "new", "p3", "--no-install"});
    EXPECT_EQ(unsupported.exit_code, 1);
    EXPECT_TRUE(contains(unsupported.err, "error: Unsupported package-manager lockfile 'yarn.lock'."))
        << unsupported.describe();
}

TEST_F(VellixAsCode, NewRefusesCraftedArchives) {
    VLX_SKIP_UNLESS_INSTALLED("python3");
    // The outside directory holds one known file, so listing it after each run shows whether
    // anything was written beyond the project.
    write_file(home.root() / "outside/keep.txt", "keep");
    fs::create_symlink(home.root() / "outside", work() / "linked");

    struct Case {
        std::string label;
        std::vector<TarEntry> entries;
        std::string error;  // empty: the run succeeds, the bad links dropped
    };
    std::vector<Case> cases = {
        {"traversal",
         {tar_file("r/package.json", "{}"), tar_file("r/../../../outside/evil", "x")},
         "error: Unsafe path in template archive: ../../../outside/evil"},
        {"symlink escape and loops",
         {tar_file("r/package.json", "{}"), tar_file("r/AGENTS.md", "a"),
          tar_symlink("r/esc", "../../outside/keep.txt"), tar_symlink("r/etc", "/etc/passwd"),
          tar_symlink("r/loop", "."), tar_symlink("r/a/b", "../a"), tar_hardlink("r/hard", "r/../../outside/keep.txt")},
         ""},
    };
    for (const Case& c : cases) {
        serve_template(c.entries);
        // Each case needs a target that doesn't exist yet. The project of the last case is left in
        // place, and the listing after the loop reads it, so the archive that succeeds has to stay
        // last.
        fs::remove_all(work() / "proj");
        auto r = vlx({"vellix-as-code", "new", "proj", "--no-install", "--no-git"});
        if (c.error.empty()) {
            EXPECT_EQ(r.exit_code, 0) << c.label << r.describe();
        } else {
            EXPECT_EQ(r.exit_code, 1) << c.label << r.describe();
            EXPECT_TRUE(contains(r.err, c.error)) << c.label << r.describe();
        }
        EXPECT_EQ(list_files(home.root() / "outside"), std::vector<std::string>{"keep.txt"}) << c.label;
    }
    EXPECT_EQ(list_files(work() / "proj"), (std::vector<std::string>{"AGENTS.md", "package.json"}));

    // The existing link in the target directory is never written through.
    serve_template({tar_file("r/package.json", "{}"), tar_file("r/AGENTS.md", "a"), tar_file("r/linked/evil", "x")});
    // The run takes place in work() itself, where "linked" already points to the outside
    // directory. The archive entry linked/evil is harmless as a path; it would leave the project
    // only by following that link. --force allows overwriting, but that must not extend to writing
    // through links.
    RunOptions o;
    o.args = {"vellix-as-code", "new", "--force", "--no-install", "--no-git"};
    o.env = env();
    o.cwd = work().string();
    auto through = run(o);
    EXPECT_EQ(through.exit_code, 1) << through.describe();
    EXPECT_TRUE(
        contains(through.err, "error: Unsafe path in template archive: linked/evil (a symbolic link is in the way: " +
                                  (work() / "linked").string() + ")"))
        << through.describe();
    EXPECT_FALSE(fs::exists(work() / "package.json"));  // nothing of the template was placed
    EXPECT_EQ(list_files(home.root() / "outside"), std::vector<std::string>{"keep.txt"});

    // A bomb: one entry whose header declares far more than the size limit.
    RunOptions py;
    // The tar header is made by hand so that it claims 1 << 40 bytes, 2048 times the 512 MiB
    // limit, while only 64 KiB of zeros follow. The GNU format is needed because a size this large
    // does not fit the header's usual octal field.
    py.program = "/usr/bin/python3";
    py.args = {"-c", R"(
import gzip, sys, tarfile
info = tarfile.TarInfo("r/huge.bin"); info.size = 1 << 40
with gzip.open(sys.argv[1], "wb") as out:
    out.write(info.tobuf(format=tarfile.GNU_FORMAT)); out.write(b"\0" * 65536)
)",
               (home.root() / "bomb.tar.gz").string()};
    py.env = home.env();
    ASSERT_EQ(run(py).exit_code, 0);
    templates.on("GET", kTemplatePath, gzip_reply(read_file(home.root() / "bomb.tar.gz")));
    fs::remove_all(work() / "bomb");
    auto bomb = vlx({"vellix-as-code", "new", "bomb", "--no-install", "--no-git"});
    EXPECT_EQ(bomb.exit_code, 1) << bomb.describe();
    EXPECT_TRUE(contains(bomb.err, "error: Template contents exceed the 512 MiB extraction limit.")) << bomb.describe();
    EXPECT_FALSE(fs::exists(work() / "bomb"));
}

}  // namespace
}  // namespace vlx::test

namespace vlx::test {
namespace {

// Deriving the fixture reuses its helpers and services; the tests defined on the base are not run
// again for it.
class VellixAsCodeTerminal : public VellixAsCode {
protected:
    // Questions go to the terminal on stderr, so they can be answered while stdout is still
    // captured separately. pty_stdout is for commands whose output changes when stdout is a
    // terminal, such as the state list.
    RunResult at_terminal(std::vector<std::string> args, std::vector<TerminalStep> script, bool pty_stdout = false) {
        RunOptions o;
        o.args = std::move(args);
        o.env = env();
        o.cwd = work().string();
        o.pty_stdin = o.pty_stderr = true;
        o.pty_stdout = pty_stdout;
        o.script = std::move(script);
        return run(o);
    }
};

TEST_F(VellixAsCodeTerminal, NewAsksWhatTheFlagsDoNotSay) {
    VLX_SKIP_UNLESS_INSTALLED("git");  // the git question is asked only where git runs
    add_fake("npm");
    serve_template(good_template());
    write_file(work() / "package.json", "mine");

    // The current directory conflicts; choosing Cancel writes nothing.
    auto cancelled =
        at_terminal({"vellix-as-code", "new"}, {type_when("Directory (", "\r"), type_when("Cancel", "\x1b[B"),
                                                type_when("Cancel", "\r", std::chrono::milliseconds(100))});
    // Enter accepts the current directory, the down arrow moves to Cancel, and a second Enter
    // confirms. The last two steps wait for the same word, so the 100 ms pause is what separates
    // the keys. Cancelling counts as a normal end, hence exit code 0.
    EXPECT_EQ(cancelled.exit_code, 0) << cancelled.describe();
    EXPECT_TRUE(contains(cancelled.terminal, "Directory has existing files (1 conflicts)")) << cancelled.describe();
    EXPECT_TRUE(contains(cancelled.terminal, "Overwrite conflicting files (package.json)")) << cancelled.describe();
    EXPECT_TRUE(contains(cancelled.terminal, "Cancelled.")) << cancelled.describe();
    EXPECT_EQ(list_files(work()), std::vector<std::string>{"package.json"});

    // A new directory: no git, but the dependencies.
    auto created = at_terminal({"vellix-as-code", "new"},
                               {type_when("Directory (", "proj\r"), type_when("Initialize a git repository?", "n"),
                                type_when("Install dependencies?", "y")});
    EXPECT_EQ(created.exit_code, 0) << created.describe();
    EXPECT_FALSE(fs::exists(work() / "proj/.git"));
    EXPECT_TRUE(fs::is_directory(work() / "proj/node_modules"));
    EXPECT_TRUE(contains(created.terminal, "cd proj")) << created.describe();
    // The dependencies were installed on request, so the next steps must not ask for it again.
    EXPECT_FALSE(contains(created.terminal, "npm install")) << created.describe();
}

TEST_F(VellixAsCodeTerminal, StateCommandsAtATerminal) {
    auto none = at_terminal({"vellix-as-code", "list"}, {}, true);
    EXPECT_EQ(none.exit_code, 0) << none.describe();
    EXPECT_TRUE(contains(none.terminal, "No vellix-as-code state found for this workspace. Use --all-workspaces to "
                                        "list every workspace."))
        << none.describe();

    // The state has no meta object, so its last-applied column shows "-". The resource count is
    // the number of entries, whatever their values are.
    write_file(state_file("default"), R"({"resourceIdToResourcePointers":{"a":1,"b":2}})");
    write_file(home.vellix_home() / "vellix-as-code/prod/ws2-abcdefghij/zeta.json", "{}");
    write_file(home.vellix_home() / "workspaces.json",
               R"({"version":"1","environments":{"prod":{"ws2-abcdefghij":{"id":"ws2-abcdefghij","name":"Acme"}}}})");
    // The names come from workspaces.json. A named workspace is shown with its ID cut to eight
    // characters and an ellipsis, and one without a name by its ID alone. The expected lines end
    // in \r\n because the terminal turns each newline into that pair.
    auto table = at_terminal({"vellix-as-code", "list", "--all-workspaces"}, {}, true);
    EXPECT_EQ(table.exit_code, 0) << table.describe();
    // Acme sorts before the bare ID ws1.
    EXPECT_TRUE(contains(table.out, "NAME     WORKSPACE         LAST APPLIED  RESOURCES\r\n"
                                    "zeta     Acme (ws2-abcd\xE2\x80\xA6)  -             0\r\n"
                                    "default  ws1               -             2\r\n"))
        << table.describe();

    // The default answer keeps the state.
    auto kept = at_terminal({"vellix-as-code", "state", "rm", "default"}, {type_when("Remove state 'default'?", "\r")});
    // Declining is not an error: the command ends with 0, unlike the run without a terminal, where
    // the question could not be asked at all.
    EXPECT_EQ(kept.exit_code, 0) << kept.describe();
    EXPECT_TRUE(fs::exists(state_file("default")));
    auto removed =
        at_terminal({"vellix-as-code", "state", "rm", "default"}, {type_when("Remove state 'default'?", "y")});
    EXPECT_EQ(removed.exit_code, 0) << removed.describe();
    EXPECT_FALSE(fs::exists(state_file("default")));
}

}  // namespace
}  // namespace vlx::test
