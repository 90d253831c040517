// Thirty commands that change a completion cache that keeps a list, all at once (`workers webhooks
// verification enable`): every key a command reports is in the cache afterwards. (Concurrent
// sign-ins, which change auth.json, workspaces.json and config.json together, are in
// login_test.cpp.) A lock that another process keeps too long is an error for config.json and a
// warning for a cache, which is left as it was; the commands that only read never wait for one,
// and a login that cannot have it asks the service nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/signin_fixture.h"

namespace vlx::test {
namespace {

constexpr const char* kWorker = "0b7e9a3c-1f2d-4c5b-8a9e-112233445566";
constexpr int kWriters = 30;

class ConcurrentWrites : public SignInE2E {
protected:
    // A worker project with a signed-in workspace whose webhook verification can be changed.
    void webhook_project() {
        save_file_login("prod", "ws-1", "Acme", kToken);
        home.write("proj/workers.json",
                   R"({"version":"1","environment":"prod","workerId":")" + std::string(kWorker) + R"("})");
        svc.on("POST", "/api/v3/workersUpdateWebhookSyncVerificationEnabled",
               Reply::json(200, R"({"capability":{"_tag":"webhook","key":"k","state":null}})"));
    }
    std::string webhook_keys() const {
        return home.read("vellix/cache/workers/webhook-keys-prod-" + std::string(kWorker) + ".json");
    }

