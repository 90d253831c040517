// Files the program writes are whole whatever instant the process dies at: commands that
// write a file are killed (SIGKILL) at random instants of their run, and every file below the
// home is then its old self or its new self, never a part of one. Temporary files go away when
// a signal ends the process, a write that fails leaves nothing behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/signin_fixture.h"
#include "support/installed.h"

namespace vlx::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The delays of the kills come from this seed: a failure names it, the try and the delay.
constexpr std::uint32_t kSeed = 0x5eed47u;
constexpr int kTries = 20;

constexpr const char* kWorkspace = "11111111-2222-4333-8444-555555555555";
constexpr const char* kWorker = "0b7e9a3c-1f2d-4c5b-8a9e-112233445566";
constexpr const char* kApp = "6f1c2d3e-4b5a-4c6d-8e7f-90a1b2c3d4e5";

// One entry below a directory: a directory, or a file with its content and mode.
struct Entry {
    bool directory = false;
    std::string content;
    unsigned mode = 0;
};
using Tree = std::map<std::string, Entry>;  // by path relative to the root, '/' separated

Tree snapshot(const fs::path& root) {
    Tree tree;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        if (::lstat(item.path().c_str(), &st) != 0) continue;  // gone since it was listed
        Entry entry;
        entry.directory = S_ISDIR(st.st_mode);
        entry.mode = st.st_mode & 07777;
        if (S_ISREG(st.st_mode)) entry.content = read_file(item.path());
        else if (!entry.directory) entry.content = "<not a regular file>";
        tree[fs::relative(item.path(), root).generic_string()] = std::move(entry);
    }
    return tree;
}

// Makes the content of `root` exactly `tree` again.
void restore(const fs::path& root, const Tree& tree) {
    for (const auto& item : fs::directory_iterator(root)) fs::remove_all(item.path());
    for (const auto& [relative, entry] : tree) {  // a directory sorts before its content
        fs::path path = root / relative;
        if (entry.directory) {
            fs::create_directories(path);
        } else {
            write_file(path, entry.content);
        }
        fs::permissions(path, static_cast<fs::perms>(entry.mode));
    }
}

// A file's content as compared: its own, or with what legitimately differs from run to run
// (a time) masked.
using Normalise = std::string (*)(const std::string&);

std::string as_is(const std::string& content) { return content; }

std::string without_apply_time(const std::string& content) {
    static const std::regex time(R"("lastAppliedAtMs": *[0-9]+)");
    return std::regex_replace(content, time, R"("lastAppliedAtMs": #)");
}

bool same(const Entry& a, const Entry& b, Normalise normalise) {
    return a.directory == b.directory && a.mode == b.mode && normalise(a.content) == normalise(b.content);
}

bool is_temporary_name(const std::string& relative) {
    static const std::regex name(R"(\.tmp[A-Za-z0-9]{6})");
    return std::regex_match(fs::path(relative).filename().string(), name);
}

// What a crash may leave: every path holds its old entry or its new one (or is missing where
// one of them is), an empty private lock file, and at most one more file, private to its owner, named ".tmpXXXXXX" and
// holding the whole new content of a file of its own directory (the instant between naming
// the finished file and renaming it over the old one).
::testing::AssertionResult whole_files(const Tree& now, const Tree& before, const Tree& after, Normalise normalise) {
    auto failure = ::testing::AssertionFailure();
    bool failed = false;
    int temporary = 0;
    for (const auto& [path, entry] : now) {
        auto old_entry = before.find(path);
        auto new_entry = after.find(path);
        if (old_entry != before.end() && same(entry, old_entry->second, normalise)) continue;
        if (new_entry != after.end() && same(entry, new_entry->second, normalise)) continue;
        // The empty lock file of a command that removes it when it lets go: the kill freed the
        // lock with the process, and the next holder takes the file and removes it.
        if (path.ends_with(".lock") && !entry.directory && entry.mode == 0600 && entry.content.empty()) continue;
        bool complete_copy = false;
        if (is_temporary_name(path) && !entry.directory && entry.mode == 0600) {
            fs::path dir = fs::path(path).parent_path();
            for (const auto& [written, fresh] : after) {
                auto was = before.find(written);
                bool changed = was == before.end() || !same(was->second, fresh, normalise);
                if (changed && fs::path(written).parent_path() == dir && !fresh.directory &&
                    normalise(fresh.content) == normalise(entry.content)) {
                    complete_copy = true;
                }
            }
        }
        if (complete_copy && ++temporary == 1) continue;
        failed = true;
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", entry.mode);
        failure << path << " is neither its old nor its new self (" << entry.content.size() << " bytes, mode " << mode
                << "):\n"
                << entry.content << "\n";
    }
    for (const auto& [path, entry] : before) {
        if (!now.count(path) && after.count(path)) {
            failed = true;
            failure << path << " is missing, though it was there before and after\n";
        }
    }
    if (failed) return failure;
    return ::testing::AssertionSuccess();
}

