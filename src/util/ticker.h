// A thread that calls a function at a fixed interval until it is stopped: what turns the
// spinner and redraws the progress bar.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vlx {

class Ticker {
public:
    Ticker() = default;
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;
    // Stops.
    ~Ticker();

    // Calls `step` every `interval` on a new thread, which leaves the signals that end the
    // program to the main thread, until `stop`. Once only.
    void start(std::chrono::milliseconds interval, std::function<void()> step);
    // Wakes the thread at once and waits for it to end (unless called from the step itself): no
    // step starts after this returns. Stopping again, or a ticker that never ran, does nothing.
    void stop();

private:
    void run(std::chrono::milliseconds interval, const std::function<void()>& step);

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace vlx