    // Runs every command at once; each is checked to have succeeded.
    std::vector<RunResult> run_together(const std::vector<std::vector<std::string>>& commands,
                                        const std::filesystem::path& cwd) {
        std::vector<RunOptions> runs;
        for (const auto& args : commands) {
            RunOptions o;
            o.args = args;
            o.env = env();
            o.cwd = cwd.string();
            runs.push_back(std::move(o));
        }
        std::vector<RunResult> results = run_all(runs);
        for (const RunResult& r : results) {
            record(r);
            EXPECT_EQ(r.exit_code, 0) << r.describe();
        }
        return results;
    }
};

TEST_F(ConcurrentWrites, EveryRecordedKeyOfAListCacheIsKept) {
    webhook_project();
    std::vector<std::vector<std::string>> commands;
    for (int i = 0; i < kWriters; ++i) {
        commands.push_back({"workers", "webhooks", "verification", "enable", "hook-" + std::to_string(i), "--plain"});
    }
    auto results = run_together(commands, home.root() / "proj");

    std::set<std::string> reported;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (results[i].out == commands[i][4] + "\n") reported.insert(commands[i][4]);
    }
    EXPECT_EQ(reported.size(), static_cast<std::size_t>(kWriters));
    auto cached = nlohmann::json::parse(webhook_keys()).get<std::vector<std::string>>();
    EXPECT_EQ(std::set<std::string>(cached.begin(), cached.end()), reported);
}

TEST_F(ConcurrentWrites, ALockKeptTooLongIsAnErrorForConfigAndAWarningForACache) {
    webhook_project();
    home.write("vellix/cache/workers/webhook-keys-prod-" + std::string(kWorker) + ".json", R"(["old"])");
    const std::string config_before = home.read("vellix/config.json");
    // This test process holds both locks, as another vlx would.
    std::vector<int> held;
    for (const char* lock : {"vellix/.lock", "vellix/cache/workers/.lock"}) {
        int fd = ::open((home.root() / lock).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << lock;
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << lock;
        held.push_back(fd);
    }
    auto e = env();
    e["VLX_TEST_LOCK_WAIT_MS"] = "200";

    auto config = vlx({"experiments", "enable", "kelt"}, e);
    EXPECT_EQ(config.err, "error: Timed out waiting for the configuration files: another process has held " +
                              (home.vellix_home() / ".lock").string() +
                              " for 1 s\n  hint: Try again once the other vlx command has finished.\n")
        << config.describe();
    EXPECT_NE(config.exit_code, 0);
    EXPECT_EQ(home.read("vellix/config.json"), config_before);

    RunOptions o;
    o.args = {"workers", "webhooks", "verification", "enable", "hook", "--plain"};
    o.env = e;
    o.cwd = (home.root() / "proj").string();
    auto cache = run(o);
    record(cache);
    EXPECT_EQ(cache.exit_code, 0) << cache.describe();
    EXPECT_EQ(cache.out, "hook\n");
    EXPECT_EQ(cache.err, "warning: Completion cache not updated: Timed out waiting for the completion caches: another "
                         "process has held " +
                             (home.vellix_home() / "cache/workers/.lock").string() + " for 1 s\n")
        << cache.describe();
    EXPECT_EQ(webhook_keys(), R"(["old"])");
    for (int fd : held) ::close(fd);
}

// The commands that only read the program's files never wait for a lock: with another process
// holding every lock (a wait would outlast the run), and with a named pipe where the
// configuration lock should be, doctor, whoami at a terminal and shell completion each end at
// once with what they read; doctor names a lock file that no login could use, and why.
TEST_F(ConcurrentWrites, ReadersNeverWaitForALock) {
    webhook_project();
    home.write("vellix/cache/workers/webhook-keys-prod-" + std::string(kWorker) + ".json", R"(["github","stripe"])");
    home.write("vellix/cache/pending-login.json",
               R"({"sessionId":"s","issuedAt":)" + std::to_string(std::time(nullptr)) + "}");
    svc.on("GET", "/v1/users/me", Reply::json(200, R"({"object":"user","id":"u-1","type":"person","name":"Ann",
                               "person":{"email":"ann@example.com"}})"));
    // The update check after a command at a terminal runs, and its best-effort save is dropped.
    releases.on("GET", "/latest.txt", Reply::text(200, "v0.24.0\n"));
    const std::filesystem::path lock = home.vellix_home() / ".lock";
    const std::string pending = "  Pending login       !  login session in progress";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool terminal;
        std::string held;  // what the run shows while another process holds the locks
        std::string fifo;  // ... and with a named pipe as the configuration lock
    };
    const std::vector<Case> cases = {
        {"doctor",
         {"doctor"},
         false,
         pending + "\n",
         pending + "; Cannot use the lock file " + lock.string() + ": it is a named pipe\n"},
        {"whoami at a terminal", {"whoami"}, true, "ann@example.com", "ann@example.com"},
        {"completion",
         {"--", "vlx", "workers", "webhooks", "verification", "enable", "s"},
         false,
         "stripe\n",
         "stripe\n"},
    };
    auto run_case = [&](const Case& c) {
        RunOptions o;
        o.args = c.args;
        o.env = env();
        o.env["VLX_TEST_LOCK_WAIT_MS"] = "60000";  // a wait would outlast the run's time-out
        if (c.args.front() == "--") {
            o.env["COMPLETE"] = "bash";
            o.env["_VLX_COMPLETE_INDEX"] = "6";
        }
        o.cwd = (home.root() / "proj").string();
        o.pty_stdout = o.pty_stderr = c.terminal;
        o.timeout = std::chrono::seconds(20);
        RunResult r = run(o);
        record(r);
        EXPECT_FALSE(r.timed_out) << r.describe();
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        if (c.terminal) {
            EXPECT_NE(r.err.find("A new version of vlx is available"), std::string::npos) << r.describe();
        }
        return r;
    };

    std::vector<int> held;
    for (const char* path : {"vellix/.lock", "vellix/cache/workers/.lock"}) {
        int fd = ::open((home.root() / path).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << path;
        held.push_back(fd);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", lock held");
        RunResult r = run_case(c);
        EXPECT_NE((r.out + r.err).find(c.held), std::string::npos) << r.describe();
        EXPECT_FALSE(home.exists("vellix/cache.json"));
    }
    for (int fd : held) ::close(fd);

    std::filesystem::remove(lock);
    ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", named pipe");
        RunResult r = run_case(c);
        EXPECT_NE((r.out + r.err).find(c.fifo), std::string::npos) << r.describe();
        EXPECT_FALSE(home.exists("vellix/cache.json"));
    }
    std::filesystem::remove(lock);
}

