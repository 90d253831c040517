// Ending a terminal loop cleanly on SIGINT or SIGTERM.
//
// While an InterruptLatch lives, the first SIGINT or SIGTERM does not end the
// process: the handler writes the latch's leave sequence (for example "show
// the cursor") at once, records the signal and wakes `sleep_for`; the loop
// then returns through its normal way out. A second signal takes the default
// course. The handler uses only async-signal-safe calls.
//
//     tui::InterruptLatch latch(std_stream_fd(StdStream::Err), "\x1b[?25h");
//     while (!latch.signal()) {
//         draw();
//         if (!latch.sleep_for(interval)) break;
//     }
//     if (int sig = latch.signal()) return interrupted_error(sig);
#pragma once

#include <signal.h>

#include <chrono>
#include <string_view>

#include "output.h"

namespace vlx::tui {

class InterruptLatch {
public:
    // Only one latch may live at a time. `leave_sequence` (at most 255 bytes)
    // is written to `fd` when a signal arrives.
    InterruptLatch(int fd, std::string_view leave_sequence);
    InterruptLatch(StdStreamFd fd, std::string_view leave_sequence) : InterruptLatch(fd.number(), leave_sequence) {}
    ~InterruptLatch();
    InterruptLatch(const InterruptLatch&) = delete;
    InterruptLatch& operator=(const InterruptLatch&) = delete;

    // The signal that arrived, or 0.
    int signal() const;
    // Sleeps for `duration`; false when a signal arrived before or during it.
    bool sleep_for(std::chrono::milliseconds duration) const;
};

// While it lives, SIGINT and SIGQUIT are ignored: a child that owns the
// terminal (an editor, a pager) handles Ctrl-C and Ctrl-\ and this process
// waits for it. Children started meanwhile get the default dispositions back.
class TerminalSignalsIgnored {
public:
    TerminalSignalsIgnored();
    ~TerminalSignalsIgnored();
    TerminalSignalsIgnored(const TerminalSignalsIgnored&) = delete;
    TerminalSignalsIgnored& operator=(const TerminalSignalsIgnored&) = delete;

private:
    struct sigaction old_int_ {};
    struct sigaction old_quit_ {};
};

}  // namespace vlx::tui
