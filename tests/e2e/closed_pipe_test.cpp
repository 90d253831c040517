// A closed standard output ends vlx with its own write error, never with SIGPIPE: a pipe nobody
// reads, and a descriptor closed before vlx starts (which no socket or file of vlx may take). A
// closed standard error or input takes nothing else's place either.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/service_commands.h"
#include "e2e/shaped_runs.h"
#include "support/fake_service.h"
#include "support/process.h"

namespace vlx::test {
namespace {

TEST(ClosedPipe, VersionIntoClosedPipeExitsWithOwnStatus) {
    int out[2];
    int err[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    ::close(out[0]);  // nobody will ever read standard output

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, err[0]);

    // The child starts with SIGPIPE at its default action, as from a shell.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    char binary[] = VLX_BINARY_PATH;
    char flag[] = "--version";
    char* argv[] = {binary, flag, nullptr};
    char* envp[] = {nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, binary, &actions, &attr, argv, envp), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    ::close(err[1]);

    std::string stderr_text;
    char buf[512];
    ssize_t n;
    while ((n = ::read(err[0], buf, sizeof buf)) > 0) stderr_text.append(buf, static_cast<size_t>(n));
    ::close(err[0]);

    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(stderr_text, "error: Failed to write output\n");
}

// Answers for every command of the table below.
void serve_answers(FakeService& svc) {
    const std::string ds = std::string("/v1/data_sources/") + kServiceId;
    const std::string page = R"({"object":"page","id":"p1","url":"https://x.test/p1","properties":{}})";
    svc.on("GET", "/v1/users/me", Reply::json(200, R"({"object":"user","id":"u-1","type":"person","name":"Ann"})"));
    svc.on("GET", "/v1/file_uploads",
           Reply::json(200, R"({"object":"list","results":[{"id":"fu-1","filename":"a.txt","status":"uploaded"}],)"
                            R"("has_more":false,"next_cursor":null})"));
    svc.on("GET", "/v1/file_uploads/fu-1", Reply::json(200, R"({"id":"fu-1","filename":"a.txt","status":"uploaded"})"));
    svc.on("GET", "/v1/pages/p1/markdown", Reply::json(200, R"({"markdown":"# Hi\n","truncated":false})"));
    svc.on("GET", "/v1/pages/p1", Reply::json(200, page));
    svc.on("POST", "/v1/pages", Reply::json(200, page));
    svc.on("PATCH", "/v1/pages/p1/markdown", Reply::json(200, page));
    svc.on("GET", ds, Reply::json(200, std::string(R"({"object":"data_source","id":")") + kServiceId + "\"}"));
    svc.on("POST", ds + "/query", Reply::json(200, "{\"results\":[" + page + "],\"has_more\":false}"));
    svc.on("GET", "/v1/x", Reply::json(200, R"({"ok":true})"));
}

TEST(ClosedPipe, EveryCommandFailsToWriteIntoAClosedStandardOutput) {
    FakeService svc;
    serve_answers(svc);
    ServiceCommandRuns runs;
    const std::string lines = "error: Failed to write output\n";
    const std::string json = "error: Failed to write JSON output\n";
    struct Row {
        std::vector<std::string> args;
        std::string err;  // exit status 1
    };
    const std::vector<Row> table = {
        {{"whoami"}, lines},
        {{"whoami", "--json"}, json},
        {{"files", "list"}, lines},
        {{"files", "get", "fu-1"}, lines},
        {{"pages", "get", "p1"}, lines},
        {{"pages", "create", "--content", "# Hi"}, lines},
        {{"pages", "edit", "p1", "--content", "# New", "--allow-deleting-content"}, lines},
        {{"datasources", "query", kServiceId}, lines},
        {{"api", "/v1/x"}, "error: Failed to write the public API response to stdout\n"},
    };
    std::vector<RunOptions> options;
    for (const Row& row : table) options.push_back(with_closed(runs.options({row.args[0], row.args, ""}, svc), 1));
    std::vector<RunResult> results = run_all(options);
    for (std::size_t i = 0; i < table.size(); ++i) {
        std::string command;
        for (const std::string& word : table[i].args) command += (command.empty() ? "" : " ") + word;
        SCOPED_TRACE(command);
        EXPECT_EQ(results[i].exit_code, 1) << results[i].describe();
        EXPECT_EQ(results[i].err, table[i].err);
    }
}

TEST(ClosedPipe, AClosedStandardErrorOrInputTakesNothingElsesPlace) {
    FakeService svc;
    serve_answers(svc);
    ServiceCommandRuns runs;
    // The trace goes nowhere, not into the connection, and the answer is printed.
    RunResult traced = run(with_closed(runs.options({"whoami", {"-v", "whoami", "--json"}, ""}, svc), 2));
    EXPECT_EQ(traced.exit_code, 0) << traced.describe();
    EXPECT_NE(traced.out.find("\"id\": \"u-1\""), std::string::npos) << traced.describe();
    // Content read from a closed standard input is a read error.
    RunResult read = run(with_closed(runs.options({"pages create", {"pages", "create"}, ""}, svc), 0));
    EXPECT_EQ(read.exit_code, 1) << read.describe();
    EXPECT_EQ(read.err, "error: Failed to read Markdown from stdin\n");
    EXPECT_EQ(svc.requests_to("POST", "/v1/pages").size(), 0u);
}

}  // namespace
}  // namespace vlx::test
