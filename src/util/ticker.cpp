#include "util/ticker.h"

#include <system_error>
#include <utility>

#include "util/signal_cleanup.h"

namespace vlx {

void Ticker::start(std::chrono::milliseconds interval, std::function<void()> step) {
    try {
        thread_ = std::thread([this, interval, step = std::move(step)] { run(interval, step); });
    } catch (const std::system_error&) {
        // No thread to be had (the process is at its limit): the spinner or bar stands still.
    }
}

Ticker::~Ticker() { stop(); }

void Ticker::run(std::chrono::milliseconds interval, const std::function<void()>& step) {
    SignalHold signals;  // the signals that end the program are the main thread's
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, interval, [this] { return stopped_; })) {
        lock.unlock();
        step();
        lock.lock();
    }
}

void Ticker::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace vlx
