// The state of the worker browser: screen stack, updates, status line, filters, periodic
// refreshes, and how finished requests change it.
#include "commands/workers/tui/app.h"

#include <cstdlib>

#include "output.h"
#include "rpc/client.h"
#include "util/overloaded.h"
#include "util/unicode_case.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace vlx::workers::tui {

namespace {

// Counts bytes, not characters, and leaves out the ellipsis: a shortened text can be 123 bytes
// long, since "…" takes three bytes in UTF-8.
constexpr std::size_t kStatusLimit = 120;

// The cast drops the fraction, so 2.9 seconds count as 2. Both the status expiry and the refresh
// intervals are compared with this truncated number.
long long whole_seconds_since(Clock::time_point since, Clock::time_point now) {
    return std::chrono::duration_cast<std::chrono::seconds>(now - since).count();
}

// Only the haystack is folded here. The caller must pass a needle that already went through
// to_lower_unicode, which lets it fold the filter once for a whole list; an unfolded "Ab" would
// match nothing.
bool contains_folded(std::string_view haystack, const std::string& folded_needle) {
    return to_lower_unicode(haystack).find(folded_needle) != std::string::npos;
}

}  // namespace

bool no_color_from_env() {
    const char* value = std::getenv("NO_COLOR");
    // The content does not matter beyond its encoding, so NO_COLOR=0 turns colors off just like
    // NO_COLOR=1.
    return value != nullptr && is_valid_utf8(value);
}

// ---------------------------------------------------------------------------
// Text

std::string normalize_status_text(std::string_view text) {
    // Error texts may carry an HTML page. Cutting at the tag and trimming what is left turns "502
    // Bad Gateway <html>" into "502 Bad Gateway"; a text that starts with "<" becomes empty.
    if (auto lt = text.find('<'); lt != std::string_view::npos) text = trim_unicode_whitespace(text.substr(0, lt));
    std::string out = collapse_whitespace(text);
    if (out.size() <= kStatusLimit) return out;
    // A character that straddles the limit is dropped whole. With a three-byte character starting
    // at offset 119, the text is cut to 119 bytes and ends up 122 bytes long with the ellipsis.
    out.resize(utf8_floor_boundary(out, kStatusLimit));
    out += "…";
    return out;
}

std::string ConfirmAction::prompt() const {
    // There is no catch-all handler, so a new alternative in ConfirmAction does not compile until
    // it has its own question here.
    return std::visit(Overloaded{
                          [](const Trigger& t) {
                              return "Trigger " + std::string(capability_type_text(t.kind)) + " \"" + t.capability_key +
                                     "\"?";
                          },
                          [](const SetPaused& p) {
                              return std::string(p.pause ? "Pause " : "Resume ") +
                                     std::string(capability_type_text(p.kind)) + " \"" + p.capability_key + "\"?";
                          },
                      },
                      value);
}

// ---------------------------------------------------------------------------
// Filters

std::vector<std::size_t> filter_workers(const std::vector<WorkerRow>& rows, const std::optional<std::string>& filter) {
    std::vector<std::size_t> out;
    // An absent filter and an empty one both let every row through; they differ only in the
    // TextFilter state.
    bool all = !filter || filter->empty();
    std::string needle = all ? std::string() : to_lower_unicode(*filter);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The result holds indices into the full list, while WorkersScreen::selected counts
        // positions in the result. With rows alpha, beta, gamma and the filter "mm", the result is
        // {2}, so selected 0 means row 2.
        if (all || contains_folded(rows[i].worker.name, needle)) out.push_back(i);
    }
    return out;
}

std::vector<const Run*> filter_runs(const LoadState<std::vector<Run>>& runs, const std::optional<std::string>& filter) {
    std::vector<const Run*> out;
    const auto* list = loaded(runs);
    // Both NotLoaded and LoadFailed end here, so a caller cannot tell them from a loaded list
    // without matches.
    if (list == nullptr) return out;
    bool all = !filter || filter->empty();
    std::string needle = all ? std::string() : to_lower_unicode(*filter);
    for (const Run& run : *list) {
        // The pointers lead into the vector inside the load state. They dangle once that vector is
        // replaced or grows, so use them before the next runs result is applied.
        if (all || contains_folded(run.name, needle)) out.push_back(&run);
    }
    return out;
}

