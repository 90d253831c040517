/*
 * Turns the first SIGINT or SIGTERM into a flag and a wake-up that a loop can act on. The handler
 * gets nothing but a signal number, so it shares the file-level g_latch with the InterruptLatch
 * methods. The constructor fills that state before it installs the handlers, and the destructor
 * takes the handlers out before it closes the pipe.
 */
#include "tui/interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "util/fd_io.h"
#include "util/signal_cleanup.h"
#include "util/unique_fd.h"

namespace vlx::tui {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};
constexpr std::size_t kMaxLeave = 256;

struct LatchState {
    std::atomic<int> signal{0};
    int fd = -1;
    char leave[kMaxLeave] = {};
    std::size_t leave_length = 0;
    UniqueFd wake_read;
    UniqueFd wake_write;
    struct sigaction previous[std::size(kSignals)] = {};
    bool installed[std::size(kSignals)] = {};
};

LatchState g_latch;

void on_signal(int signal_number) {
    if (pass_signal_to_main_thread(signal_number)) return;
    // The handler may run between a failed call and the code that reads errno, so errno is put
    // back on the way out.
    int saved_errno = errno;
    int expected = 0;
    // Only the first signal finds 0 here; a later one, of either kind, fails the exchange.
    if (!g_latch.signal.compare_exchange_strong(expected, signal_number)) {
        // The second signal: the process ends as it would have without us.
        remove_registered_paths();
        ::signal(signal_number, SIG_DFL);
        (void)::raise(signal_number);
        errno = saved_errno;
        return;
    }
    (void)write_fd_all(g_latch.fd, std::string_view(g_latch.leave, g_latch.leave_length));
    if (g_latch.wake_write.valid()) (void)write_fd_all(g_latch.wake_write.get(), "x");
    errno = saved_errno;
}

}  // namespace

InterruptLatch::InterruptLatch(int fd, std::string_view leave_sequence) {
    g_latch.signal.store(0);
    g_latch.fd = fd;
    // A longer sequence is cut to 255 bytes; the handler goes by leave_length and needs no
    // terminating zero.
    g_latch.leave_length = std::min(leave_sequence.size(), kMaxLeave - 1);
    std::memcpy(g_latch.leave, leave_sequence.data(), g_latch.leave_length);
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
        g_latch.wake_read = UniqueFd(wake[0]);
        g_latch.wake_write = UniqueFd(wake[1]);
    }
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction action {};
        action.sa_handler = &on_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        g_latch.installed[i] = ::sigaction(kSignals[i], &action, &g_latch.previous[i]) == 0;
    }
}

InterruptLatch::~InterruptLatch() {
    // The old handlers come back first, so on_signal cannot run against a closed pipe.
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (g_latch.installed[i]) (void)::sigaction(kSignals[i], &g_latch.previous[i], nullptr);
        g_latch.installed[i] = false;
    }
    (void)g_latch.wake_read.close();
    (void)g_latch.wake_write.close();
}

int InterruptLatch::signal() const { return g_latch.signal.load(); }

bool InterruptLatch::sleep_for(std::chrono::milliseconds duration) const {
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + duration;
    while (signal() == 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return true;
        // A signal that lands after the loop's check but before poll has left a byte in the pipe,
        // so poll returns at once.
        struct pollfd wake {
            g_latch.wake_read.get(), POLLIN, 0
        };
        // The count was rounded down, so 2.7 ms left waits 3 ms; longer sleeps go round in slices
        // of at most a minute.
        int timeout = static_cast<int>(std::min<long long>(left.count() + 1, 60'000));
        // Without a pipe nothing can wake the sleep, so it checks the flag at least every 100 ms
        // or so.
        if (!g_latch.wake_read.valid()) {
            ::usleep(static_cast<useconds_t>(std::min(timeout, 100)) * 1000);
        } else {
            (void)::poll(&wake, 1, timeout);
        }
    }
    return false;
}

TerminalSignalsIgnored::TerminalSignalsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &old_int_);
    ::sigaction(SIGQUIT, &ignore, &old_quit_);
}

TerminalSignalsIgnored::~TerminalSignalsIgnored() {
    ::sigaction(SIGINT, &old_int_, nullptr);
    ::sigaction(SIGQUIT, &old_quit_, nullptr);
}

}  // namespace vlx::tui
