// The process runner and the temporary home, against the built binary and plain programs.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "build_config.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace vlx::test {
namespace {

using namespace std::chrono_literals;

// Starts real child processes through `run`, `run_vlx` and `run_all` and checks what comes back,
// then checks the files kept by a `TempHome`. A typical test fills a `RunOptions` (program,
// arguments, environment, stdin, terminals, script), passes it to `run` and compares the streams,
// exit code and signal in the result. The tests share only this constant, so they can run in any
// order.
const std::string kVersionLine = "vlx " VLX_VERSION "\n";

TEST(Runner, RunsVlxWithPipes) {
    TempHome home;
    auto r = run_vlx({"--version"}, home.env());
    EXPECT_EQ(r.out, kVersionLine) << r.describe();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.signal, 0);
    EXPECT_FALSE(r.timed_out);
    // Listed after the run, so this also shows that `--version` leaves no file in the home.
    EXPECT_EQ(home.files(), std::vector<std::string>{});
}

TEST(Runner, RunsVlxOnATerminal) {
    RunOptions o;
    // `program` stays unset, and the version output expected below shows that the default is vlx.
    o.args = {"--version"};
    o.pty_stdin = o.pty_stdout = o.pty_stderr = true;
    auto r = run(o);
    // The terminal turns "\n" into "\r\n".
    EXPECT_EQ(r.terminal, "vlx " VLX_VERSION "\r\n") << r.describe();
    EXPECT_EQ(r.out, r.terminal);
    EXPECT_EQ(r.exit_code, 0);
}

// Runs started at once from several threads each get a terminal of their own: no run's output
// reaches another's terminal, and none is lost.
TEST(Runner, TerminalRunsStartedAtOnceEachKeepTheirOwnOutput) {
    constexpr int kRuns = 48;
    std::vector<RunOptions> runs(kRuns);
    for (int i = 0; i < kRuns; ++i) {
        runs[i].program = "/bin/echo";
        runs[i].args = {"run-" + std::to_string(i)};
        runs[i].pty_stdout = runs[i].pty_stderr = true;
    }
    // Each round reuses the same options; results come back in the order of `runs`, so index i
    // must hold "run-i".
    for (int round = 0; round < 4; ++round) {
        std::vector<RunResult> results = run_all(runs);
        for (int i = 0; i < kRuns; ++i) {
            EXPECT_EQ(results[i].terminal, "run-" + std::to_string(i) + "\r\n") << results[i].describe();
        }
    }
}

TEST(Runner, EnvironmentStartsEmpty) {
    RunOptions o;
    o.program = "/usr/bin/env";
    auto r = run(o);
    EXPECT_EQ(r.out, "") << r.describe();
    EXPECT_EQ(r.exit_code, 0);

    o.env = {{"A", "1"}, {"B", "x\xff"}};
    r = run(o);
    EXPECT_EQ(r.out, "A=1\nB=x\xff\n") << r.describe();
}

TEST(Runner, ArgumentsStdinAndWorkingDirectoryPassUnchanged) {
    TempHome home;
    RunOptions o;
    o.program = "/bin/sh";
    // The "sh" after the script becomes $0, so "$@" holds the last three arguments. printf repeats
    // its format for each one: "a b|", then "\xc3(|", then "|" for the empty argument.
    o.args = {"-c", "pwd; printf '%s|' \"$@\"; cat; echo oops >&2; exit 3", "sh", "a b", "\xc3(", ""};
    o.cwd = home.home().string();
    // The explicit length 6 keeps the NUL and what follows; built from the literal alone, the
    // string would end after "in".
    o.stdin_data = std::string("in\0put", 6);
    auto r = run(o);
    EXPECT_EQ(r.out, home.home().string() + "\na b|\xc3(||" + std::string("in\0put", 6)) << r.describe();
    EXPECT_EQ(r.err, "oops\n");
    EXPECT_EQ(r.exit_code, 3);
}

TEST(Runner, LargeOutputOnBothStreamsDoesNotDeadlock) {
    RunOptions o;
    o.program = "/bin/sh";
    // Each megabyte is more than a pipe normally buffers, so the runner must drain both streams
    // while its own stdin data is still unread.
    o.args = {"-c", "head -c 1000000 /dev/zero; head -c 1000000 /dev/zero >&2; head -c 500000 /dev/zero | wc -c"};
    o.stdin_data = std::string(2'000'000, 'x');  // never read
    auto r = run(o);
    // The extra 7 bytes are "500000\n", the count printed by wc.
    EXPECT_EQ(r.out.size(), 1'000'000u + 7) << r.exit_code;
    EXPECT_EQ(r.err.size(), 1'000'000u);
    EXPECT_EQ(r.exit_code, 0);
}