const SyncTaskStatus* find_sync_status(std::string_view key, CapabilityType kind,
                                       const std::vector<SyncTaskStatus>& statuses) {
    for (const SyncTaskStatus& status : statuses) {
        if (status.capability_key != key) continue;
        // An entry with the right key but another type is passed over and the search goes on,
        // because a later entry may have the same key with the wanted type.
        if (kind != CapabilityType::Other && capability_type_of(status.capability_type) != kind) continue;
        return &status;
    }
    return nullptr;
}

std::optional<Capability> find_capability(const json::RawList<Capability>& capabilities, std::string_view key) {
    for (std::size_t i = 0; i < capabilities.size(); ++i) {
        // Each entry is decoded on access and that can fail. A failed entry is skipped, so it does
        // not stop the search for a later one.
        Result<Capability> capability = capabilities.at(i);
        if (capability && capability->key == key) return std::move(capability).value();
    }
    return std::nullopt;
}

std::vector<TuiAction> oauth_token_actions(const json::RawList<Capability>& capabilities,
                                           const std::string& worker_id) {
    std::vector<TuiAction> out;
    for (std::size_t i = 0; i < capabilities.size(); ++i) {
        Result<Capability> capability = capabilities.at(i);
        // The capability key goes into the action so that the answer can be matched to its entry
        // in oauth_states. Entries that do not decode get no action.
        if (capability && capability->tag == "oauth")
            out.emplace_back(action::LoadOauthToken{worker_id, capability->key});
    }
    return out;
}

// ---------------------------------------------------------------------------
// Workers screen

std::optional<std::string> WorkersScreen::selected_worker_id(const WorkersData& data) const {
    std::vector<std::size_t> rows = filter_workers(data.list, filter.text);
    // The selection can lie past the end when the list is empty or the filter matches fewer rows
    // than before; there is then no selected worker.
    if (selected >= rows.size()) return std::nullopt;
    return data.list[rows[selected]].worker.worker_id;
}

const WorkerDetailState* WorkersScreen::detail(const WorkersData& data) const {
    auto id = selected_worker_id(data);
    if (!id) return nullptr;
    auto it = data.details.find(*id);
    return it == data.details.end() ? nullptr : &it->second;
}

WorkerDetailState* WorkersScreen::detail_mut(WorkersData& data) const {
    auto id = selected_worker_id(data);
    if (!id) return nullptr;
    auto it = data.details.find(*id);
    // Null means either no selected worker or one whose detail state was not created yet; this
    // lookup never creates it. The pointer stays valid while details of other workers are added,
    // since std::map does not move its nodes.
    return it == data.details.end() ? nullptr : &it->second;
}

void WorkersScreen::ensure_detail(WorkersData& data, std::vector<TuiAction>& actions) const {
    std::vector<std::size_t> rows = filter_workers(data.list, filter.text);
    if (selected >= rows.size()) return;
    const Worker& worker = data.list[rows[selected]].worker;
    // An existing entry is left as it is, so moving the selection back to a worker neither loads
    // again nor loses its tab, filter and table positions.
    if (data.details.count(worker.worker_id) != 0) return;
    WorkerDetailState state;
    state.worker = worker;
    // The entry has to be there before the answers arrive: apply_worker_result drops sync status,
    // runs and secrets of a worker without a detail state.
    data.details.emplace(worker.worker_id, std::move(state));
    // Refers to the row in data.list, not to the state that was just moved into the map, so it is
    // still intact for the actions below.
    const std::string& id = worker.worker_id;
    actions.emplace_back(action::LoadCapabilities{id});
    actions.emplace_back(action::LoadSyncStatus{id});
    actions.emplace_back(action::LoadRuns{std::nullopt, id});
    actions.emplace_back(action::LoadSecrets{id});
}

// ---------------------------------------------------------------------------
// TuiApp: state and screen stack

TuiApp::TuiApp(std::string workspace) : workspace_id(std::move(workspace)) {
    // This must be the first screen pushed, as workers_screen() expects it at the front of the
    // stack.
    screens.emplace_back(WorkersScreen{});
    no_color = no_color_from_env();
    // WorkersScreen starts with loading set, which matches this queued request; the Workers result
    // clears the flag whether it succeeded or failed.
    pending.emplace_back(action::LoadWorkers{});
}

