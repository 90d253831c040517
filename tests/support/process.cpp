#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <stdexcept>

namespace vlx::test {
namespace {

using Clock = std::chrono::steady_clock;

// How long output is still read after the child has exited (a grandchild may hold the pipes).
constexpr auto kDrainGrace = std::chrono::milliseconds(2000);

[[noreturn]] void fail(const std::string& what, int err = errno) {
    throw std::runtime_error("process runner: " + what + ": " + std::strerror(err));
}

// Owns a file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept {
        reset(o.release());
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read, write;
};

Pipe make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) fail("pipe2");
    return {Fd(fds[0]), Fd(fds[1])};
}

void set_nonblocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Reads what is available into `into`, up to `kept` bytes of it, counting the rest in `dropped`;
// false at end of stream (EOF, or EIO from a terminal whose other side is closed).
bool read_some(int fd, std::string& into, std::size_t kept, std::size_t& dropped) {
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            const std::size_t got = static_cast<std::size_t>(n);
            const std::size_t room = into.size() < kept ? kept - into.size() : 0;
            into.append(buf, std::min(got, room));
            dropped += got - std::min(got, room);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;
        return false;
    }
}

// Writes to a non-blocking descriptor; returns the bytes taken, or -1 when the reader is gone.
ssize_t write_some(int fd, std::string_view data) {
    for (;;) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return 0;
        return -1;
    }
}

void ignore_sigpipe_once() {
    static const bool done = [] {
        ::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)done;
}

std::map<std::string, std::string> child_environment(const RunOptions& o) {
    auto env = o.env;
    bool runs_vlx =
        o.program == VLX_BINARY_PATH || std::find(o.args.begin(), o.args.end(), VLX_BINARY_PATH) != o.args.end();
    if (runs_vlx) {
        auto add = [&](const char* name, std::string ours) {
            if (env.count(name)) return;
            if (const char* own = std::getenv(name); own && *own) ours += std::string(":") + own;
            env[name] = ours;
        };
        std::string code = std::to_string(kSanitizerExitCode);
        std::string asan = "exitcode=" + code;
        // A library the test preloads (support/sleep_log.h) comes before the sanitizer's runtime.
        if (env.count("LD_PRELOAD")) asan += ":verify_asan_link_order=0";
        add("ASAN_OPTIONS", asan);
        add("UBSAN_OPTIONS", "exitcode=" + code + ":print_stacktrace=1");
    }
    return env;
}

std::string quote(const std::string& s) {
    std::string r = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            r += '\\';
            r += static_cast<char>(c);
        } else if (c == '\n') {
            r += "\\n";
        } else if (c == '\r') {
            r += "\\r";
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            r += buf;
        } else {
            r += static_cast<char>(c);
        }
    }
    return r + "\"";
}

}  // namespace

std::string RunResult::describe() const {
    std::string s;
    if (timed_out) s += "TIMED OUT; ";
    if (signal != 0) s += "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    else s += "exit status " + std::to_string(exit_code);
    s += "\n--- stdout ---\n" + quote(out) + "\n--- stderr ---\n" + quote(err);
    if (!terminal.empty()) s += "\n--- terminal ---\n" + quote(terminal);
    if (dropped != 0) s += "\n(" + std::to_string(dropped) + " bytes of output more, not kept)";
    return s + "\n";
}

