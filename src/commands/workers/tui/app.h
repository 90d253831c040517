// The whole state of the worker browser, TuiApp, and everything that changes it.
//
// The state is a plain record that the event loop (event_loop.h) owns and changes between two
// waits, on one thread:
//   - keys:     handle_key (the key table, popups, filter editing) -> run_command
//   - ticks:    on_tick (periodic refreshes, every 100 ms)
//   - results:  apply_load_result (a finished background request)
// Each of them may queue TuiActions in `pending`; the loop starts them on its next pass. None of
// them draws or does I/O (the clipboard aside, which goes through the `clipboard` hook), so
// tests drive key sequences and results into a TuiApp and look at the state and the queue.
//
// Drawing (draw.h) reads the state; the only state a drawing writes is a scroll position (the
// `offset` of the table selections and of the activity-log popup).
//
// The screen stack: `screens` always holds the Workers screen at the bottom; the Capability and
// RunLogs screens are pushed on top of it by Enter and popped by Esc.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commands/workers/tui/actions.h"
#include "tui/terminal.h"
#include "tui/widgets.h"

namespace vlx::workers::tui {

// --- Small types -------------------------------------------------------------------------

struct NotLoaded {
    bool operator==(const NotLoaded&) const = default;
};
struct LoadFailed {
    std::string message;
    bool operator==(const LoadFailed&) const = default;
};
template <class T>
using LoadState = std::variant<NotLoaded, T, LoadFailed>;

template <class T>
const T* loaded(const LoadState<T>& state) {
    return std::get_if<T>(&state);
}
template <class T>
T* loaded(LoadState<T>& state) {
    return std::get_if<T>(&state);
}

// A table's selected row and its first visible row (kept by the drawing).
using TableState = vlx::tui::TableState;

// A filter: absent text = no filter; present (maybe empty) = in force. Keys go to the text
// while `editing`.
struct TextFilter {
    std::optional<std::string> text;
    bool editing = false;
    void clear() {
        text.reset();
        editing = false;
    }
};

enum class Pane { List, Detail };
enum class DetailTab { Overview, Runs, Env };
enum class StatusKind { Success, Info, Error };

struct StatusMessage {
    std::string text;  // normalized
    StatusKind kind = StatusKind::Info;
    Clock::time_point set_at;
};

struct HelpEntry {
    std::string key;
    std::string description;
    bool operator==(const HelpEntry&) const = default;
};

// The question of a confirmation popup and what confirming it does.
struct ConfirmAction {
    struct Trigger {
        CapabilityType kind = CapabilityType::Sync;
        std::string worker_id;
        std::string capability_key;
    };
    struct SetPaused {
        CapabilityType kind = CapabilityType::Sync;
        bool pause = false;
        std::string worker_id;
        std::string capability_key;
    };
    std::variant<Trigger, SetPaused> value;

    // "Trigger sync \"key\"?", "Pause sync \"key\"?", "Resume ai_connector \"key\"?"
    std::string prompt() const;
};

namespace overlay {
struct Error {
    std::string message;
    std::optional<std::string> hint;
};
struct Confirm {
    ConfirmAction action;
};
struct Help {
    std::vector<HelpEntry> entries;
};
struct ActivityLog {
    std::size_t selected = 0;
    std::size_t offset = 0;
};
}  // namespace overlay
using Overlay = std::variant<overlay::Error, overlay::Confirm, overlay::Help, overlay::ActivityLog>;

// --- Worker data -------------------------------------------------------------------------

// A worker row's health: still being read, none (no enabled sync tasks), or a text.
struct RowHealth {
    enum class State { Pending, None, Text } state = State::Pending;
    std::string text;
};

struct WorkerRow {
    Worker worker;
    RowHealth health;
};

struct WorkerDetailState {
    TableState capabilities_table;
    TableState runs_table;                              // indexes the FILTERED runs
    LoadState<json::RawList<Capability>> capabilities;  // each decoded where it is used
    std::optional<std::string> webhook_base_url;        // of the capabilities' webhook URLs
    LoadState<std::vector<SyncTaskStatus>> sync_status;
    LoadState<std::vector<Run>> runs;
    LoadState<std::vector<Secret>> secrets;
    Worker worker;
    std::vector<std::pair<std::string, OauthState>> oauth_states;
    TextFilter run_filter;
    std::optional<std::string> runs_cursor;
    std::optional<Clock::time_point> refreshed_at;
    std::uint16_t env_scroll = 0;
    bool loading_more_runs = false;
    DetailTab tab = DetailTab::Overview;
};

struct WorkersData {
    std::vector<WorkerRow> list;
    std::optional<Clock::time_point> list_refreshed_at;
    std::map<std::string, WorkerDetailState> details;
};

// --- Screens -----------------------------------------------------------------------------

struct WorkersScreen {
    std::optional<std::string> load_error;
    TextFilter filter;
    std::size_t selected = 0;  // position in the FILTERED list
    Pane focus = Pane::List;
    bool loading = true;

