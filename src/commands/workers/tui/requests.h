// The background requests of the worker browser: each TuiAction becomes one request task on the
// internal RPC client's event loop (two requests in a row for Trigger and SetPaused: the change,
// then the sync status read again). Tasks run concurrently on the loop's thread and are collected
// in completion order; a task dropped unfinished (the browser quits) is cancelled and leaves no
// trace.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>

#include "commands/workers/tui/actions.h"
#include "rpc/client.h"

namespace vlx::workers::tui {

// One stage of a task: the transfer it waits for (none: finish at once) and what to do with
// the transfer's result, which is the task's result or its next stage.
struct TaskStage;
struct TaskWait {
    std::optional<http::HttpClient::TransferId> transfer;
    std::function<TaskStage(Result<http::Response>)> finish;
};
struct TaskStage {
    std::variant<TuiLoadResult, TaskWait> value;
};

// Starts the request task of `action` on `client` (its first stage).
TaskWait make_load_task(InternalApiClient& client, const TuiAction& action);

// The running request tasks of the browser, polled together.
class RequestSet {
public:
    explicit RequestSet(
        InternalApiClient& client, std::function<Clock::time_point()> now = [] { return Clock::now(); })
        : client_(client), now_(std::move(now)) {}
    ~RequestSet();
    RequestSet(const RequestSet&) = delete;
    RequestSet& operator=(const RequestSet&) = delete;

    // Starts the task of `action` (make_load_future): its label, method text and identity are
    // kept for the outcome.
    void start(const TuiAction& action);
    // The next finished task's outcome, when one has finished (does not wait).
    std::optional<LoadOutcome> take_finished();
    bool empty() const { return running_.empty() && ready_.empty(); }
    std::size_t size() const { return running_.size() + ready_.size(); }

private:
    struct Entry {
        std::optional<LoadRequest> request;
        std::optional<std::string> label;
        std::string_view method;
        Clock::time_point started;
        TaskWait wait;
    };
    // Runs `entry` on with a transfer's result until it waits again or is done.
    void advance(Entry entry, Result<http::Response> sent);
    void enqueue(Entry entry);

    InternalApiClient& client_;
    std::function<Clock::time_point()> now_;
    std::map<http::HttpClient::TransferId, Entry> running_;
    std::deque<LoadOutcome> ready_;
};

}  // namespace vlx::workers::tui