RunResult run(const RunOptions& o) {
    if (o.measure_peak_memory) {
        // GNU time forks a small copy of itself for the program, so the peak is the program's own
        // (a child spawned from this process would carry this process's peak over its exec).
        char path[] = "/tmp/vlx-peak-XXXXXX";
        Fd report(::mkstemp(path));
        if (!report) throw std::runtime_error("process runner: cannot create the peak memory report");
        RunOptions timed = o;
        timed.measure_peak_memory = false;
        timed.program = "/usr/bin/time";
        timed.args = {"-f", "%M %U %S", "-o", path};
        std::string program = o.program;
        if (const char* other = std::getenv("VLX_TABLE_PROGRAM"); other && *other && program == VLX_BINARY_PATH) {
            program = other;
            if (const char* limit = std::getenv("VLX_TABLE_ADDRESS_LIMIT_KIB"); limit && *limit)
                timed.args.insert(timed.args.end(),
                                  {"prlimit", "--as=" + std::to_string(std::atoll(limit) * 1024), "--"});
        }
        timed.args.push_back(program);
        timed.args.insert(timed.args.end(), o.args.begin(), o.args.end());
        RunResult r = run(timed);
        std::string text(4096, '\0');
        ssize_t n = ::pread(report.get(), text.data(), text.size(), 0);
        ::unlink(path);
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        std::size_t last = text.rfind('\n');
        double user = 0, sys = 0;
        std::sscanf(text.c_str() + (last == std::string::npos ? 0 : last + 1), "%ld %lf %lf", &r.peak_rss_kib, &user,
                    &sys);
        r.cpu_seconds = user + sys;
        return r;
    }
    ignore_sigpipe_once();
    const bool use_pty = o.pty_stdin || o.pty_stdout || o.pty_stderr;
    if (!o.script.empty() && !use_pty) throw std::runtime_error("process runner: a script needs a pseudo-terminal");

    // Everything the child needs is prepared before posix_spawn.
    std::vector<std::string> argv_store;
    argv_store.push_back(o.program);
    argv_store.insert(argv_store.end(), o.args.begin(), o.args.end());
    std::vector<char*> argv;
    for (auto& a : argv_store) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_store;
    for (const auto& [k, v] : child_environment(o)) env_store.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);

    Fd master, slave;
    std::string slave_name;
    if (use_pty) {
        int m = -1, s = -1;
        winsize ws{};
        ws.ws_row = o.rows;
        ws.ws_col = o.cols;
        if (::openpty(&m, &s, nullptr, nullptr, &ws) != 0) fail("openpty");
        master.reset(m);
        slave.reset(s);
        ::fcntl(m, F_SETFD, FD_CLOEXEC);
        ::fcntl(s, F_SETFD, FD_CLOEXEC);
        // Runs start from several threads at once: ptsname's static buffer would let one run
        // open another's terminal.
        char name[128];
        if (int err = ::ptsname_r(m, name, sizeof name); err != 0) fail("ptsname_r", err);
        slave_name = name;
    }

    Pipe in_pipe, out_pipe, err_pipe;
    const bool stdin_pipe = !o.pty_stdin && o.stdin_data.has_value();
    if (stdin_pipe) in_pipe = make_pipe();
    if (!o.pty_stdout) out_pipe = make_pipe();
    if (!o.pty_stderr) err_pipe = make_pipe();

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    struct Cleanup {
        posix_spawn_file_actions_t* fa;
        posix_spawnattr_t* attr;
        ~Cleanup() {
            posix_spawn_file_actions_destroy(fa);
            posix_spawnattr_destroy(attr);
        }
    } cleanup{&fa, &attr};

    // The session starts before the file actions run, so opening the terminal's slave side
    // (without O_NOCTTY) makes it the controlling terminal. Only a scripted run gets one: its
    // typed interrupts and resizes signal the terminal's foreground group. When the controlling
    // process exits, the kernel hangs the terminal up and throws away what the child wrote that
    // the master side has not taken in yet, so a run without a script keeps no controlling
    // terminal and its last output is never lost to a busy machine.
    const int slave_flags = O_RDWR | (o.script.empty() ? O_NOCTTY : 0);
    int pty_fd = -1;  // first standard descriptor opened on the terminal
    auto on_pty = [&](int target) {
        if (pty_fd < 0) {
            posix_spawn_file_actions_addopen(&fa, target, slave_name.c_str(), slave_flags, 0);
            pty_fd = target;
        } else {
            posix_spawn_file_actions_adddup2(&fa, pty_fd, target);
        }
    };
    if (o.pty_stdin) on_pty(0);
    else if (stdin_pipe) posix_spawn_file_actions_adddup2(&fa, in_pipe.read.get(), 0);
    else posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (o.pty_stdout) on_pty(1);
    else posix_spawn_file_actions_adddup2(&fa, out_pipe.write.get(), 1);
    if (o.pty_stderr) on_pty(2);
    else posix_spawn_file_actions_adddup2(&fa, err_pipe.write.get(), 2);
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    if (!o.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, o.cwd.c_str());

    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, o.program.c_str(), &fa, &attr, argv.data(), envp.data());
    if (rc != 0) fail("cannot start " + o.program, rc);

    // Only the child keeps the writing ends; the slave side is closed here so that reading the
    // master reports EIO once every process has closed the terminal.
    in_pipe.read.reset();
    out_pipe.write.reset();
    err_pipe.write.reset();
    slave.reset();

    // Readable once the child has exited, so that its end wakes the wait below at once. (The C
    // library's declaration of pidfd_open lacks C linkage.)
    Fd exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

    RunResult r;
    const std::size_t terminal_kept = o.script.empty() ? o.kept_output : static_cast<std::size_t>(-1);
    const auto start = Clock::now();
    const auto deadline = start + o.timeout;
    std::optional<Clock::time_point> exited_at;
    std::string_view pending_stdin = stdin_pipe ? std::string_view(*o.stdin_data) : std::string_view();
    if (stdin_pipe) {
        set_nonblocking(in_pipe.write.get());
        if (pending_stdin.empty()) in_pipe.write.reset();
    }
    if (out_pipe.read) set_nonblocking(out_pipe.read.get());
    if (err_pipe.read) set_nonblocking(err_pipe.read.get());
    if (master) set_nonblocking(master.get());

    // Terminal script state.
    size_t step = 0;
    size_t search_from = 0;
    bool text_seen = false;                     // the step's text has appeared, its condition not yet held
    std::optional<Clock::time_point> step_due;  // set once the step's text has appeared and its condition held
    std::string to_terminal;                    // bytes of the current step not yet written

    bool reaped = false;
    int status = 0;
    auto reap = [&](bool block) {
        if (reaped) return;
        pid_t w;
        do w = ::waitpid(pid, &status, block ? 0 : WNOHANG);
        while (w < 0 && errno == EINTR);
        if (w == pid) {
            reaped = true;
            exited_at = Clock::now();
        }
    };

    for (;;) {
        reap(false);
        const auto now = Clock::now();
        bool streams_open = out_pipe.read || err_pipe.read || master;
        if (reaped && (!streams_open || now - *exited_at > kDrainGrace)) break;
        if (!reaped && now >= deadline) {
            ::kill(-pid, SIGKILL);
            r.timed_out = true;
            reap(true);
            // Collect what is already buffered, without waiting for more.
            if (out_pipe.read) read_some(out_pipe.read.get(), r.out, o.kept_output, r.dropped);
            if (err_pipe.read) read_some(err_pipe.read.get(), r.err, o.kept_output, r.dropped);
            if (master) read_some(master.get(), r.terminal, terminal_kept, r.dropped);
            break;
        }

        // Advance the terminal script.
        while (master && step < o.script.size()) {
            const auto& s = o.script[step];
            if (!step_due) {
                if (!text_seen && !s.wait_for.empty()) {
                    auto pos = r.terminal.find(s.wait_for, search_from);
                    if (pos == std::string::npos) break;
                    search_from = pos + s.wait_for.size();
                }
                text_seen = true;
                if (s.until && !s.until()) break;
                text_seen = false;
                step_due = now + s.delay;
                to_terminal = s.send;
            }
            if (Clock::now() < *step_due) break;
            if (!to_terminal.empty()) {
                ssize_t n = write_some(master.get(), to_terminal);
                if (n < 0) to_terminal.clear();
                else to_terminal.erase(0, static_cast<size_t>(n));
                if (!to_terminal.empty()) break;
            }
            if (s.resize) {
                winsize ws{};
                ws.ws_row = s.resize->first;
                ws.ws_col = s.resize->second;
                ::ioctl(master.get(), TIOCSWINSZ, &ws);
            }
            if (s.signal != 0) ::kill(s.signal_child_only ? pid : -pid, s.signal);
            ++step;
            r.steps_done = static_cast<int>(step);
            step_due.reset();
        }

        std::vector<pollfd> fds;
        if (out_pipe.read) fds.push_back({out_pipe.read.get(), POLLIN, 0});
        if (err_pipe.read) fds.push_back({err_pipe.read.get(), POLLIN, 0});
        if (master) {
            short ev = POLLIN;
            if (!to_terminal.empty() && step_due && Clock::now() >= *step_due) ev |= POLLOUT;
            fds.push_back({master.get(), ev, 0});
        }
        if (in_pipe.write) fds.push_back({in_pipe.write.get(), POLLOUT, 0});
        if (!reaped && exited) fds.push_back({exited.get(), POLLIN, 0});

        // Wake up often enough to notice script delays, conditions and the deadline (and the
        // child's exit, should the kernel offer no pidfd).
        int wait_ms = 10;
        if (!reaped && streams_open && !in_pipe.write && !step_due) wait_ms = 20;
        if (!reaped) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait_ms = static_cast<int>(std::clamp<decltype(left)>(left, 0, wait_ms));
        }
        ::poll(fds.data(), fds.size(), wait_ms);

        for (const auto& p : fds) {
            if (p.revents == 0) continue;
            if (p.fd == in_pipe.write.get()) {
                ssize_t n = write_some(p.fd, pending_stdin);
                if (n < 0) pending_stdin = {};
                else pending_stdin.remove_prefix(static_cast<size_t>(n));
                if (pending_stdin.empty()) in_pipe.write.reset();
            } else if (p.fd == out_pipe.read.get()) {
                if (!read_some(p.fd, r.out, o.kept_output, r.dropped)) out_pipe.read.reset();
            } else if (p.fd == err_pipe.read.get()) {
                if (!read_some(p.fd, r.err, o.kept_output, r.dropped)) err_pipe.read.reset();
            } else if (p.fd == master.get() && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
                if (!read_some(p.fd, r.terminal, terminal_kept, r.dropped)) master.reset();
            }
        }
    }
    // A process left in the group still holds the output open: leave no stray behind. (While
    // it lives, the group's id cannot have been given to another process.)
    if (!r.timed_out && (out_pipe.read || err_pipe.read || master)) ::kill(-pid, SIGKILL);

    if (WIFEXITED(status)) {
        r.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.signal = WTERMSIG(status);
    }
    if (o.pty_stdout) r.out = r.terminal;
    if (o.pty_stderr) r.err = r.terminal;
    return r;
}

