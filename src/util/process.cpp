/*
 * Starts child programs with posix_spawnp and collects their exit status, with or without their
 * output. spawn_process turns a ProcessSpec into file actions, signal settings, arguments and
 * environment, then gives the parent's pipe ends to a ChildProcess. That object owns the pid until
 * a completed wait or detach sets it to -1; otherwise its destructor waits. Both waits close the
 * pipes first, so output has to be read before them, as run_captured does with poll and a
 * BoundedTail per stream.
 */
#include "util/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace vlx {

namespace {

// An inherited entry whose name is in env_set is left out before the new ones are appended; with
// both present, which one counts would be up to the child.
std::vector<std::string> child_environment(const ProcessSpec& spec) {
    std::vector<std::string> env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        std::string_view name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& [key, value] : spec.env_set) replaced = replaced || key == name;
        if (!replaced) env.emplace_back(text);
    }
    for (const auto& [key, value] : spec.env_set) env.push_back(key + "=" + value);
    return env;
}

// Releases everything on each return path of spawn_process. In pipes[fd], 0 is the read end and 1
// the write end; ends not moved out are closed with it, without which the parent would never see
// end of file on the child's output.
struct SpawnResources {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    UniqueFd pipes[3][2];
    SpawnResources() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnResources() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      in_(std::move(other.in_)),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // Collects the child held so far, which blocks until it ends; overwriting the pid would
        // leave it uncollected.
        if (pid_ > 0) (void)wait();
        pid_ = std::exchange(other.pid_, -1);
        in_ = std::move(other.in_);
        out_ = std::move(other.out_);
        err_ = std::move(other.err_);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) (void)wait();
    close_pipes();
}

void ChildProcess::close_stdin() { (void)in_.close(); }

void ChildProcess::close_pipes() {
    (void)in_.close();
    (void)out_.close();
    (void)err_.close();
}

// Takes a wait status, or -1 for a failed waitpid, which becomes code 127. Clearing the pid keeps
// a later wait from hitting a number the system may have reused.
ExitStatus ChildProcess::finished(int raw) {
    pid_ = -1;
    ExitStatus status;
    if (raw == -1) status.code = 127;
    else if (WIFEXITED(raw)) status.code = WEXITSTATUS(raw);
    else if (WIFSIGNALED(raw)) status.signal = WTERMSIG(raw);
    return status;
}

// Closing the pipes first keeps the wait from hanging: a child reading its input gets end of file,
// and one writing to a full pipe gets an error instead of blocking.
ExitStatus ChildProcess::wait() {
    close_pipes();
    if (pid_ <= 0) return ExitStatus{};
    int raw = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &raw, 0);
    } while (r < 0 && errno == EINTR);
    return finished(r < 0 ? -1 : raw);
}

