// The update notice after a successful command, against a fake release host.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <string>

#include "build_config.h"
#include "support/fake_service.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

using test::Reply;

std::uint64_t now_seconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class UpdateNotice : public ::testing::Test {
protected:
    void SetUp() override { serve_latest("v0.24.0\n"); }

    void serve_latest(const std::string& body) { release_.on("GET", "/latest.txt", Reply::text(200, body)); }

    // A successful command; standard error on a terminal unless told otherwise.
    test::RunResult run_ok(bool stderr_terminal = true, std::vector<std::string> args = {"completions", "bash"}) {
        test::RunOptions options;
        options.args = std::move(args);
        options.env = home_.env();
        options.env["VLX_TEST_RELEASE_BASE_URL"] = release_.base_url();
        options.pty_stderr = stderr_terminal;
        return test::run(options);
    }

    void write_cache(std::uint64_t checked_at, const std::string& notified) {
        home_.write("vellix/cache.json", R"({"version":"1","lastUpdateCheck":{"checkedAt":")" +
                                             std::to_string(checked_at) + R"(","notifiedVersion":")" + notified +
                                             R"("}})");
    }
    nlohmann::json cache() const { return nlohmann::json::parse(home_.read("vellix/cache.json")); }
    std::size_t checks() const { return release_.requests_to("GET", "/latest.txt").size(); }

    test::TempHome home_;
    test::FakeService release_;
};

const std::string kNotice = "A new version of vlx is available: 0.24.0 (current: " VLX_VERSION ")";

TEST_F(UpdateNotice, ShownOncePerVersionAndCheckedOnceADay) {
    auto first = run_ok();
    ASSERT_EQ(first.exit_code, 0) << first.describe();
    EXPECT_TRUE(contains(first.err, "notice:")) << first.err;
    EXPECT_TRUE(contains(first.err, kNotice)) << first.err;
    EXPECT_TRUE(contains(first.err, "Run `vlx update` to upgrade")) << first.err;
    EXPECT_EQ(checks(), 1u);
    auto saved = cache();
    EXPECT_EQ(saved["lastUpdateCheck"]["notifiedVersion"], "0.24.0");
    auto checked_at = std::stoull(saved["lastUpdateCheck"]["checkedAt"].get<std::string>());
    EXPECT_LE(now_seconds() - checked_at, 60u);

    // Checked a moment ago: no request, no notice.
    auto second = run_ok();
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_FALSE(contains(second.err, "notice:")) << second.err;
    EXPECT_EQ(checks(), 1u);

    // A day later the same version is asked for again but not announced again.
    write_cache(now_seconds() - 86'400, "0.24.0");
    auto third = run_ok();
    EXPECT_FALSE(contains(third.err, "notice:")) << third.err;
    EXPECT_EQ(checks(), 2u);
    EXPECT_NE(cache()["lastUpdateCheck"]["checkedAt"], std::to_string(now_seconds() - 86'400));

    // Not quite a day: no request.
    write_cache(now_seconds() - 86'000, "0.23.0");
    (void)run_ok();
    EXPECT_EQ(checks(), 2u);

    // A still newer release is announced on the next due check.
    serve_latest("0.25.0");
    write_cache(now_seconds() - 90'000, "0.24.0");
    auto fourth = run_ok();
    EXPECT_TRUE(contains(fourth.err, "available: 0.25.0")) << fourth.err;
    EXPECT_EQ(cache()["lastUpdateCheck"]["notifiedVersion"], "0.25.0");
}

// Saving the time of the check is best effort: while another process holds the configuration
// lock it is dropped at once, and the command never waits for the lock.
TEST_F(UpdateNotice, AHeldLockDropsTheSaveWithoutAWait) {
    int fd = ::open((home_.vellix_home() / ".lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    test::RunOptions options;
    options.args = {"completions", "bash"};
    options.env = home_.env();
    options.env["VLX_TEST_RELEASE_BASE_URL"] = release_.base_url();
    options.env["VLX_TEST_LOCK_WAIT_MS"] = "60000";  // a wait would outlast the run's time-out
    options.pty_stderr = true;
    options.timeout = std::chrono::seconds(20);
    auto r = test::run(options);
    ::close(fd);
    EXPECT_FALSE(r.timed_out) << r.describe();
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_TRUE(contains(r.err, kNotice)) << r.err;
    EXPECT_FALSE(home_.exists("vellix/cache.json"));
}

TEST_F(UpdateNotice, SameVersionRenewsTheClockAndKeepsTheNotifiedVersion) {
    serve_latest(VLX_VERSION);
    write_cache(5, "0.1.0");
    auto r = run_ok();
    EXPECT_FALSE(contains(r.err, "notice:")) << r.err;
    EXPECT_EQ(checks(), 1u);
    EXPECT_EQ(cache()["lastUpdateCheck"]["notifiedVersion"], "0.1.0");
    EXPECT_NE(cache()["lastUpdateCheck"]["checkedAt"], "5");
}

TEST_F(UpdateNotice, SilentWithoutATerminalOrOnFailure) {
    // Standard error redirected: no request, no file.
    auto piped = run_ok(false);
    EXPECT_EQ(piped.exit_code, 0);
    EXPECT_EQ(checks(), 0u);
    EXPECT_FALSE(home_.exists("vellix/cache.json"));

    // A failed command never checks.
    auto failed = run_ok(true, {"whoami"});
    EXPECT_NE(failed.exit_code, 0);
    EXPECT_EQ(checks(), 0u);

    // A cache.json that does not parse: no request and no write.
    home_.write("vellix/cache.json", "{not json");
    (void)run_ok();
    EXPECT_EQ(checks(), 0u);
    EXPECT_EQ(home_.read("vellix/cache.json"), "{not json");
}

TEST_F(UpdateNotice, FailedOrInvalidAnswersChangeNothing) {
    for (Reply reply : {Reply::text(500, "down"), Reply::text(200, "<html>0.99</html>"), Reply::text(200, "\n")}) {
        release_.on("GET", "/latest.txt", reply);
        write_cache(5, "0.1.0");
        auto before = home_.read("vellix/cache.json");
        auto r = run_ok();
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        EXPECT_FALSE(contains(r.err, "notice:")) << r.err;
        EXPECT_EQ(home_.read("vellix/cache.json"), before);
    }
    EXPECT_EQ(checks(), 3u);
}

}  // namespace
}  // namespace vlx
