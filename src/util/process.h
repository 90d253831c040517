// Starting programs without a shell: posix_spawnp with an argument vector, each standard
// stream inherited, connected to a pipe, or /dev/null; and waiting for the exit status.
//
//   ProcessSpec spec{{"git", "rev-parse", "HEAD"}};
//   spec.out = StdioMode::Pipe;
//   spec.err = StdioMode::Null;
//   Result<ChildProcess> child = spawn_process(spec);     // CliError::Io on failure
//   read_fd_all(child->stdout_fd(), head);                  // then
//   ExitStatus status = child->wait();
//
// The child gets the parent's environment (plus `env_set`), descriptors other than 0-2 are not
// inherited (the program's own are opened close-on-exec), and its signal mask and dispositions
// are reset to the defaults.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error.h"
#include "util/unique_fd.h"

namespace vlx {

enum class StdioMode { Inherit, Pipe, Null };

struct ProcessSpec {
    std::vector<std::string> argv;  // argv[0] is looked up on PATH when it has no "/"
    StdioMode in = StdioMode::Inherit;
    StdioMode out = StdioMode::Inherit;
    StdioMode err = StdioMode::Inherit;
    std::optional<std::filesystem::path> cwd{};
    // Variables set (or replaced) in the child's environment.
    std::vector<std::pair<std::string, std::string>> env_set{};
};

struct ExitStatus {
    std::optional<int> code;  // exit code when the process exited
    int signal = 0;           // signal that ended it, else 0

    bool success() const { return code && *code == 0; }
    // The exit code, or 128 + the signal number.
    int shell_status() const { return code ? *code : 128 + signal; }
};

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child that was never waited for is waited for here (its pipes closed first).
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    // The parent's ends of the pipes; -1 for streams that are not piped.
    int stdin_fd() const { return in_.get(); }
    int stdout_fd() const { return out_.get(); }
    int stderr_fd() const { return err_.get(); }
    void close_stdin();

    // Waits for the process to end (retrying interrupted waits); closes the pipes first. A
    // process that cannot be waited for counts as exit code 127.
    ExitStatus wait();
    // The same, for at most `limit` (looking every 20 ms): no status when it still runs then.
    std::optional<ExitStatus> wait_for(std::chrono::milliseconds limit);
    // Lets a running process go on alone: it is no longer waited for, here or on destruction.
    void detach();

private:
    friend Result<ChildProcess> spawn_process(const ProcessSpec& spec, int& start_error);
    void close_pipes();

    // The status of a finished wait for the process (raw as waitpid gives it, or -1 when the
    // wait failed); the process is then forgotten.
    ExitStatus finished(int raw);

    pid_t pid_ = -1;
    UniqueFd in_;
    UniqueFd out_;
    UniqueFd err_;
};

// Starts the program. Failure (not found, not executable, pipes) is CliError::Io
// "Failed to start <argv[0]>" with the system error as cause.
Result<ChildProcess> spawn_process(const ProcessSpec& spec);
// The same, with the errno of a failed start in `start_error` (0 when it started), so a
// caller can tell a program that is not installed (ENOENT) from other failures.
Result<ChildProcess> spawn_process(const ProcessSpec& spec, int& start_error);

// Starts the program and waits for it (its streams as the spec says; pipes
// are closed unread).
Result<ExitStatus> run_process(const ProcessSpec& spec);

// Keeps the last `limit` bytes written to it.
class BoundedTail {
public:
    explicit BoundedTail(std::size_t limit) : limit_(limit) {}
    void append(std::string_view bytes);
    // The kept bytes.
    std::string take();
    // Whether bytes were dropped from the front.
    bool truncated() const { return truncated_; }

private:
    std::size_t limit_;
    std::string buffer_;
    bool truncated_ = false;
};

struct CapturedRun {
    ExitStatus status;
    // The end of each stream, at most the limit given to run_captured.
    std::string out_tail;
    std::string err_tail;
    bool out_truncated = false;
    bool err_truncated = false;
};

// Starts the program with standard output and standard error piped (whatever
// the spec says for them), drains both with poll(2) so that neither can block
// the child, keeps the last `limit` bytes of each, and waits for it.
Result<CapturedRun> run_captured(ProcessSpec spec, std::size_t limit = 256 * 1024);

// The last `count` lines of `text` (line ends "\n" or "\r\n" removed), joined with "\n".
std::string last_lines(std::string_view text, std::size_t count);

// Whether an executable regular file `name` is in one of the entries of
// `search_path` (":"-separated; a relative or empty entry is taken against
// `base`, which must be absolute). The bare name only, no extensions.
bool find_on_search_path(std::string_view name, std::string_view search_path, const std::filesystem::path& base);

}  // namespace vlx
