// The ticker: steps on its own thread until stopped, and a stop does not wait for the interval.
#include "util/ticker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vlx {
namespace {

TEST(Ticker, StepsOnItsOwnThreadUntilStopped) {
    std::atomic<int> steps = 0;
    std::atomic<bool> on_caller = false;
    auto caller = std::this_thread::get_id();
    Ticker ticker;
    ticker.start(std::chrono::milliseconds(1), [&] {
        on_caller = on_caller || std::this_thread::get_id() == caller;
        ++steps;
    });
    while (steps < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ticker.stop();
    int at_stop = steps;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(steps, at_stop);
    EXPECT_FALSE(on_caller);
    ticker.stop();  // again: nothing
}

TEST(Ticker, StopWakesALongInterval) {
    // An hour between steps: the test ends only if the stop wakes the thread.
    bool stepped = false;
    {
        Ticker ticker;
        ticker.start(std::chrono::hours(1), [&] { stepped = true; });
    }
    EXPECT_FALSE(stepped);
    Ticker never_started;
    never_started.stop();
}

}  // namespace
}  // namespace vlx
