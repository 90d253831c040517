/*
 * Runs the browser's actions as HTTP calls and queues what comes of them. Starting an action
 * yields a wait: a transfer id and a callback for its answer. The request set files waits by
 * transfer id; when the client reports a finished transfer, the callback turns the answer into
 * either a result, which joins the ready queue, or a further wait, which is filed again. Failed
 * calls take the same path, so an error reaches the caller inside a result.
 */
#include "commands/workers/tui/requests.h"

#include <memory>

#include "records/oauth.h"

namespace vlx::workers::tui {

namespace {

constexpr std::uint64_t kRunsPageSize = 100;

TaskStage done(TuiLoadResult result) { return TaskStage{std::move(result)}; }

// A stage waiting for one started call; `then` turns its answer (or error) into the next stage.
template <class Answer, class Then>
TaskWait await_call(StartedCall<Answer> call, Then then) {
    // Held by shared pointer so the started call lives as long as the callback that must finish
    // it, after this function has returned.
    auto shared = std::make_shared<StartedCall<Answer>>(std::move(call));
    return TaskWait{shared->transfer(), [shared, then = std::move(then)](Result<http::Response> sent) mutable {
                        return then(shared->finish(std::move(sent)));
                    }};
}

template <class T, class Answer, class Pick>
Loaded<T> loaded_from(Result<Answer> answer, Pick pick) {
    if (!answer) return std::move(answer).error().flatten();
    return pick(std::move(answer).value());
}

// A list kept as text, decoded for the screen.
template <class T>
Loaded<std::vector<T>> decoded(const json::RawList<T>& list) {
    Result<std::vector<T>> elements = list.decoded();
    if (!elements) return std::move(elements).error().flatten();
    return std::move(elements).value();
}

// The entry of `kind` for `key` in a status answer read again after a change; none when the read
// failed or nothing matches.
std::optional<SyncTaskStatus> refreshed_entry(Result<GetSyncStatusResponse> answer, const std::string& key,
                                              CapabilityType kind) {
    // Elements are decoded one by one up to the match. One that fails to decode ends the search,
    // even if the match would come later.
    if (!answer) return std::nullopt;
    for (std::size_t i = 0; i < answer->sync_tasks.size(); ++i) {
        Result<SyncTaskStatus> task = answer->sync_tasks.at(i);
        if (!task) return std::nullopt;
        // The key alone is not enough: an entry with the same key but another kind is passed over.
        if (task->capability_key == key && capability_type_of(task->capability_type) == kind) return std::move(*task);
    }
    return std::nullopt;
}

// The second stage of a trigger or pause: the sync status read again.
template <class Make>
TaskWait follow_up(InternalApiClient& client, const std::string& worker_id, const std::string& key, CapabilityType kind,
                   Make make) {
    // By now the change itself has succeeded. A failed read therefore only leaves the fresh entry
    // empty and is not reported as an error of the change.
    return await_call(client.start_get_sync_status(worker_id), [key, kind, make](Result<GetSyncStatusResponse> answer) {
        return done(make(refreshed_entry(std::move(answer), key, kind)));
    });
}

}  // namespace

// Starts the first call at once and returns the wait for it. The callbacks copy the ids they need,
// because `action` is only borrowed and may be gone when the answer comes. Trigger and pause also
// keep a reference to `client` for their second call, so the client must outlive the wait.
TaskWait make_load_task(InternalApiClient& client, const TuiAction& action) {
    using namespace action;
    if (const auto* a = action.as<LoadHealth>()) {
        return await_call(client.start_get_sync_status(a->worker_id),
                          [id = a->worker_id, row = a->row](Result<GetSyncStatusResponse> answer) {
                              std::optional<std::string> health;
                              if (answer) {
                                  // A failed call and a list that does not decode both leave
                                  // `health` empty; the result carries no error text.
                                  if (auto tasks = answer->sync_tasks.decoded()) health = health_of(*tasks);
                              }
                              return done(result::WorkerHealth{id, row, std::move(health)});
                          });
    }
    if (const auto* a = action.as<LoadCapabilities>()) {
        return await_call(
            client.start_list_capabilities(a->worker_id), [id = a->worker_id](Result<ListCapabilitiesResponse> answer) {
                return done(result::Capabilities{
                    id, loaded_from<ListCapabilitiesResponse>(std::move(answer), [](auto v) { return v; })});
            });
    }
    if (const auto* a = action.as<LoadSyncStatus>()) {
        return await_call(
            client.start_get_sync_status(a->worker_id), [id = a->worker_id](Result<GetSyncStatusResponse> answer) {
                return done(result::SyncStatus{
                    id, loaded_from<std::vector<SyncTaskStatus>>(
                            std::move(answer), [](const GetSyncStatusResponse& v) { return decoded(v.sync_tasks); })});
            });
    }
    if (const auto* a = action.as<LoadRuns>()) {
        return await_call(
            client.start_list_runs(a->worker_id, kRunsPageSize, a->cursor),
            [id = a->worker_id, append = a->cursor.has_value()](Result<ListRunsResponse> answer) {
                // `append` is true when the request carried a cursor, so the receiver can tell a
                // further page from a first one.
                return done(result::Runs{id, append,
                                         loaded_from<ListRunsResponse>(std::move(answer), [](auto v) { return v; })});
            });
    }
    if (const auto* a = action.as<LoadSecrets>()) {
        return await_call(
            client.start_list_secrets(a->worker_id), [id = a->worker_id](Result<ListSecretsResponse> answer) {
                return done(result::Secrets{
                    id, loaded_from<std::vector<Secret>>(
                            std::move(answer), [](const ListSecretsResponse& v) { return decoded(v.secrets); })});
            });
    }
    if (const auto* a = action.as<LoadOauthToken>()) {
        return await_call(
            client.start_get_oauth_token(a->worker_id, a->capability_key),
            [id = a->worker_id, key = a->capability_key](Result<GetOauthTokenResponse> answer) {
                // A missing token is a normal state, not a failure: an API error with status 404
                // ends as not connected. Another status, or an error of another kind, keeps its
                // message in the failed state.
                OauthState state = OauthNotConnected{};
                if (answer) {
                    // The token itself is dropped here and never kept.
                    state = OauthConnected{std::move(answer->expires_at)};
                } else if (answer.error().kind() == CliError::Kind::Api && answer.error().status() == 404) {
                    state = OauthNotConnected{};
                } else {
                    state = OauthFailed{answer.error().message()};
                }
                return done(result::OauthToken{id, key, std::move(state)});
            });
    }
    if (action.as<LoadWorkers>()) {
        return await_call(client.start_list_workers(), [](Result<ListWorkersResponse> answer) {
            return done(result::Workers{loaded_from<std::vector<Worker>>(std::move(answer), [](ListWorkersResponse v) {
                // The outer step passes on a failed call, this inner one a worker list that does
                // not decode; both end as the error of the same result.
                return loaded_from<std::vector<Worker>>(v.workers.decoded(), [](std::vector<Worker> w) { return w; });
            })});
        });
    }
    if (const auto* a = action.as<LoadRunLogs>()) {
        return await_call(
            client.start_get_run_logs(a->worker_id, a->run_id), [run = a->run_id](Result<GetRunLogsResponse> answer) {
                return done(result::RunLogs{run, loaded_from<std::string>(std::move(answer), [](GetRunLogsResponse v) {
                                                return std::move(v.logs);
                                            })});
            });
    }
    if (const auto* a = action.as<Trigger>()) {
        Trigger t = *a;
        return await_call(client.start_force_run_sync(t.worker_id, t.capability_key),
                          [&client, t](Result<SyncForceRunResponse> answer) -> TaskStage {
                              // When the change is refused there is no second call: the result
                              // carries the error and no fresh entry.
                              if (!answer) {
                                  return done(result::TriggerSync{t.worker_id, t.capability_key, t.kind,
                                                                  std::move(answer).error().flatten(), std::nullopt});
                              }
                              return TaskStage{follow_up(client, t.worker_id, t.capability_key, t.kind,
                                                         [t](std::optional<SyncTaskStatus> fresh) {
                                                             return result::TriggerSync{t.worker_id, t.capability_key,
                                                                                        t.kind, std::nullopt,
                                                                                        std::move(fresh)};
                                                         })};
                          });
    }
    // The last alternative is taken without a test. An action type that gets no branch above would
    // make std::get throw here.
    const auto& p = std::get<SetPaused>(action.value);
    return await_call(
        client.start_update_capability_disabled(p.worker_id, p.capability_key,
                                                std::string(capability_type_text(p.kind)), p.pause),
        [&client, p](Result<UpdateCapabilityDisabledResponse> answer) -> TaskStage {
            if (!answer) {
                return done(result::SetCapabilityDisabled{p.kind, p.pause, p.worker_id, p.capability_key,
                                                          std::move(answer).error().flatten(), std::nullopt});
            }
            return TaskStage{
                follow_up(client, p.worker_id, p.capability_key, p.kind, [p](std::optional<SyncTaskStatus> fresh) {
                    return result::SetCapabilityDisabled{p.kind,           p.pause,      p.worker_id,
                                                         p.capability_key, std::nullopt, std::move(fresh)};
                })};
        });
}

// ---------------------------------------------------------------------------
// RequestSet

RequestSet::~RequestSet() {
    // Drops the calls still under way; the client must therefore outlive this set.
    for (auto& [id, entry] : running_) client_.http().cancel(id);
}

void RequestSet::start(const TuiAction& action) {
    // The braces evaluate from left to right, so the start time is read before the call is started
    // and the measured time includes starting it.
    Entry entry{action.load_request(), action.label(), action.method(), now_(), make_load_task(client_, action)};
    enqueue(std::move(entry));
}

void RequestSet::enqueue(Entry entry) {
    if (entry.wait.transfer) {
        // The id is copied out first, because the entry that holds it is moved into the map on the
        // next line.
        http::HttpClient::TransferId id = *entry.wait.transfer;
        running_.emplace(id, std::move(entry));
        return;
    }
    // Failed before it was sent: finish it now.
    advance(std::move(entry), CliError::request("error sending request", nullptr));
}

void RequestSet::advance(Entry entry, Result<http::Response> sent) {
    TaskStage stage = entry.wait.finish(std::move(sent));
    if (auto* next = std::get_if<TaskWait>(&stage.value)) {
        // Only the wait is replaced. The label and start time stay, so a trigger whose two calls
        // take 300 ms and 200 ms is reported once, with about 500 ms.
        entry.wait = std::move(*next);
        enqueue(std::move(entry));
        return;
    }
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now_() - entry.started);
    ready_.push_back(LoadOutcome{std::move(entry.request), std::move(entry.label), entry.method, elapsed,
                                 std::move(std::get<TuiLoadResult>(stage.value))});
}

std::optional<LoadOutcome> RequestSet::take_finished() {
    // Finishing a transfer may only lead to a second call, so the loop goes on until an outcome is
    // ready or the client has no finished transfer left. It hands out one outcome per call, oldest
    // first.
    while (ready_.empty()) {
        auto finished = client_.http().take_finished();
        if (!finished) break;
        auto it = running_.find(finished->first);
        if (it == running_.end()) continue;  // not one of ours
        Entry entry = std::move(it->second);
        // The entry leaves the map before it advances, because advancing may file it again under
        // the id of its next call.
        running_.erase(it);
        advance(std::move(entry), std::move(finished->second));
    }
    if (ready_.empty()) return std::nullopt;
    LoadOutcome outcome = std::move(ready_.front());
    ready_.pop_front();
    return outcome;
}

}  // namespace vlx::workers::tui
