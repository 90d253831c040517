// The process wrapper: argument vectors without a shell, stream modes, exit statuses, bounded
// waits, and captured output: both pipes drained together into bounded tails, the tail of lines
// shown for a failed build, and the search of PATH.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/temp_home.h"
#include "util/fd_io.h"
#include "util/process.h"

namespace vlx {
namespace {

TEST(Process, PipesArgumentsVerbatimWithoutAShell) {
    ProcessSpec spec;
    // printf repeats its format for each argument, so every argument ends in "|". A shell would
    // have split, expanded or unquoted these four.
    spec.argv = {"printf", "%s|", "a b", "$HOME", "*", "'q'"};
    spec.out = StdioMode::Pipe;
    auto child = spawn_process(spec);
    ASSERT_TRUE(child.ok()) << child.error().message();
    std::string out;
    // Read to the end before waiting: a child blocked on a full pipe would not exit.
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
    // cat ends only at the end of its input. Without this close the child would keep waiting, and
    // so would the read below.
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
        // EXPECT rather than ASSERT, since ASSERT needs a function that returns void. A failed
        // start gives a default status instead.
        EXPECT_TRUE(child.ok());
        return child ? child->wait() : ExitStatus{};
    };
    ExitStatus three = status_of({"sh", "-c", "exit 3"});
    EXPECT_EQ(three.code, 3);
    EXPECT_FALSE(three.success());
    // $$ is the shell's own process, so it dies by the signal and has no exit code. The
    // shell-style status is then 128 + 15 = 143.
    ExitStatus killed = status_of({"sh", "-c", "kill -TERM $$"});
    EXPECT_FALSE(killed.code.has_value());
    EXPECT_EQ(killed.signal, 15);
    EXPECT_EQ(killed.shell_status(), 143);

    ProcessSpec missing;
    missing.argv = {"vlx-no-such-program-here"};
    // A program that cannot be found is an error of the start itself, not a child that exits with
    // a status.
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
    // A zero wait only polls; an empty result means still running, and the child can be waited for
    // again.
    EXPECT_FALSE(child->wait_for(std::chrono::milliseconds(0)).has_value());
    ::kill(pid, SIGKILL);
    std::optional<ExitStatus> killed = child->wait_for(std::chrono::seconds(60));
    ASSERT_TRUE(killed.has_value());
    EXPECT_EQ(killed->signal, SIGKILL);

    {
        auto detached = spawn_process(spec);
        ASSERT_TRUE(detached.ok());
        // Saved before the object goes away, as the test still has to kill and reap the process.
        pid = detached->pid();
        detached->detach();
    }  // gone without waiting
    ::kill(pid, SIGKILL);
    int raw = 0;
    // Getting the pid back shows that detaching neither reaped the process nor handed it to
    // another parent.
    EXPECT_EQ(::waitpid(pid, &raw, 0), pid);  // still ours to reap
}

ProcessSpec shell(std::string script) {
    ProcessSpec spec;
    spec.argv = {"/bin/sh", "-c", std::move(script)};
    // Scripts see an empty input and cannot wait on the terminal of the test run.
    spec.in = StdioMode::Null;
    return spec;
}

TEST(ProcessCapture, DrainsBothPipesIntoBoundedTails) {
    // Far more than a pipe holds on both streams at once: reading one stream
    // to its end before the other would deadlock.
    auto done = run_captured(
        shell("i=0; while [ $i -lt 4000 ]; do echo out-line-$i; echo err-line-$i >&2; i=$((i+1)); done; exit 3"), 1000);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->status.shell_status(), 3);
    // The limit holds for each stream separately. Each gets 54890 bytes here, of which the last
    // 1000 stay.
    EXPECT_EQ(done->out_tail.size(), 1000u);
    EXPECT_TRUE(done->out_truncated);
    EXPECT_TRUE(done->out_tail.ends_with("out-line-3999\n"));
    EXPECT_TRUE(done->err_tail.ends_with("err-line-3999\n"));

    auto small = run_captured(shell("echo oops >&2"));
    ASSERT_TRUE(small);
    EXPECT_TRUE(small->status.success());
    EXPECT_EQ(small->err_tail, "oops\n");
    EXPECT_EQ(small->out_tail, "");
    EXPECT_FALSE(small->err_truncated);

    auto killed = run_captured(shell("kill -TERM $$"));
    ASSERT_TRUE(killed);
    EXPECT_EQ(killed->status.shell_status(), 128 + 15);

    ProcessSpec missing;
    missing.argv = {"vlx-no-such-program-xyz"};
    auto failed = run_captured(missing);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "Failed to start vlx-no-such-program-xyz");
}

TEST(ProcessCapture, LastLinesAndTails) {
    // The final line end does not open a further empty line, the carriage return is dropped, and
    // the result has no line end of its own.
    EXPECT_EQ(last_lines("a\r\nb\nc\n", 2), "b\nc");
    EXPECT_EQ(last_lines("a\nb", 5), "a\nb");
    EXPECT_EQ(last_lines("", 30), "");
    std::string many;
    for (int i = 1; i <= 100; ++i) many += "line " + std::to_string(i) + "\n";
    // The last 30 of 100 lines start at 100 - 30 + 1 = 71.
    EXPECT_EQ(last_lines(many, 30).substr(0, 8), "line 71\n");

    BoundedTail tail(4);
    // Ten single bytes go into room for four, so the oldest must make way across appends, not just
    // within one.
    for (char c : std::string("abcdefghij")) tail.append(std::string(1, c));
    EXPECT_EQ(tail.take(), "ghij");
    EXPECT_TRUE(tail.truncated());
    BoundedTail whole(4);
    // Exactly full is not truncated; the flag needs a byte to be dropped.
    whole.append("abcd");
    EXPECT_EQ(whole.take(), "abcd");
    EXPECT_FALSE(whole.truncated());
}

TEST(ProcessCapture, FindsExecutablesOnASearchPath) {
    namespace fs = std::filesystem;
    test::TempDir dir;
    fs::create_directories(dir.path() / "node_modules/.bin/tool");  // a directory is no program
    test::write_file(dir.path() / "bin/tool", "#!/bin/sh\n");
    test::write_file(dir.path() / "plain/tool", "not executable");
    fs::permissions(dir.path() / "bin/tool", fs::perms::owner_all);
    // Relative entries are taken from the directory given last, and an entry that does not exist
    // is skipped.
    EXPECT_TRUE(find_on_search_path("tool", "/nonexistent:bin", dir.path()));
    EXPECT_TRUE(find_on_search_path("tool", (dir.path() / "bin").string(), "/"));
    // Both entries hold the name, but one is a directory and the other lacks the execute bit.
    EXPECT_FALSE(find_on_search_path("tool", "node_modules/.bin:plain", dir.path()));
    // From bin this path leads to a real executable, yet a name with a slash is not searched for.
    EXPECT_FALSE(find_on_search_path("../bin/tool", "bin", dir.path()));
}

}  // namespace
}  // namespace vlx
