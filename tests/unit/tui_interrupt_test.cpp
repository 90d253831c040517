// The interrupt latch takes a held signal only when it comes back to the main thread.
#include "tui/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "fd_capture.h"
#include "other_thread_signals.h"
#include "util/signal_cleanup.h"

namespace vlx::tui {
namespace {

TEST(InterruptLatch, AHeldSignalAnotherThreadTakesWaitsForTheHold) {
    test::Pipe leave;
    {
        InterruptLatch latch(leave.write_fd(), "left");
        test::UnblockedThread library_thread;
        {
            SignalHold hold;
            ::kill(::getpid(), SIGTERM);
            EXPECT_TRUE(test::wait_until_passed_here(SIGTERM));
            EXPECT_EQ(latch.signal(), 0);
        }
        EXPECT_EQ(latch.signal(), SIGTERM);
    }
    EXPECT_EQ(leave.drain(), "left");
}

}  // namespace
}  // namespace vlx::tui
