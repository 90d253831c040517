// The process wrapper: argument vectors without a shell, stream modes, exit statuses, bounded
// waits.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "util/fd_io.h"
#include "util/process.h"

namespace vlx {
namespace {

TEST(Process, PipesArgumentsVerbatimWithoutAShell) {
    ProcessSpec spec;
    spec.argv = {"printf", "%s|", "a b", "$HOME", "*", "'q'"};
    spec.out = StdioMode::Pipe;
    auto child = spawn_process(spec);
    ASSERT_TRUE(child.ok()) << child.error().message();
    std::string out;
    EXPECT_EQ(read_fd_all(child->stdout_fd(), out), 0);
    EXPECT_EQ(out, "a b|$HOME|*|'q'|");
    EXPECT_TRUE(child->wait().success());
}

TEST(Process, StdinPipeEnvironmentAndDirectory) {
    ProcessSpec spec;
    spec.argv = {"sh", "-c", "cat; printf '%s' \"$VLX_PROBE\"; pwd"};
    spec.in = StdioMode::Pipe;
    spec.out = StdioMode::Pipe;
    spec.err = StdioMode::Null;
    spec.cwd = "/";
    spec.env_set = {{"VLX_PROBE", "set"}};
    auto child = spawn_process(spec);
    ASSERT_TRUE(child.ok());
    ASSERT_EQ(::write(child->stdin_fd(), "in:", 3), 3);
    child->close_stdin();
    std::string out;
    EXPECT_EQ(read_fd_all(child->stdout_fd(), out), 0);
    EXPECT_EQ(out, "in:set/\n");
    EXPECT_EQ(child->wait().shell_status(), 0);
}

TEST(Process, ExitCodesSignalsAndMissingPrograms) {
    auto status_of = [](std::vector<std::string> argv) {
        ProcessSpec spec;
        spec.argv = std::move(argv);
        auto child = spawn_process(spec);
        EXPECT_TRUE(child.ok());
        return child ? child->wait() : ExitStatus{};
    };
    ExitStatus three = status_of({"sh", "-c", "exit 3"});
    EXPECT_EQ(three.code, 3);
    EXPECT_FALSE(three.success());
    ExitStatus killed = status_of({"sh", "-c", "kill -TERM $$"});
    EXPECT_FALSE(killed.code.has_value());
    EXPECT_EQ(killed.signal, 15);
    EXPECT_EQ(killed.shell_status(), 143);

    ProcessSpec missing;
    missing.argv = {"vlx-no-such-program-here"};
    auto failed = spawn_process(missing);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), "Failed to start vlx-no-such-program-here");
}

TEST(Process, WaitForGivesUpAndDetachLetsItRun) {
    ProcessSpec spec;
    spec.argv = {"sleep", "30"};
    auto child = spawn_process(spec);
    ASSERT_TRUE(child.ok());
    pid_t pid = child->pid();
    EXPECT_FALSE(child->wait_for(std::chrono::milliseconds(0)).has_value());
    ::kill(pid, SIGKILL);
    std::optional<ExitStatus> killed = child->wait_for(std::chrono::seconds(60));
    ASSERT_TRUE(killed.has_value());
    EXPECT_EQ(killed->signal, SIGKILL);

    {
        auto detached = spawn_process(spec);
        ASSERT_TRUE(detached.ok());
        pid = detached->pid();
        detached->detach();
    }  // gone without waiting
    ::kill(pid, SIGKILL);
    int raw = 0;
    EXPECT_EQ(::waitpid(pid, &raw, 0), pid);  // still ours to reap
}

}  // namespace
}  // namespace vlx
