/*
 * Derives what the worker browser needs to know about a request: an identity for spotting
 * duplicates, a label and verb for the log, and the failure held in its result. Actions and
 * results are variants, and visiting them picks the answer for the kind at hand. When a request
 * finishes, ActivityLog::record combines its label and verb with the error text and status read
 * from the result, then stores an entry through push. The worker health summary is separate and
 * works on sync tasks alone.
 */
#include "commands/workers/tui/actions.h"
#include "util/overloaded.h"

#include <algorithm>

namespace vlx::workers::tui {

// The match is exact and case-sensitive; an unknown or empty tag becomes Other instead of an
// error.
CapabilityType parse_capability_type(std::string_view tag) {
    if (tag == "sync") return CapabilityType::Sync;
    if (tag == "ai_connector") return CapabilityType::AiConnector;
    return CapabilityType::Other;
}

CapabilityType capability_type_of(vlx::CapabilityType type) {
    // Other is never produced here: whatever is not AiConnector counts as Sync. The result
    // therefore fits Trigger and SetPaused, whose kind is one of those two.
    return type == vlx::CapabilityType::AiConnector ? CapabilityType::AiConnector : CapabilityType::Sync;
}

std::string_view capability_type_text(CapabilityType type) {
    switch (type) {
        case CapabilityType::Sync: return "sync";
        case CapabilityType::AiConnector: return "ai_connector";
        case CapabilityType::Other: return "other";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "other";
}

namespace {

std::string quoted(const std::string& key) { return "\"" + key + "\""; }

}  // namespace

std::optional<LoadRequest> TuiAction::load_request() const {
    // The kind is the position in TuiAction::Value, so LoadHealth is 0 and LoadCapabilities is 1.
    // This keeps two different loads for one worker from comparing equal. The number follows the
    // order of the variant's alternatives and has meaning only within one build.
    std::size_t kind = value.index();
    return std::visit(Overloaded{
                          [&](const action::LoadHealth& a) -> std::optional<LoadRequest> {
                              return LoadRequest{kind, {}, a.worker_id, {}};
                          },
                          [&](const action::LoadCapabilities& a) -> std::optional<LoadRequest> {
                              return LoadRequest{kind, {}, a.worker_id, {}};
                          },
                          [&](const action::LoadSyncStatus& a) -> std::optional<LoadRequest> {
                              return LoadRequest{kind, {}, a.worker_id, {}};
                          },
                          [&](const action::LoadRuns& a) -> std::optional<LoadRequest> {
                              // The cursor belongs to the identity, so loading a further page is
                              // not taken for a repeat of the first page.
                              return LoadRequest{kind, a.cursor, a.worker_id, {}};
                          },
                          [&](const action::LoadSecrets& a) -> std::optional<LoadRequest> {
                              return LoadRequest{kind, {}, a.worker_id, {}};
                          },
                          [&](const action::LoadOauthToken& a) -> std::optional<LoadRequest> {
                              // `second` holds a capability key here and a run ID for LoadRunLogs;
                              // the kind keeps equal strings of the two apart.
                              return LoadRequest{kind, {}, a.worker_id, a.capability_key};
                          },
                          [&](const action::LoadWorkers&) -> std::optional<LoadRequest> {
                              // With only the kind filled in, any two LoadWorkers requests are
                              // equal, so a second one counts as a duplicate while the first runs.
                              return LoadRequest{kind, {}, {}, {}};
                          },
                          [&](const action::LoadRunLogs& a) -> std::optional<LoadRequest> {
                              return LoadRequest{kind, {}, a.worker_id, a.run_id};
                          },
                          [&](const action::Trigger&) -> std::optional<LoadRequest> { return std::nullopt; },
                          [&](const action::SetPaused&) -> std::optional<LoadRequest> { return std::nullopt; },
                      },
                      value);
}

// ActivityLog::record skips an outcome without a label, so returning none here is what keeps a
// kind out of the history.
std::optional<std::string> TuiAction::label() const {
    return std::visit(Overloaded{
                          [](const action::LoadHealth&) -> std::optional<std::string> { return std::nullopt; },
                          [](const action::LoadCapabilities& a) -> std::optional<std::string> {
                              return "Load capabilities (" + a.worker_id + ")";
                          },
                          [](const action::LoadSyncStatus& a) -> std::optional<std::string> {
                              return "Load sync status (" + a.worker_id + ")";
                          },
                          [](const action::LoadRuns& a) -> std::optional<std::string> {
                              // A cursor means a further page is wanted, hence "more"; the first
                              // page is asked for without one.
                              return (a.cursor ? "Load more runs (" : "Load runs (") + a.worker_id + ")";
                          },
                          [](const action::LoadSecrets& a) -> std::optional<std::string> {
                              return "Load secrets (" + a.worker_id + ")";
                          },
                          [](const action::LoadOauthToken&) -> std::optional<std::string> { return std::nullopt; },
                          [](const action::LoadWorkers&) -> std::optional<std::string> { return "Load workers"; },
                          [](const action::LoadRunLogs& a) -> std::optional<std::string> {
                              return "Load run logs (" + a.run_id + ")";
                          },
                          [](const action::Trigger& a) -> std::optional<std::string> {
                              // The view is turned into a string before joining, as `+` needs a
                              // std::string on one side. A sync with key daily reads: Trigger sync
                              // "daily".
                              return "Trigger " + std::string(capability_type_text(a.kind)) + " " +
                                     quoted(a.capability_key);
                          },
                          [](const action::SetPaused& a) -> std::optional<std::string> {
                              return std::string(a.pause ? "Pause " : "Resume ") +
                                     std::string(capability_type_text(a.kind)) + " " + quoted(a.capability_key);
                          },
                      },
                      value);
}

// The views point at string literals, so outcomes and log entries can store them without owning
// the text.
std::string_view TuiAction::method() const {
    if (as<action::Trigger>()) return "POST";
    if (as<action::SetPaused>()) return "PATCH";
    return "GET";
}

namespace {

// Null means the load succeeded. Otherwise the pointer leads into `data` itself and is valid only
// as long as that result lives unchanged.
template <class T>
const LoadError* error_of(const Loaded<T>& data) {
    return std::get_if<LoadError>(&data);
}

// The last lambda takes every kind that keeps its outcome in `data`; the exact overloads above win
// for the kinds that do not. A new result kind without `data` needs its own overload, or this does
// not compile.
const LoadError* result_error(const TuiLoadResult::Value& value) {
    return std::visit(
        Overloaded{
            [](const result::WorkerHealth&) -> const LoadError* { return nullptr; },
            [](const result::OauthToken&) -> const LoadError* { return nullptr; },
            [](const result::TriggerSync& r) -> const LoadError* { return r.error ? &*r.error : nullptr; },
            [](const result::SetCapabilityDisabled& r) -> const LoadError* { return r.error ? &*r.error : nullptr; },
            [](const auto& r) -> const LoadError* { return error_of(r.data); },
        },
        value);
}

}  // namespace

std::optional<std::string> TuiLoadResult::error_text() const {
    if (const LoadError* error = result_error(value)) return error->message;
    return std::nullopt;
}

std::optional<std::uint16_t> TuiLoadResult::error_status() const {
    // None covers two cases: a success, and a failure that carried no HTTP status. Use error_text
    // to tell whether the request failed.
    if (const LoadError* error = result_error(value)) return error->status;
    return std::nullopt;
}

std::optional<std::string> health_of(const std::vector<SyncTaskStatus>& tasks) {
    // Pointers into `tasks` avoid copying the records; they last for this call only, during which
    // the vector does not change.
    std::vector<const SyncTaskStatus*> enabled;
    for (const SyncTaskStatus& task : tasks) {
        if (!task.disabled) enabled.push_back(&task);
    }
    // Needed before the checks below: all_of is true for an empty range and would report
    // "healthy", and front() requires an element.
    if (enabled.empty()) return std::nullopt;
    auto any = [&](std::string_view status) {
        return std::any_of(enabled.begin(), enabled.end(),
                           [&](const SyncTaskStatus* t) { return t->status == status; });
    };
    // The order sets the priority. With enabled tasks healthy and warning plus a disabled one in
    // error, the disabled task is already gone and the answer is "warning".
    if (any("error")) return std::string("error");
    if (any("warning")) return std::string("warning");
    if (std::all_of(enabled.begin(), enabled.end(), [](const SyncTaskStatus* t) { return t->status == "healthy"; })) {
        return std::string("healthy");
    }
    // Reached when no task is in error or warning but not all are healthy. The task order then
    // decides: "pending" before "healthy" gives "pending", the reverse gives "healthy".
    return enabled.front()->status;
}

void ActivityLog::push(std::string_view method, std::string label, std::optional<std::string> error,
                       std::optional<std::uint16_t> status, std::chrono::milliseconds elapsed, Clock::time_point now) {
    // New entries go in front, so the trimming below takes the oldest from the back: a 101st entry
    // pushes out the first one recorded. `method` is stored as a view, so callers must pass text
    // that outlives the entry.
    entries_.push_front(ActivityEntry{std::move(label), std::move(error), elapsed, now, method, status});
    while (entries_.size() > kCapacity) entries_.pop_back();
}

void ActivityLog::record(const LoadOutcome& outcome, Clock::time_point now) {
    if (!outcome.label) return;
    std::optional<std::string> error = outcome.result.error_text();
    // 200 stands for any success, whatever code the service sent. A 404 failure is stored as 404,
    // and one without an HTTP status as 0. This has to come before `error` is moved into push,
    // because it tests whether there is one.
    std::uint16_t status = error ? outcome.result.error_status().value_or(0) : 200;
    push(outcome.method, *outcome.label, std::move(error), status, outcome.elapsed, now);
}

}  // namespace vlx::workers::tui