namespace {

// Ends the process rather than throwing, because calling back() on an empty stack would be
// undefined and there is no state to go on with.
[[noreturn]] void broken_invariant(const char* what) {
    write_stderr("internal error: " + std::string(what) + "\n");
    std::abort();  // the terminal is put back by the abort signal's handler
}

}  // namespace

Screen& TuiApp::top() {
    if (screens.empty()) broken_invariant("screen stack is never empty");
    return screens.back();
}

const Screen& TuiApp::top() const {
    if (screens.empty()) broken_invariant("screen stack is never empty");
    return screens.back();
}

// Reads the bottom of the stack, whatever screen is on top. It has no check of its own and relies
// on the constructor's push and on apply_update never popping the last screen.
WorkersScreen& TuiApp::workers_screen() { return std::get<WorkersScreen>(screens.front()); }
const WorkersScreen& TuiApp::workers_screen() const { return std::get<WorkersScreen>(screens.front()); }

void TuiApp::apply_update(AppUpdate update) {
    // New actions go behind those already queued. The optional parts below replace the current
    // overlay or status only when present, so an update without them leaves both as they are.
    for (TuiAction& a : update.actions) pending.push_back(std::move(a));
    if (update.overlay) overlay = std::move(update.overlay);
    if (update.status) status = std::move(update.status);
    // The size check keeps the Workers screen on the stack: asking to pop it does nothing.
    if (update.pop_screen && screens.size() >= 2) screens.pop_back();
    // The flag is only ever raised here, so a later update cannot take back a request to quit.
    if (update.quit) quit = true;
}

StatusMessage TuiApp::make_status(StatusKind kind, std::string_view text) const {
    // The time comes from the replaceable clock, the same one expire_status reads, so tests can
    // let a message expire without waiting.
    return StatusMessage{normalize_status_text(text), kind, now()};
}

void TuiApp::set_status(StatusKind kind, std::string_view text) { status = make_status(kind, text); }
void TuiApp::set_status_text(StatusKind kind, std::string text) { status = make_status(kind, text); }

void TuiApp::expire_status() {
    // Because fractions are dropped, a message 2.9 seconds old counts as 2 and stays, and at 3.0
    // seconds it goes.
    if (status && whole_seconds_since(status->set_at, now()) > 2) status.reset();
}

std::string TuiApp::breadcrumb() const {
    std::string out;
    for (const Screen& screen : screens) {
        // The separator goes before each title but the first. A run r1 opened above a capability
        // named issues reads "Workers › issues › r1".
        if (!out.empty()) out += " › ";
        std::visit(Overloaded{
                       [&](const WorkersScreen&) { out += "Workers"; },
                       [&](const CapabilityScreen& s) { out += s.capability_key; },
                       [&](const RunLogsScreen& s) { out += s.run.run_id; },
                   },
                   screen);
    }
    return out;
}