TEST(Runner, TimeoutKillsTheProcessGroup) {
    RunOptions o;
    o.program = "/bin/sh";
    // The background sleep inherits the output pipe. Killing only the shell would leave that pipe
    // open for 30 seconds, which the 10-second bound below would catch.
    o.args = {"-c", "echo started; sleep 30 & sleep 30; echo never"};
    o.timeout = 1s;
    auto start = std::chrono::steady_clock::now();
    auto r = run(o);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.signal, SIGKILL);
    EXPECT_EQ(r.exit_code, -1);
    // Output written before the kill is kept.
    EXPECT_EQ(r.out, "started\n");
}

TEST(Runner, ReportsSignalDeathAndStartFailure) {
    RunOptions o;
    o.program = "/bin/sh";
    o.args = {"-c", "kill -TERM $$"};
    auto r = run(o);
    EXPECT_EQ(r.signal, SIGTERM) << r.describe();
    EXPECT_FALSE(r.timed_out);

    o.program = "/nonexistent/program";
    // A program that can't be started gives an exception, not a result with an exit code.
    EXPECT_THROW(run(o), std::runtime_error);
}

TEST(Runner, TerminalScriptSizeAndControllingTerminal) {
    RunOptions o;
    o.program = "/bin/sh";
    // `read` sees the typed line; the size is the one asked for, then the resized one; /dev/tty
    // is the same terminal.
    o.args = {"-c", "stty size; test -t 0 && test -t 1 && echo ttys; printf 'name? '; read n; echo \"hi $n\"; "
                    "trap 'stty size; exit 7' WINCH; echo waiting >/dev/tty; while :; do sleep 0.05; done"};
    o.pty_stdin = o.pty_stdout = true;
    o.rows = 30;
    o.cols = 100;
    // "waiting" is printed only after the WINCH trap is set, so the resize can't arrive too early.
    // The shell runs a trap between commands, hence its loop of short sleeps.
    o.script = {type_when("name? ", "bob\n", 20ms), resize_when("waiting", 40, 120)};
    o.timeout = 10s;
    auto r = run(o);
    EXPECT_EQ(r.exit_code, 7) << r.describe();
    EXPECT_EQ(r.steps_done, 2);
    // The typed line is echoed by the terminal.
    EXPECT_EQ(r.out, "30 100\r\nttys\r\nname? bob\r\nhi bob\r\nwaiting\r\n40 120\r\n") << r.describe();
    EXPECT_EQ(r.err, "");
}

TEST(Runner, ControlCOnTheTerminalInterrupts) {
    RunOptions o;
    o.program = "/bin/sh";
    // `exec` puts sleep in the shell's place, so the process that the runner started is the one
    // the interrupt ends.
    o.args = {"-c", "echo ready; exec sleep 30"};
    o.pty_stdin = o.pty_stdout = o.pty_stderr = true;
    o.script = {type_when("ready", "\x03", 50ms)};
    o.timeout = 10s;
    auto r = run(o);
    EXPECT_EQ(r.signal, SIGINT) << r.describe();
}

TEST(TempHome, WritesReadsAndListsFiles) {
    std::filesystem::path root;
    {
        TempHome home;
        root = home.root();
        EXPECT_EQ(home.env().at("VELLIX_HOME"), (root / "vellix").string());
        EXPECT_EQ(home.env().at("HOME"), (root / "home").string());
        home.write("vellix/sub/a.json", "{}");
        home.write("home/.config/x", "1");
        // The link's target doesn't exist. `home.exists` must therefore look at the link itself,
        // since following it would report nothing there.
        std::filesystem::create_symlink("nowhere", root / "vellix/link");
        EXPECT_EQ(home.read("vellix/sub/a.json"), "{}");
        EXPECT_TRUE(home.exists("vellix/link"));
        EXPECT_FALSE(home.exists("vellix/none"));
        EXPECT_THROW(home.read("vellix/none"), std::runtime_error);
        // Paths are relative to the root and sorted; directories are not listed.
        EXPECT_EQ(home.files(), (std::vector<std::string>{"home/.config/x", "vellix/link", "vellix/sub/a.json"}));
        // Without write and search permission on `sub`, an ordinary user can't delete a.json, so
        // the cleanup at the end of this scope has to cope with that for the root to be gone
        // below.
        std::filesystem::permissions(root / "vellix/sub", std::filesystem::perms::owner_read);
    }
    EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
}  // namespace vlx::test
