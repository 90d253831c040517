// The request vocabulary of the worker browser (`vlx workers tui`).
//
// Everything the browser fetches or changes goes through a TuiAction queued in TuiApp::pending.
// The event loop turns each action into one background request (requests.h), suppressing an
// action whose LoadRequest equals one still running; when the request completes, its
// LoadOutcome is recorded in the ActivityLog (when it has a label) and its TuiLoadResult is
// applied to the state (TuiApp::apply_load_result).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "error.h"
#include "records/capabilities.h"
#include "records/runs.h"
#include "records/secrets.h"
#include "records/syncs.h"
#include "records/workers.h"

namespace vlx::workers::tui {

using Clock = std::chrono::steady_clock;

// The kind of a capability as the browser tells them apart: from a capability's `_tag` or a sync
// task's `capabilityType`, "sync" and "ai_connector" are their own kinds, anything else Other.
enum class CapabilityType { Sync, AiConnector, Other };
CapabilityType parse_capability_type(std::string_view tag);
CapabilityType capability_type_of(vlx::CapabilityType type);
// "sync", "ai_connector" (Other: "other").
std::string_view capability_type_text(CapabilityType type);

// --- Actions -----------------------------------------------------------------------------

namespace action {
struct LoadHealth {
    std::size_t row = 0;
    std::string worker_id;
    bool operator==(const LoadHealth&) const = default;
};
struct LoadCapabilities {
    std::string worker_id;
    bool operator==(const LoadCapabilities&) const = default;
};
struct LoadSyncStatus {
    std::string worker_id;
    bool operator==(const LoadSyncStatus&) const = default;
};
struct LoadRuns {
    std::optional<std::string> cursor;
    std::string worker_id;
    bool operator==(const LoadRuns&) const = default;
};
struct LoadSecrets {
    std::string worker_id;
    bool operator==(const LoadSecrets&) const = default;
};
struct LoadOauthToken {
    std::string worker_id;
    std::string capability_key;
    bool operator==(const LoadOauthToken&) const = default;
};
struct LoadWorkers {
    bool operator==(const LoadWorkers&) const = default;
};
struct LoadRunLogs {
    std::string worker_id;
    std::string run_id;
    bool operator==(const LoadRunLogs&) const = default;
};
// `kind` is Sync or AiConnector.
struct Trigger {
    CapabilityType kind = CapabilityType::Sync;
    std::string worker_id;
    std::string capability_key;
    bool operator==(const Trigger&) const = default;
};
struct SetPaused {
    CapabilityType kind = CapabilityType::Sync;
    bool pause = false;
    std::string worker_id;
    std::string capability_key;
    bool operator==(const SetPaused&) const = default;
};
}  // namespace action

// The identity of a request: the action's kind and the payload fields that tell two requests
// apart (the row of LoadHealth is not one of them).
struct LoadRequest {
    std::size_t kind = 0;
    std::optional<std::string> cursor;
    std::string worker_id;
    std::string second;  // capability key or run ID
    auto operator<=>(const LoadRequest&) const = default;
};

struct TuiAction {
    using Value = std::variant<action::LoadHealth, action::LoadCapabilities, action::LoadSyncStatus, action::LoadRuns,
                               action::LoadSecrets, action::LoadOauthToken, action::LoadWorkers, action::LoadRunLogs,
                               action::Trigger, action::SetPaused>;
    Value value;

    template <class T>
    TuiAction(T v) : value(std::move(v)) {}

    // None for Trigger and SetPaused, which are never suppressed.
    std::optional<LoadRequest> load_request() const;
    // The activity-log label; none for LoadHealth and LoadOauthToken.
    std::optional<std::string> label() const;
    // "GET" for loads, "POST" for Trigger, "PATCH" for SetPaused (display only).
    std::string_view method() const;