void TuiApp::on_tick() {
    // An open popup suspends the refreshes without touching their times, so whatever fell due
    // meanwhile is queued on the first tick after it closes.
    if (overlay) return;
    // One clock reading serves all checks and stamps of this tick.
    Clock::time_point t = now();
    auto due = [&](const std::optional<Clock::time_point>& at, long long seconds) {
        // A missing time means never refreshed and is due at once. With an interval of 2, a stamp
        // 1.9 seconds old is not due and one 2.0 seconds old is.
        return !at || whole_seconds_since(*at, t) >= seconds;
    };
    Screen& screen = top();
    if (auto* ws = std::get_if<WorkersScreen>(&screen)) {
        AppUpdate update;
        // Only the health of the known rows is read again, not the list itself. While the list is
        // empty the time is not stamped.
        if (!workers.list.empty() && due(workers.list_refreshed_at, 5)) {
            // Stamped when the requests are queued, not when they are answered. Otherwise each
            // tick would queue another batch until the first answers came.
            workers.list_refreshed_at = t;
            for (std::size_t i = 0; i < workers.list.size(); ++i) {
                update.actions.emplace_back(action::LoadHealth{i, workers.list[i].worker.worker_id});
            }
        }
        if (ws->focus == Pane::Detail) {
            WorkerDetailState* detail = ws->detail_mut(workers);
            // The time belongs to the worker's detail state, so each worker keeps its own
            // interval. Capabilities and secrets are not part of this refresh.
            if (detail && detail->tab == DetailTab::Overview && due(detail->refreshed_at, 2)) {
                detail->refreshed_at = t;
                update.actions.emplace_back(action::LoadSyncStatus{detail->worker.worker_id});
                update.actions.emplace_back(action::LoadRuns{std::nullopt, detail->worker.worker_id});
            }
        }
        apply_update(std::move(update));
    } else if (auto* cs = std::get_if<CapabilityScreen>(&screen)) {
        auto it = workers.details.find(cs->worker_id);
        // Uses the same time as the Overview tab of this worker, so going from one screen to the
        // other does not cause an extra load within the two seconds.
        if (it != workers.details.end() && !due(it->second.refreshed_at, 2)) return;
        if (it != workers.details.end()) it->second.refreshed_at = t;
        pending.emplace_back(action::LoadSyncStatus{cs->worker_id});
        pending.emplace_back(action::LoadRuns{std::nullopt, cs->worker_id});
    } else if (auto* rs = std::get_if<RunLogsScreen>(&screen)) {
        // Keeps a second request from being queued while the screen still waits for its logs. The
        // refreshes queued below leave the flag alone and are paced by refreshed_at.
        if (rs->loading) return;
        if (!due(rs->refreshed_at, 2)) return;
        rs->refreshed_at = t;
        pending.emplace_back(action::LoadRunLogs{rs->run.worker_id, rs->run.run_id});
    }
}

// ---------------------------------------------------------------------------
// Applying finished requests

namespace {

// The failure rule of the detail loads: in place of data not shown yet, else on the status line.
template <class T>
void apply_failure(WorkerDetailState* detail, LoadState<T> WorkerDetailState::*field, std::string_view word,
                   const LoadError& error, AppUpdate& update, const TuiApp& app) {
    std::string text = normalize_status_text("Failed to load " + std::string(word) + ": " + error.message);
    // The error may replace NotLoaded or an earlier failure, but never loaded data. A first
    // failure thus becomes "Failed to load runs: timeout" in the pane, while a later one leaves
    // the runs visible and goes to the status line.
    if (detail != nullptr && loaded(detail->*field) == nullptr) {
        detail->*field = LoadFailed{text};
        return;
    }
    // make_status normalizes again, now with the 16-byte prefix: a text of 110 bytes grows to 126
    // and is shortened here.
    update.status = app.make_status(StatusKind::Error, "Refresh failed: " + text);
}

WorkerDetailState* find_detail(WorkersData& data, const std::string& worker_id) {
    // A worker has no entry until ensure_detail ran for it, so callers must be ready for null.
    auto it = data.details.find(worker_id);
    return it == data.details.end() ? nullptr : &it->second;
}

// Puts a sync-status entry read again after a change in place of the loaded one.
void replace_sync_status(WorkersData& data, const std::string& worker_id, const std::optional<SyncTaskStatus>& fresh) {
    if (!fresh) return;
    WorkerDetailState* detail = find_detail(data, worker_id);
    if (detail == nullptr) return;
    auto* list = loaded(detail->sync_status);
    // Without a loaded list there is nothing to correct, and an entry that is not in the list is
    // not added. The full reload that the callers queue afterwards brings the complete list.
    if (list == nullptr) return;
    for (SyncTaskStatus& entry : *list) {
        if (entry.capability_key == fresh->capability_key && entry.capability_type == fresh->capability_type) {
            entry = *fresh;
            return;
        }
    }
}

}  // namespace