std::vector<RunResult> run_all(const std::vector<RunOptions>& options) {
    std::vector<std::future<RunResult>> running;
    running.reserve(options.size());
    for (const RunOptions& o : options) running.push_back(std::async(std::launch::async, [&o] { return run(o); }));
    std::vector<RunResult> results;
    results.reserve(running.size());
    for (auto& r : running) results.push_back(r.get());
    return results;
}

TerminalStep type_when(std::string text, std::string bytes, std::chrono::milliseconds delay) {
    TerminalStep s;
    s.wait_for = std::move(text);
    s.delay = delay;
    s.send = std::move(bytes);
    return s;
}

TerminalStep type_after(std::chrono::milliseconds delay, std::string bytes) {
    return type_when("", std::move(bytes), delay);
}

TerminalStep resize_when(std::string text, unsigned short rows, unsigned short cols) {
    TerminalStep s;
    s.wait_for = std::move(text);
    s.resize = std::pair{rows, cols};
    return s;
}

TerminalStep signal_when(std::string text, int signal) {
    TerminalStep s;
    s.wait_for = std::move(text);
    s.signal = signal;
    return s;
}

TerminalStep signal_once(std::function<bool()> condition, int signal) {
    TerminalStep s;
    s.until = std::move(condition);
    s.signal = signal;
    return s;
}

RunResult run_vlx(std::vector<std::string> args, std::map<std::string, std::string> env,
                  std::optional<std::string> stdin_data) {
    RunOptions o;
    o.args = std::move(args);
    o.env = std::move(env);
    o.stdin_data = std::move(stdin_data);
    return run(o);
}

}  // namespace vlx::test