    template <class T>
    const T* as() const {
        return std::get_if<T>(&value);
    }
    bool operator==(const TuiAction&) const = default;
};

// --- Results -----------------------------------------------------------------------------

// A failed request as the browser keeps it: message, hint, HTTP status (API errors only), kind.
using LoadError = CliErrorParts;

// Data or the failure of loading it.
template <class T>
using Loaded = std::variant<T, LoadError>;

struct OauthConnected {
    std::optional<std::string> expires_at;
    bool operator==(const OauthConnected&) const = default;
};
struct OauthNotConnected {
    bool operator==(const OauthNotConnected&) const = default;
};
struct OauthFailed {
    std::string message;
    bool operator==(const OauthFailed&) const = default;
};
using OauthState = std::variant<OauthConnected, OauthNotConnected, OauthFailed>;

namespace result {
struct WorkerHealth {
    std::string worker_id;
    std::size_t row = 0;
    std::optional<std::string> health;
};
struct Capabilities {
    std::string worker_id;
    Loaded<ListCapabilitiesResponse> data;
};
struct SyncStatus {
    std::string worker_id;
    Loaded<std::vector<SyncTaskStatus>> data;
};
struct Runs {
    std::string worker_id;
    bool append = false;
    Loaded<ListRunsResponse> data;
};
struct Secrets {
    std::string worker_id;
    Loaded<std::vector<Secret>> data;
};
struct OauthToken {
    std::string worker_id;
    std::string capability_key;
    OauthState state;
};
struct Workers {
    Loaded<std::vector<Worker>> data;
};
struct RunLogs {
    std::string run_id;
    Loaded<std::string> data;
};
// A finished trigger: the error, or success with the capability's sync-status entry as read
// again right after it (none when it was not found or could not be read).
struct TriggerSync {
    std::string worker_id;
    std::string capability_key;
    CapabilityType kind = CapabilityType::Sync;
    std::optional<LoadError> error;
    std::optional<SyncTaskStatus> refreshed;
};
struct SetCapabilityDisabled {
    CapabilityType kind = CapabilityType::Sync;
    bool pause = false;
    std::string worker_id;
    std::string capability_key;
    std::optional<LoadError> error;
    std::optional<SyncTaskStatus> refreshed;
};
}  // namespace result

struct TuiLoadResult {
    using Value = std::variant<result::WorkerHealth, result::Capabilities, result::SyncStatus, result::Runs,
                               result::Secrets, result::OauthToken, result::Workers, result::RunLogs,
                               result::TriggerSync, result::SetCapabilityDisabled>;
    Value value;

    template <class T>
    TuiLoadResult(T v) : value(std::move(v)) {}

    // The failure message, or none for a success and for the kinds without errors
    // (WorkerHealth, OauthToken).
    std::optional<std::string> error_text() const;
    // The HTTP status of a failure, when the error carried one.
    std::optional<std::uint16_t> error_status() const;
};

// What one finished request gives the loop.
struct LoadOutcome {
    std::optional<LoadRequest> request;
    std::optional<std::string> label;
    std::string_view method;
    std::chrono::milliseconds elapsed{0};
    TuiLoadResult result;
};

// The health of a worker from its sync tasks: only enabled tasks count; none when there are
// none; "error" if any says so, else "warning" if any says so, else "healthy" when all are, else
// the first task's status.
std::optional<std::string> health_of(const std::vector<SyncTaskStatus>& tasks);

// --- Activity log ------------------------------------------------------------------------

struct ActivityEntry {
    std::string label;
    std::optional<std::string> error;
    std::chrono::milliseconds elapsed{0};
    Clock::time_point finished_at;
    std::string_view method;
    std::optional<std::uint16_t> status;
};

// Request history, newest first, at most 100 entries.
class ActivityLog {
public:
    static constexpr std::size_t kCapacity = 100;

    void push(std::string_view method, std::string label, std::optional<std::string> error,
              std::optional<std::uint16_t> status, std::chrono::milliseconds elapsed, Clock::time_point now);
    // Records a finished request that has a label: status 200 for a success, the error's HTTP
    // status or 0 for a failure.
    void record(const LoadOutcome& outcome, Clock::time_point now);

    const std::deque<ActivityEntry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }

private:
    std::deque<ActivityEntry> entries_;
};

}  // namespace vlx::workers::tui