// Asks every 20 ms, and before looking at the deadline, so a limit of 0 still asks once. On
// nullopt the pid stays set, leaving the caller to wait again or detach, but the pipes are already
// closed.
std::optional<ExitStatus> ChildProcess::wait_for(std::chrono::milliseconds limit) {
    close_pipes();
    if (pid_ <= 0) return ExitStatus{};
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        int raw = 0;
        pid_t r = ::waitpid(pid_, &raw, WNOHANG);
        if (r < 0 && errno == EINTR) continue;
        if (r != 0) return finished(r < 0 ? -1 : raw);
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void ChildProcess::detach() {
    close_pipes();
    pid_ = -1;
}

Result<ChildProcess> spawn_process(const ProcessSpec& spec) {
    int start_error = 0;
    return spawn_process(spec, start_error);
}

Result<ChildProcess> spawn_process(const ProcessSpec& spec, int& start_error) {
    std::string name = spec.argv.empty() ? std::string() : spec.argv.front();
    start_error = 0;
    auto failure = [&](int err) {
        start_error = err;
        return CliError::io("Failed to start " + name, os_error_cause(err));
    };
    if (spec.argv.empty()) return failure(EINVAL);

    SpawnResources res;
    const StdioMode modes[3] = {spec.in, spec.out, spec.err};
    for (int fd = 0; fd < 3; ++fd) {
        switch (modes[fd]) {
            case StdioMode::Inherit: break;
            case StdioMode::Null:
                posix_spawn_file_actions_addopen(&res.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
                break;
            case StdioMode::Pipe: {
                int ends[2];
                // Close-on-exec keeps these ends out of other children started meanwhile; the copy
                // dup2 makes in this child is without the flag.
                if (::pipe2(ends, O_CLOEXEC) != 0) return failure(errno);
                res.pipes[fd][0] = UniqueFd(ends[0]);
                res.pipes[fd][1] = UniqueFd(ends[1]);
                posix_spawn_file_actions_adddup2(&res.actions, ends[fd == 0 ? 0 : 1], fd);
                break;
            }
        }
    }
    // File actions run in the order they were added: closing from 3 up any earlier would take away
    // the pipe ends that the dup2 actions copy.
    posix_spawn_file_actions_addclosefrom_np(&res.actions, 3);
    if (spec.cwd) posix_spawn_file_actions_addchdir_np(&res.actions, spec.cwd->c_str());

    // Ignored signals and the blocked mask survive an exec, so both are reset for the child.
    // SIGKILL and SIGSTOP are taken out because their action cannot be changed.
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&res.attr, &defaults);
    posix_spawnattr_setsigmask(&res.attr, &empty);
    posix_spawnattr_setflags(&res.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    for (const auto& word : spec.argv) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_storage;
    std::vector<char*> envp;
    char** env = environ;
    if (!spec.env_set.empty()) {
        env_storage = child_environment(spec);
        // Pointers are taken once env_storage is complete, since growing it could move the
        // strings.
        for (auto& entry : env_storage) envp.push_back(entry.data());
        envp.push_back(nullptr);
        env = envp.data();
    }

    pid_t pid = -1;
    int err = ::posix_spawnp(&pid, argv[0], &res.actions, &res.attr, argv.data(), env);
    // posix_spawnp returns its error and does not report it through errno.
    if (err != 0) return failure(err);

    ChildProcess child;
    child.pid_ = pid;
    child.in_ = std::move(res.pipes[0][1]);
    child.out_ = std::move(res.pipes[1][0]);
    child.err_ = std::move(res.pipes[2][0]);
    return child;
}

Result<ExitStatus> run_process(const ProcessSpec& spec) {
    VLX_TRY_ASSIGN(ChildProcess child, spawn_process(spec));
    return child.wait();
}

// Lets the buffer grow to just under twice the limit between cuts. With a limit of 100, 150 bytes
// held and 60 added make 210, cut to the last 100.
void BoundedTail::append(std::string_view bytes) {
    if (bytes.empty()) return;
    if (bytes.size() >= limit_) {
        // A chunk of exactly the limit into an empty buffer loses nothing, so it does not count as
        // truncated.
        truncated_ = truncated_ || !buffer_.empty() || bytes.size() > limit_;
        buffer_.assign(bytes.substr(bytes.size() - limit_));
        return;
    }
    buffer_.append(bytes);
    // Trimmed in batches, so that many small writes cost linear time.
    if (buffer_.size() >= 2 * limit_) {
        buffer_.erase(0, buffer_.size() - limit_);
        truncated_ = true;
    }
}

// Makes the final cut to the limit, which may be the first loss; truncated() is therefore read
// after it.
std::string BoundedTail::take() {
    if (buffer_.size() > limit_) {
        buffer_.erase(0, buffer_.size() - limit_);
        truncated_ = true;
    }
    return std::move(buffer_);
}

Result<CapturedRun> run_captured(ProcessSpec spec, std::size_t limit) {
    spec.out = StdioMode::Pipe;
    spec.err = StdioMode::Pipe;
    VLX_TRY_ASSIGN(ChildProcess child, spawn_process(spec));
    BoundedTail out(limit);
    BoundedTail err(limit);
    struct Stream {
        int fd;
        BoundedTail* tail;
    };
    // Both streams are read in one loop, since a child blocked on one full pipe would never finish
    // the other.
    std::vector<Stream> open = {{child.stdout_fd(), &out}, {child.stderr_fd(), &err}};
    char buffer[16384];
    while (!open.empty()) {
        std::vector<pollfd> fds;
        for (const Stream& s : open) fds.push_back({s.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;  // wait() below closes the pipes
        }
        // Goes backwards so that erasing a finished stream leaves the indexes still to visit
        // matching in fds and open.
        for (std::size_t i = fds.size(); i-- > 0;) {
            if (fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                open[i].tail->append(std::string_view(buffer, static_cast<std::size_t>(n)));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    CapturedRun run;
    run.status = child.wait();
    run.out_tail = out.take();
    run.err_tail = err.take();
    run.out_truncated = out.truncated();
    run.err_truncated = err.truncated();
    return run;
}

// A final newline adds no empty line: "a\nb\r\nc\n" with a count of 2 gives "b\nc".
std::string last_lines(std::string_view text, std::size_t count) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    std::size_t first = lines.size() > count ? lines.size() - count : 0;
    std::string out;
    for (std::size_t i = first; i < lines.size(); ++i) {
        if (i > first) out += '\n';
        out += lines[i];
    }
    return out;
}

// Relative entries are taken from base, and an empty one means base itself: "/usr/bin::tools"
// tries /usr/bin, base, then base/tools. The regular-file test is needed because directories can
// pass X_OK too.
bool find_on_search_path(std::string_view name, std::string_view search_path, const std::filesystem::path& base) {
    if (name.empty() || name.find('/') != std::string_view::npos) return false;
    while (true) {
        std::size_t colon = search_path.find(':');
        std::filesystem::path dir(std::string(search_path.substr(0, colon)));
        std::filesystem::path candidate = (dir.is_absolute() ? dir : base / dir) / std::string(name);
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        if (colon == std::string_view::npos) return false;
        search_path.remove_prefix(colon + 1);
    }
}

}  // namespace vlx