// The handlers write loaded data straight into workers, but collect actions, status and overlay in
// one update that is applied after the visit.
void TuiApp::apply_worker_result(TuiLoadResult::Value& value) {
    AppUpdate update;
    bool listed = false;
    std::visit(
        Overloaded{
            [&](result::WorkerHealth& r) {
                WorkerRow* row = nullptr;
                // The list may have been replaced since the request was queued, so the row number
                // is only a shortcut and the worker id decides. If row 3 now holds another worker,
                // the loop below looks for the id.
                if (r.row < workers.list.size() && workers.list[r.row].worker.worker_id == r.worker_id) {
                    row = &workers.list[r.row];
                } else {
                    for (WorkerRow& candidate : workers.list) {
                        if (candidate.worker.worker_id == r.worker_id) {
                            row = &candidate;
                            break;
                        }
                    }
                }
                // The worker is no longer listed, so its health has no row to go to.
                if (row == nullptr) return;
                // An answer without a text still ends the Pending state, as None.
                row->health =
                    r.health ? RowHealth{RowHealth::State::Text, *r.health} : RowHealth{RowHealth::State::None, {}};
            },
            [&](result::Capabilities& r) {
                WorkerDetailState* detail = find_detail(workers, r.worker_id);
                if (auto* error = std::get_if<LoadError>(&r.data)) {
                    apply_failure(detail, &WorkerDetailState::capabilities, "capabilities", *error, update, *this);
                    return;
                }
                auto& answer = std::get<ListCapabilitiesResponse>(r.data);
                // Has to come before the capabilities are moved into the detail state below, as it
                // reads the same list.
                std::vector<TuiAction> oauth = oauth_token_actions(answer.capabilities, r.worker_id);
                if (detail != nullptr) {
                    // The first row is selected only when none is, so a reload keeps the user's
                    // selection.
                    if (!answer.capabilities.empty() && !detail->capabilities_table.selected) {
                        detail->capabilities_table.select(0);
                    }
                    detail->capabilities = std::move(answer.capabilities);
                    detail->webhook_base_url = std::move(answer.webhook_base_url);
                }
                for (TuiAction& a : oauth) update.actions.push_back(std::move(a));
            },
            [&](result::SyncStatus& r) {
                WorkerDetailState* detail = find_detail(workers, r.worker_id);
                if (auto* error = std::get_if<LoadError>(&r.data)) {
                    apply_failure(detail, &WorkerDetailState::sync_status, "sync status", *error, update, *this);
                    return;
                }
                if (detail != nullptr) detail->sync_status = std::move(std::get<0>(r.data));
            },
            [&](result::Runs& r) {
                WorkerDetailState* detail = find_detail(workers, r.worker_id);
                if (auto* error = std::get_if<LoadError>(&r.data)) {
                    // Cleared on failure as well, otherwise a failed request would leave the pane
                    // marked as loading more.
                    if (detail != nullptr) detail->loading_more_runs = false;
                    apply_failure(detail, &WorkerDetailState::runs, "runs", *error, update, *this);
                    return;
                }
                if (detail == nullptr) return;
                auto& page = std::get<ListRunsResponse>(r.data);
                // The page's runs decoded for the screen (each was read as a run).
                Result<std::vector<Run>> decoded = page.runs.decoded();
                // A page that fails to decode as a whole counts as an empty one.
                std::vector<Run> runs = decoded ? std::move(decoded).value() : std::vector<Run>{};
                if (!runs.empty() && !detail->runs_table.selected) detail->runs_table.select(0);
                auto* list = loaded(detail->runs);
                // Appending needs a loaded list; without one the page becomes the list. A result
                // not marked append replaces everything, including pages appended earlier.
                if (r.append && list != nullptr) {
                    for (Run& run : runs) list->push_back(std::move(run));
                } else {
                    detail->runs = std::move(runs);
                }
                // Taken from the same page as the runs just stored, so the cursor continues from
                // the list as it now stands, even after a replacement.
                detail->runs_cursor = std::move(page.next_cursor);
                detail->loading_more_runs = false;
            },
            [&](result::Secrets& r) {
                WorkerDetailState* detail = find_detail(workers, r.worker_id);
                if (auto* error = std::get_if<LoadError>(&r.data)) {
                    apply_failure(detail, &WorkerDetailState::secrets, "secrets", *error, update, *this);
                    return;
                }
                if (detail != nullptr) detail->secrets = std::move(std::get<0>(r.data));
            },
            [&](result::OauthToken& r) {
                WorkerDetailState* detail = find_detail(workers, r.worker_id);
                if (detail == nullptr) return;
                // A known key is updated in place, which keeps one entry per capability however
                // often its token state is loaded.
                for (auto& [key, state] : detail->oauth_states) {
                    if (key == r.capability_key) {
                        state = std::move(r.state);
                        return;
                    }
                }
                detail->oauth_states.emplace_back(r.capability_key, std::move(r.state));
            },
            [&](result::Workers& r) {
                // The answer may arrive while another screen is on top, so the Workers screen is
                // taken from the bottom of the stack.
                WorkersScreen& screen = workers_screen();
                if (auto* error = std::get_if<LoadError>(&r.data)) {
                    update.overlay = overlay::Error{normalize_status_text(error->message), error->hint};
                    screen.loading = false;
                    // The rows from an earlier load are kept on failure. This copy holds the
                    // message as received, while the popup gets the normalized one.
                    screen.load_error = error->message;
                } else {
                    auto& list = std::get<0>(r.data);
                    workers.list.clear();
                    // New rows start with Pending health, which is why a LoadHealth follows for
                    // each. The detail states are kept by worker id and outlive the replacement.
                    for (Worker& worker : list) workers.list.push_back(WorkerRow{std::move(worker), RowHealth{}});
                    for (std::size_t i = 0; i < workers.list.size(); ++i) {
                        update.actions.emplace_back(action::LoadHealth{i, workers.list[i].worker.worker_id});
                    }
                    listed = !workers.list.empty();
                    screen.loading = false;
                    screen.load_error.reset();
                    std::size_t matching = filter_workers(workers.list, screen.filter.text).size();
                    // The selection counts filtered rows, so it is limited by the matches and not
                    // by the list: with 5 matches, selected 7 becomes 4. With no match it stays,
                    // and selected_worker_id then yields nothing.
                    if (matching > 0 && screen.selected >= matching) screen.selected = matching - 1;
                }
            },
            [](auto&) {},
        },
        value);
    apply_update(std::move(update));
    // Runs after the visit because ensure_detail needs the new list and the corrected selection.
    // Its loads are queued behind the health requests applied just above.
    if (listed && std::holds_alternative<WorkersScreen>(top())) {
        AppUpdate second;
        workers_screen().ensure_detail(workers, second.actions);
        apply_update(std::move(second));
    }
}

