// The interrupt latch takes a held signal only when it comes back to the main thread.
#include "tui/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "other_thread_signals.h"
#include "util/signal_cleanup.h"

namespace vlx::tui {
namespace {

TEST(InterruptLatch, AHeldSignalAnotherThreadTakesWaitsForTheHold) {
    int leave[2];
    ASSERT_EQ(::pipe(leave), 0);
    {
        InterruptLatch latch(leave[1], "left");
        test::UnblockedThread library_thread;
        {
            SignalHold hold;
            ::kill(::getpid(), SIGTERM);
            EXPECT_TRUE(test::wait_until_passed_here(SIGTERM));
            EXPECT_EQ(latch.signal(), 0);
        }
        EXPECT_EQ(latch.signal(), SIGTERM);
    }
    ::close(leave[1]);
    std::string written;
    char buffer[16];
    ssize_t n;
    while ((n = ::read(leave[0], buffer, sizeof buffer)) > 0) written.append(buffer, static_cast<std::size_t>(n));
    ::close(leave[0]);
    EXPECT_EQ(written, "left");
}

}  // namespace
}  // namespace vlx::tui