    std::optional<std::string> selected_worker_id(const WorkersData& data) const;
    const WorkerDetailState* detail(const WorkersData& data) const;
    WorkerDetailState* detail_mut(WorkersData& data) const;
    // Creates the selected worker's detail state when missing and appends its first loads.
    void ensure_detail(WorkersData& data, std::vector<TuiAction>& actions) const;
};

struct CapabilityScreen {
    std::string worker_id;
    std::string capability_key;
    std::string workspace_id;
    std::uint16_t scroll = 0;
};

struct RunLogsScreen {
    Run run;
    std::string logs;
    std::optional<Clock::time_point> refreshed_at;
    std::uint16_t scroll = 0;
    bool loading = true;
};

using Screen = std::variant<WorkersScreen, CapabilityScreen, RunLogsScreen>;

// A batch of changes applied at once by TuiApp::apply_update.
struct AppUpdate {
    std::vector<TuiAction> actions;
    std::optional<StatusMessage> status;
    std::optional<Overlay> overlay;
    bool pop_screen = false;
    bool quit = false;
};

// The command a key stands for on the current screen.
enum class KeyCommand {
    Quit,
    Down,
    Up,
    Open,
    Back,
    ToggleFocus,
    Right,
    Left,
    Refresh,
    Filter,
    Help,
    ShowActivityLog,
    Trigger,
    PauseResume,
    ViewRuns,
    CopyLogs,
};

enum class KeyPhase { Press, Repeat, Release };

// The capability a command acts on: worker, key, kind and its sync-status entry when found.
struct CapabilityContext {
    std::string worker_id;
    std::string capability_key;
    CapabilityType kind = CapabilityType::Other;
    std::optional<SyncTaskStatus> status;
};

// --- The application ---------------------------------------------------------------------

struct TuiApp {
    std::vector<Screen> screens;
    ActivityLog activity_log;
    std::string workspace_id;
    std::vector<TuiAction> pending;
    std::optional<StatusMessage> status;
    WorkersData workers;
    std::optional<Overlay> overlay;
    std::uint64_t ticks = 0;
    bool quit = false;
    bool no_color = false;

    // The monotonic clock (replaced in tests).
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    // Replaces the system clipboard's text (the loop writes an OSC 52 sequence to the terminal).
    std::function<Status(std::string_view)> clipboard;

    // The initial state: the Workers screen, one queued LoadWorkers; `no_color` from NO_COLOR.
    explicit TuiApp(std::string workspace_id);

    // --- state and screen stack
    Screen& top();
    const Screen& top() const;
    WorkersScreen& workers_screen();
    const WorkersScreen& workers_screen() const;
    void apply_update(AppUpdate update);
    void set_status(StatusKind kind, std::string_view text);
    void set_status_text(StatusKind kind, std::string text);
    StatusMessage make_status(StatusKind kind, std::string_view text) const;
    // Screen titles from the bottom, joined with " › ".
    std::string breadcrumb() const;
    void on_tick();
    // Drops the status line once 3 whole seconds have passed since it was set.
    void expire_status();

    // --- loaded data
    void apply_load_result(TuiLoadResult result);

    // --- keys
    void handle_key(const vlx::tui::Key& key, KeyPhase phase = KeyPhase::Press);
    void filter_backspace();
    void filter_push_char(std::string_view character);
    void filter_cancel();
    void confirm_overlay();

    // --- commands
    void run_command(KeyCommand command);
    void focus_detail();
    void open_capability();
    std::optional<std::pair<Worker, Run>> selected_run() const;
    void open_run_logs(const Worker& worker, const Run& run);
    std::optional<CapabilityContext> selected_capability() const;
    std::vector<HelpEntry> help_entries() const;

private:
    TextFilter* focused_filter();
    void reset_filter_selection();
    void move_vertical(bool down);
    void apply_worker_result(TuiLoadResult::Value& value);
};

// The text of a status line or error popup: cut at the first "<", white space collapsed, at
// most 120 bytes (then cut on a character boundary and "…" appended).
std::string normalize_status_text(std::string_view text);

// Indices of the rows whose worker name contains the filter (case-insensitive).
std::vector<std::size_t> filter_workers(const std::vector<WorkerRow>& rows, const std::optional<std::string>& filter);
// The runs whose name contains the filter (case-insensitive); none when not loaded.
std::vector<const Run*> filter_runs(const LoadState<std::vector<Run>>& runs, const std::optional<std::string>& filter);

// The first entry with this key and, unless `kind` is Other, this capability type.
const SyncTaskStatus* find_sync_status(std::string_view key, CapabilityType kind,
                                       const std::vector<SyncTaskStatus>& statuses);

// The first capability with this key, decoded; none without one.
std::optional<Capability> find_capability(const json::RawList<Capability>& capabilities, std::string_view key);

// One LoadOauthToken per capability tagged "oauth", in list order.
std::vector<TuiAction> oauth_token_actions(const json::RawList<Capability>& capabilities, const std::string& worker_id);

// Whether NO_COLOR is set to a valid UTF-8 value (the empty one included).
bool no_color_from_env();

}  // namespace vlx::workers::tui