// A login that must write the pending login takes the configuration lock before it asks the
// service anything: while another process holds it, neither the two-step start nor the poll
// sends a request, and the record is left as it was.
TEST_F(ConcurrentWrites, ALoginThatCannotHaveTheLockAsksTheServiceNothing) {
    const std::string record = R"({"sessionId":"s","issuedAt":)" + std::to_string(std::time(nullptr)) + "}";
    home.write("vellix/cache/pending-login.json", record);
    int fd = ::open((home.vellix_home() / ".lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    auto e = env();
    e["VLX_TEST_LOCK_WAIT_MS"] = "200";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"login", "--no-browser"}, std::vector<std::string>{"login", "poll"}}) {
        SCOPED_TRACE(args.back());
        auto r = vlx(args, e);
        EXPECT_NE(r.exit_code, 0) << r.describe();
        EXPECT_EQ(r.err, "error: Timed out waiting for the configuration files: another process has held " +
                             (home.vellix_home() / ".lock").string() +
                             " for 1 s\n  hint: Try again once the other vlx command has finished.\n")
            << r.describe();
        EXPECT_TRUE(svc.requests().empty()) << r.describe();
        EXPECT_EQ(home.read("vellix/cache/pending-login.json"), record);
    }
    ::close(fd);
}

// A lock file that is no regular file of the user's own is refused at once, naming it and why,
// without -v: a FIFO does not hang the open, and nothing is written.
TEST_F(ConcurrentWrites, ALockFileThatIsNoRegularFileOfTheUsersOwnIsRefusedAtOnce) {
    save_file_login("prod", "ws-1", "Acme", kToken);
    const std::filesystem::path lock = home.vellix_home() / ".lock";
    struct Case {
        const char* name;
        std::function<void()> plant;
        const char* why;  // none: the system's reason for a file that cannot be opened
        const char* hint = "Remove it; vlx makes a new one.";
    };
    std::vector<Case> cases = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }, "it is a named pipe"},
        {"directory", [&] { std::filesystem::create_directory(lock); }, "it is a directory",
         "Move the directory away; vlx makes a new lock file in its place."},
        {"link", [&] { std::filesystem::create_symlink(home.root() / "elsewhere", lock); }, "it is a symbolic link"},
    };
    if (::geteuid() == 0) {
        cases.push_back({"another user's",
                         [&] {
                             ASSERT_EQ(::close(::open(lock.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
                             ASSERT_EQ(::chown(lock.c_str(), 65534, 65534), 0);
                         },
                         "it belongs to another user",
                         "Have its owner (or root) remove it, or run vlx as its owner; vlx makes a new one."});
    } else {
        // Root reads any file, so only another user has an unreadable one.
        cases.push_back(
            {"unreadable", [&] { ASSERT_EQ(::close(::open(lock.c_str(), O_CREAT | O_WRONLY, 0000)), 0); }, nullptr});
    }
    auto e = env();
    e["VLX_TEST_LOCK_WAIT_MS"] = "60000";  // a wait would outlast the run's time-out
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(lock);
        c.plant();
        const std::vector<std::string> before = home.files();
        const std::string config = home.read("vellix/config.json");
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"experiments", "enable", "kelt"}, std::vector<std::string>{"logout"}}) {
            RunOptions o;
            o.args = args;
            o.env = e;
            o.timeout = std::chrono::seconds(20);
            RunResult r = run(o);
            record(r);
            EXPECT_FALSE(r.timed_out) << r.describe();
            EXPECT_EQ(r.exit_code, 1) << r.describe();
            EXPECT_EQ(r.err, c.why == nullptr
                                 ? "error: Cannot open the lock file " + lock.string() + ": Permission denied\n"
                                 : "error: Cannot use the lock file " + lock.string() + ": " + c.why +
                                       "\n  hint: " + c.hint + "\n");
            EXPECT_EQ(home.files(), before);
            EXPECT_EQ(home.read("vellix/config.json"), config);
        }
    }
    std::filesystem::remove(lock);
}

}  // namespace
}  // namespace vlx::test
