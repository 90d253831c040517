// Runs the built `vlx` (or any program) the way a user would, for end-to-end tests.
//
//   vlx::test::TempHome home;
//   auto r = vlx::test::run_vlx({"--version"}, home.env());
//   EXPECT_EQ(r.out, "vlx 1.2.3\n") << r.describe();
//   EXPECT_EQ(r.exit_code, 0) << r.describe();
//
// Behaviour:
// - The child starts with an EMPTY environment: only the variables in RunOptions::env are set
//   (TempHome::env() gives PATH=/usr/bin:/bin, HOME and VELLIX_HOME). The only additions: when
//   the program is the built `vlx` (or a launcher such as env or prlimit with the built `vlx`
//   among its arguments), sanitizer options (ASAN_OPTIONS, UBSAN_OPTIONS) are put in
//   unless the test sets them, so that a sanitizer report ends the run with `kSanitizerExitCode`
//   and never passes for an ordinary failure; options of the same names in the test process's
//   own environment are appended to them. With LD_PRELOAD set (support/sleep_log.h), the
//   sanitizer is also told to accept a library loaded before its runtime.
// - Arguments are raw bytes (invalid UTF-8 is fine; NUL cannot be passed to exec).
// - Standard input is /dev/null unless `stdin_data` is given (written through a pipe, then
//   closed) or `pty_stdin` is set.
// - The child runs in a new session without a controlling terminal, unless a pseudo-terminal is
//   asked for: then it becomes the controlling terminal and the child its foreground process
//   group (so "\x03" written to it sends SIGINT when ISIG is on). The terminal starts in the
//   kernel's default (cooked) mode: ECHO is on, and "\n" written by the program shows as "\r\n".
// - stdout and stderr are captured separately through pipes; a stream put on the terminal is
//   captured as what the terminal showed (`terminal`, also copied to `out` / `err`).
// - `script` writes bytes to the terminal, each step after its text has appeared on it (searched
//   after the end of the previous step's match), its condition holds and its delay has passed; a
//   step can also resize the terminal (SIGWINCH) or send a signal to the child's process group
//   (or to the child alone).
//   A condition is a state the test observes (a fake service having seen a request): a step
//   taken on it, rather than after a delay, holds on a slow machine.
// - On time-out the whole process group is killed with SIGKILL and `timed_out` is set. The
//   time-out is kept to the millisecond, so a test can also end a run at a chosen instant.
// - Throws std::runtime_error only when the harness itself fails (pipe, openpty, spawn).
// Safe to call from several threads at once and while a FakeService runs (uses posix_spawn and
// closes every other descriptor in the child).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vlx::test {

// Exit status the built `vlx` gets from a sanitizer report under the runner.
inline constexpr int kSanitizerExitCode = 86;

// One step of input typed on the pseudo-terminal.
struct TerminalStep {
    std::string wait_for;                                             // text to wait for on the terminal; empty: none
    std::chrono::milliseconds delay{0};                               // then wait this long
    std::string send;                                                 // then write these bytes to the terminal
    std::optional<std::pair<unsigned short, unsigned short>> resize;  // rows, cols (then SIGWINCH)
    int signal = 0;                                                   // then send this signal to the process group
    bool signal_child_only = false;                                   // ... or to the child alone, not what it started
    // Checked (every few milliseconds) once the text has appeared; the step waits until it holds.
    // Called on the runner's thread.
    std::function<bool()> until;
};

// Shorthands for the usual steps.
TerminalStep type_when(std::string text, std::string bytes,
                       std::chrono::milliseconds delay = std::chrono::milliseconds(0));
TerminalStep type_after(std::chrono::milliseconds delay, std::string bytes);
TerminalStep resize_when(std::string text, unsigned short rows, unsigned short cols);
TerminalStep signal_when(std::string text, int signal);
// Sends `signal` once `condition` holds.
TerminalStep signal_once(std::function<bool()> condition, int signal);

struct RunOptions {
    std::string program = VLX_BINARY_PATH;
    std::vector<std::string> args;           // argv[1..]; argv[0] is `program`
    std::map<std::string, std::string> env;  // the child's whole environment
    std::string cwd;                         // working directory; empty: the test's own
    std::optional<std::string> stdin_data;   // nullopt: /dev/null
    bool pty_stdin = false;
    bool pty_stdout = false;
    bool pty_stderr = false;
    unsigned short rows = 24;
    unsigned short cols = 80;
    std::vector<TerminalStep> script;  // needs a pseudo-terminal
    std::chrono::milliseconds timeout{30000};
    // Runs the program under /usr/bin/time to learn its peak resident memory and processor time
    // (RunResult::peak_rss_kib, cpu_seconds). For bench/answer_table.sh, VLX_TABLE_PROGRAM then
    // runs another build of `vlx` in place of this one, under an address-space limit of
    // VLX_TABLE_ADDRESS_LIMIT_KIB when that is set.
    bool measure_peak_memory = false;
    // The bytes of each stream kept in the result; what comes after is read and counted
    // (RunResult::dropped), so that a table of runs printing gigabytes holds a little of each. A
    // scripted run keeps the terminal's text whole: its steps wait for text in it.
    std::size_t kept_output = static_cast<std::size_t>(-1);
};

struct RunResult {
    std::string out;          // standard output (the terminal's text when stdout is on it)
    std::string err;          // standard error (the terminal's text when stderr is on it)
    std::string terminal;     // everything the pseudo-terminal showed (empty without one)
    int exit_code = -1;       // exit status, -1 when ended by a signal
    int signal = 0;           // signal that ended the process, 0 when it exited
    bool timed_out = false;   // killed by the runner after `timeout`
    int steps_done = 0;       // script steps completed
    long peak_rss_kib = 0;    // with RunOptions::measure_peak_memory: the program's peak resident memory
    double cpu_seconds = 0;   // and its user and system processor time
    std::size_t dropped = 0;  // bytes read past RunOptions::kept_output, of every stream

    // Everything above on a few lines, for assertion messages.
    std::string describe() const;
};

RunResult run(const RunOptions& options);

// Runs every process at once and returns their results in the same order: a table of runs that
// mostly wait (for a time limit, a slow answer) waits once rather than once for each run.
std::vector<RunResult> run_all(const std::vector<RunOptions>& options);

// Runs the built `vlx` with `args` and the environment `env` (nothing else set).
RunResult run_vlx(std::vector<std::string> args, std::map<std::string, std::string> env = {},
                  std::optional<std::string> stdin_data = std::nullopt);

}  // namespace vlx::test