void TuiApp::apply_load_result(TuiLoadResult result) {
    // Types without a handler of their own go on to apply_worker_result, which ignores those it
    // does not know either. A new result type therefore compiles without a handler and has no
    // effect.
    std::visit(Overloaded{
                   [&](result::RunLogs& r) {
                       auto* screen = std::get_if<RunLogsScreen>(&top());
                       // The user may have left the screen or opened another run since the
                       // request, so an answer for a different run is dropped.
                       if (screen == nullptr || screen->run.run_id != r.run_id) return;
                       if (auto* error = std::get_if<LoadError>(&r.data)) {
                           // A failure takes the place of the log text, including logs shown
                           // before, and does not use the status line.
                           screen->logs = "Failed to load logs: " + error->message;
                       } else {
                           screen->logs = std::move(std::get<std::string>(r.data));
                       }
                       screen->loading = false;
                   },
                   [&](result::TriggerSync& r) {
                       if (r.error) {
                           set_status(StatusKind::Error, "Trigger failed: " + r.error->message);
                           return;
                       }
                       // Shows the entry read after the change at once, before the reloads queued
                       // below are answered.
                       replace_sync_status(workers, r.worker_id, r.refreshed);
                       set_status(StatusKind::Success, "Syncable capability triggered");
                       pending.emplace_back(action::LoadSyncStatus{r.worker_id});
                       pending.emplace_back(action::LoadRuns{std::nullopt, r.worker_id});
                   },
                   [&](result::SetCapabilityDisabled& r) {
                       std::string kind(capability_type_text(r.kind));
                       if (r.error) {
                           // Gives for example "Pause sync failed: " and the message. Nothing is
                           // reloaded, and the loaded sync status stays as it was.
                           set_status(StatusKind::Error, std::string(r.pause ? "Pause " : "Resume ") + kind +
                                                             " failed: " + r.error->message);
                           return;
                       }
                       replace_sync_status(workers, r.worker_id, r.refreshed);
                       set_status(StatusKind::Success, kind + (r.pause ? " paused" : " resumed"));
                       // The new state can also change the other entries and the runs, so both are
                       // read again in full, as after a trigger.
                       pending.emplace_back(action::LoadSyncStatus{r.worker_id});
                       pending.emplace_back(action::LoadRuns{std::nullopt, r.worker_id});
                   },
                   [&](auto&) { apply_worker_result(result.value); },
               },
               result.value);
}

}  // namespace vlx::workers::tui
