// A thread that takes signals the way a library's thread does (nothing blocked), a look at the
// signals waiting for the calling thread alone, and a child process that sends itself a signal
// during a hold, for tests of handlers that leave SIGINT, SIGTERM and SIGHUP to the main thread.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include "fd_capture.h"
#include "util/signal_cleanup.h"

namespace vlx::test {

// Runs until destroyed with SIGINT, SIGTERM and SIGHUP unblocked, waiting in poll(), which a
// handler interrupts; a signal that the main thread holds goes to this thread.
class UnblockedThread {
public:
    UnblockedThread() {
        if (::pipe(stop_) != 0) stop_[0] = stop_[1] = -1;
        thread_ = std::thread([this] {
            sigset_t taken;
            sigemptyset(&taken);
            for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&taken, signal_number);
            (void)::pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
            struct pollfd stop {
                stop_[0], POLLIN, 0
            };
            while (::poll(&stop, 1, -1) < 0 && errno == EINTR) {
            }
        });
    }
    ~UnblockedThread() {
        (void)::write(stop_[1], "x", 1);
        thread_.join();
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    UnblockedThread(const UnblockedThread&) = delete;
    UnblockedThread& operator=(const UnblockedThread&) = delete;

private:
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

// Whether `signal_number` waits for the calling thread alone (sent to it, not to the process).
inline bool pending_for_this_thread(int signal_number) {
    std::ifstream status("/proc/thread-self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigPnd:", 0) != 0) continue;
        std::uint64_t mask = std::stoull(line.substr(7), nullptr, 16);
        return (mask >> (signal_number - 1)) & 1u;
    }
    return false;
}

// Waits until a signal sent to the process has been passed on to the calling thread; false when
// it never is (another thread acted on it), after a wait far beyond any machine's delay.
inline bool wait_until_passed_here(int signal_number) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!pending_for_this_thread(signal_number)) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        ::usleep(1000);
    }
    return true;
}

struct HeldChild {
    // "kept": the signal reached the main thread while the hold lasted and `intact` still held
    // then ("lost" otherwise); " lived" follows when the process outlived the hold.
    std::string said;
    int status = 0;  // the child's wait status
};

// Forks a child that keeps what `prepare` returns (handlers, registered paths) alive, starts an
// UnblockedThread, takes a SignalHold in its main thread, sends `signal_number` to its process
// and reports on it.
template <class Prepare, class Intact>
HeldChild send_during_hold_in_child(int signal_number, Prepare prepare, Intact intact) {
    HeldChild result;
    Pipe report;
    pid_t child = ::fork();
    if (child == 0) {
        auto kept_alive = prepare();
        UnblockedThread library_thread;
        {
            SignalHold hold;
            ::kill(::getpid(), signal_number);
            bool passed = wait_until_passed_here(signal_number);
            (void)::write(report.write_fd(), passed && intact() ? "kept" : "lost", 4);
        }
        (void)::write(report.write_fd(), " lived", 6);
        ::_exit(0);
    }
    result.said = report.drain();
    (void)::waitpid(child, &result.status, 0);
    return result;
}

}  // namespace vlx::test