class CrashCleanE2E : public SignInE2E {
protected:
    // The environment of a run: the file token store, and temporary files below the home too.
    std::map<std::string, std::string> run_env(const std::map<std::string, std::string>& extra = {}) const {
        auto e = env();
        e["TMPDIR"] = tmp().string();
        for (const auto& [name, value] : extra) e[name] = value;
        return e;
    }
    fs::path tmp() const { return home.root() / "tmp"; }

    void SetUp() override { fs::create_directories(tmp()); }
};

class CrashClean;

// A command that writes a file, and the state it starts from.
struct CrashRow {
    std::string name;
    std::vector<std::string> args;
    std::string dir;     // working directory, below the home root
    std::string target;  // the file it writes, below the home root
    std::map<std::string, std::string> env;
    std::function<void(CrashClean&)> prepare;  // the old state, and the service's answers
    Normalise normalise = as_is;
};

void PrintTo(const CrashRow& row, std::ostream* out) { *out << row.name; }

class CrashClean : public CrashCleanE2E, public ::testing::WithParamInterface<CrashRow> {
public:
    static std::vector<CrashRow> rows() {
        const std::string worker = kWorker;
        return {
            {"WorkersEnvPull",
             {"workers", "env", "pull", kWorker, ".env", "--yes"},
             "proj",
             "proj/.env",
             {},
             [](CrashClean& t) {
                 t.save_file_login("prod", kWorkspace, "Acme", kToken);
                 t.in_project();
                 t.home.write("proj/.env", "# mine\nAPI_KEY=old\n");
                 fs::permissions(t.home.root() / "proj/.env", fs::perms::owner_read | fs::perms::owner_write);
                 t.svc.on("POST", "/api/v3/workersPullEnv",
                          Reply::json(200, R"({"env":[{"key":"API_KEY","value":"new secret"},)"
                                           R"({"key":"DB_URL","value":"postgres://u:p@h/db"}]})"));
             }},
            {"LoginPoll",
             {"login", "poll"},
             "",
             "vellix/auth.json",
             {},
             [](CrashClean& t) {
                 t.svc.on("POST", "/api/v3/workersCliLoginInit",
                          Reply::json(200, R"({"sessionId":"sess-1","verificationCode":"WXYZ-1234",)"
                                           R"("browserUrl":"https://app.example/cli-login?s=sess-1"})"));
                 t.svc.on("POST", "/api/v3/workersCliLoginRedeem",
                          Reply::json(200, std::string(R"({"status":"confirmed","token":")") + kToken +
                                               R"(","spaceId":"w1","spaceName":"Acme"})"));
                 auto started = t.vlx({"login", "--no-browser"}, t.run_env());
                 ASSERT_EQ(started.exit_code, 0) << started.describe();
             }},
            {"AppsLink",
             {"apps", "link", kApp},
             "proj",
             "proj/app.json",
             {{"VELLIX_CLI_EXPERIMENTS", "apps"}},
             [](CrashClean& t) {
                 t.save_file_login("prod", kWorkspace, "Acme", kToken);
                 fs::create_directories(t.home.root() / "proj");
             }},
            {"VellixAsCodeApply",
             {"vellix-as-code", "apply", "intents.json"},
             "work",
             "vellix/vellix-as-code/prod/ws1/default.json",
             {{"VELLIX_API_TOKEN", "tok-123"}, {"VELLIX_WORKSPACE_ID", "ws1"}},
             [](CrashClean& t) {
                 t.home.write("work/intents.json", R"({"intents":[{"type":"space","resourceId":"S"}]})");
                 t.home.write("vellix/vellix-as-code/prod/ws1/default.json",
                              R"({"resourceIdToResourcePointers":{"old":{"type":"page","id":"p-0","spaceId":"ws1"}},)"
                              R"("meta":{"workspaceId":"ws1","lastAppliedAtMs":1700000000000}})");
                 t.svc.on("POST", "/v1/infra_as_code", Reply::json(200, R"({"id":"task-1","object":"async_task"})"));
                 t.svc.on("GET", "/v1/async_tasks/task-1",
                          Reply::json(200, R"({"status":"succeeded","result":{"object":"infra_as_code_result",)"
                                           R"("resourceIdToResourcePointers":{"S":{"type":"space","id":"s-1",)"
                                           R"("spaceId":"ws1"}},"createdRecordCounts":{"space":1}}})"));
             },
             without_apply_time},
            {"WebhookKeysCompletionCache",
             {"workers", "webhooks", "list", "--json"},
             "proj",
             "vellix/cache/workers/webhook-keys-prod-" + worker + ".json",
             {},
             [](CrashClean& t) {
                 t.save_file_login("prod", kWorkspace, "Acme", kToken);
                 t.in_project();
                 t.home.write("vellix/cache/workers/webhook-keys-prod-" + std::string(kWorker) + ".json", R"(["old"])");
                 t.svc.on("POST", "/api/v3/workersListCapabilities",
                          Reply::json(200, R"({"capabilities":[{"_tag":"webhook","key":"hook","state":null,)"
                                           R"("webhookUrls":[]},{"_tag":"webhook","key":"given","state":null,)"
                                           R"("webhookUrls":["https://given.example/1"]}],)"
                                           R"("webhookBaseUrl":"https://hooks.example/"})"));
             }},
        };
    }

protected:
    // A worker project: workers.json names the worker.
    void in_project() {
        home.write("proj/workers.json",
                   nlohmann::json{{"version", "1"}, {"environment", "prod"}, {"workerId", kWorker}}.dump());
    }

    RunOptions options(const CrashRow& row) const {
        RunOptions o;
        o.args = row.args;
        o.env = run_env(row.env);
        o.cwd = (home.root() / row.dir).string();
        return o;
    }
};

TEST_P(CrashClean, AKillAtAnyInstantLeavesEveryFileWhole) {
    const CrashRow& row = GetParam();
    row.prepare(*this);
    if (HasFatalFailure()) return;
    const Tree before = snapshot(home.root());

    // An uninterrupted run shows the new state and how long a run takes.
    auto started = Clock::now();
    RunResult reference = run(options(row));
    auto duration = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    record(reference);
    ASSERT_EQ(reference.exit_code, 0) << reference.describe();
    const Tree after = snapshot(home.root());
    ASSERT_TRUE(after.count(row.target)) << row.target << " was not written";
    ASSERT_FALSE(before.count(row.target) && same(before.at(row.target), after.at(row.target), row.normalise))
        << row.target << " did not change";

    std::mt19937 random(kSeed);
    std::uniform_int_distribution<long> delay_ms(0, static_cast<long>(duration.count() * 12 / 10 / 1000));
    for (int attempt = 0; attempt < kTries; ++attempt) {
        restore(home.root(), before);
        RunOptions o = options(row);
        o.timeout = std::chrono::milliseconds(delay_ms(random));
        SCOPED_TRACE("seed " + std::to_string(kSeed) + ", try " + std::to_string(attempt) + ", SIGKILL after " +
                     std::to_string(o.timeout.count()) + " ms of a " + std::to_string(duration.count() / 1000) +
                     " ms run");
        RunResult r = run(o);
        record(r);
        EXPECT_TRUE(r.timed_out || r.exit_code == 0) << r.describe();
        EXPECT_TRUE(whole_files(snapshot(home.root()), before, after, row.normalise));
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, CrashClean, ::testing::ValuesIn(CrashClean::rows()),
                         [](const ::testing::TestParamInfo<CrashRow>& info) { return info.param.name; });

// A signal that ends `pages edit` while the editor runs removes the page's temporary file; the
// process then dies by that signal.
TEST_F(CrashCleanE2E, PagesEditEndedBySignalRemovesItsTemporaryFile) {
    svc.on("GET", "/v1/pages/p1/markdown", Reply::json(200, R"({"markdown":"# Current\n","truncated":false})"));
    const fs::path marker = home.root() / "editing";
    const fs::path editor_pid = home.root() / "editor.pid";
    // The editor tells which file it got (once it has it) and then waits, its output away from
    // the terminal so that the terminal closes with vlx.
    const fs::path editor = home.root() / "editor";
    write_file(editor, "#!/bin/sh\nfor f; do :; done\necho $$ > '" + editor_pid.string() + "'\nprintf '%s' \"$f\" > '" +
                           marker.string() + ".part'\nmv '" + marker.string() + ".part' '" + marker.string() +
                           "'\nexec sleep 30 </dev/null >/dev/null 2>&1\n");
    fs::permissions(editor, fs::perms::owner_all);

    for (int signal_number : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        fs::remove(marker);
        RunOptions o;
        o.args = {"pages", "edit", "p1"};
        o.env = run_env({{"VELLIX_API_TOKEN", "tok-pages"}, {"EDITOR", editor.string()}});
        o.pty_stdin = o.pty_stderr = true;
        TerminalStep stop = signal_once([&] { return fs::exists(marker); }, signal_number);
        stop.signal_child_only = true;
        o.script = {stop};
        RunResult r = run(o);

        EXPECT_EQ(r.steps_done, 1) << r.describe();
        EXPECT_EQ(r.signal, signal_number) << r.describe();
        ASSERT_TRUE(fs::exists(marker)) << r.describe();
        std::string edited = read_file(marker);
        EXPECT_EQ(fs::path(edited).parent_path(), tmp());
        EXPECT_FALSE(fs::exists(edited)) << edited;
        EXPECT_EQ(list_files(tmp()), std::vector<std::string>{});

        // The editor may outlive vlx (its parent gone, the terminal's hang-up not reaching it).
        pid_t pid = std::stoi(read_file(editor_pid));
        fs::path cmdline = "/proc/" + std::to_string(pid) + "/cmdline";
        if (fs::exists(cmdline) && read_file(cmdline).rfind("sleep", 0) == 0) ::kill(pid, SIGKILL);
    }
    EXPECT_TRUE(svc.requests_to("PATCH", "/v1/pages/p1/markdown").empty());
}

// `apps link` whose write fails half-way (the file size limit) leaves no project file.
TEST_F(CrashCleanE2E, AppsLinkWhoseWriteFailsLeavesNoFile) {
    VLX_SKIP_UNLESS_INSTALLED("env", "prlimit");
    save_file_login("prod", kWorkspace, "Acme", kToken);
    fs::create_directories(home.root() / "proj");
    RunOptions o;
    // The limit ends the write with EFBIG, and SIGXFSZ ignored does not end the process.
    o.program = "/usr/bin/env";
    o.args = {"--ignore-signal=XFSZ", "prlimit", "--fsize=16", VLX_BINARY_PATH, "apps", "link", kApp};
    o.env = run_env({{"VELLIX_CLI_EXPERIMENTS", "apps"}});
    o.cwd = (home.root() / "proj").string();
    RunResult r = run(o);
    record(r);
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    EXPECT_EQ(r.err.rfind("error: Failed to write app.json: File too large (os error 27)\n", 0), 0u) << r.describe();
    EXPECT_EQ(list_files(home.root() / "proj"), std::vector<std::string>{});
}

}  // namespace
}  // namespace vlx::test
