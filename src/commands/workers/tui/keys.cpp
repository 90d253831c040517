// Keys and commands of the worker browser: which key goes where (Ctrl+C, a filter being typed,
// the popup on top, the current screen), the key table, and what each command does.
#include <algorithm>

#include "commands/workers/tui/app.h"
#include "util/utf8.h"

namespace vlx::workers::tui {

namespace {

using vlx::tui::Key;
using vlx::tui::KeyKind;

// The largest value a 16-bit scroll offset can hold.
constexpr std::uint16_t kScrollLimit = 65535;

bool is_char(const Key& key, std::string_view c) { return key.kind == KeyKind::Char && key.text == c; }

// The key codes the browser looks at; everything else is ignored.
bool is_handled_kind(KeyKind kind) {
    // Interrupt has to be listed here although command_for has no case for it, because handle_key
    // deals with it after this check.
    switch (kind) {
        case KeyKind::Char:
        case KeyKind::Enter:
        case KeyKind::Backspace:
        case KeyKind::Escape:
        case KeyKind::Tab:
        case KeyKind::BackTab:
        case KeyKind::Up:
        case KeyKind::Down:
        case KeyKind::Left:
        case KeyKind::Right:
        case KeyKind::Interrupt: return true;
        default: return false;
    }
}

// The sum is made in int so that it can leave the 16-bit range before it is clamped: 0 with -3
// stays 0, and 65534 with 3 gives 65535 instead of wrapping to a small number.
std::uint16_t scroll_by(std::uint16_t value, int delta) {
    int next = std::clamp(static_cast<int>(value) + delta, 0, static_cast<int>(kScrollLimit));
    return static_cast<std::uint16_t>(next);
}

// The next or previous row of a table of `count` rows, wrapping; the first row when none is
// selected.
std::size_t step_row(std::optional<std::size_t> selected, std::size_t count, bool down) {
    // Row 0 is returned without a look at `count`, and below `count - 1` would wrap for an empty
    // table, so callers have to return early when there are no rows.
    if (!selected) return 0;
    if (down) return *selected + 1 >= count ? 0 : *selected + 1;
    // A selection can lie past the end once the table has become shorter. With 3 rows and row 7
    // selected, up gives row 2 and down gives row 0.
    if (*selected == 0 || *selected > count) return count - 1;
    return *selected - 1;
}

// Looks up named keys first and the text of a character key after that. No value means the key
// does nothing on this screen. Letters are case-sensitive: "l" moves right, while "L" opens the
// activity log.
std::optional<KeyCommand> command_for(const Key& key, const Screen& screen) {
    const auto* workers = std::get_if<WorkersScreen>(&screen);
    bool detail_focused = workers != nullptr && workers->focus == Pane::Detail;
    bool capability = std::holds_alternative<CapabilityScreen>(screen);
    switch (key.kind) {
        case KeyKind::Down: return KeyCommand::Down;
        case KeyKind::Up: return KeyCommand::Up;
        case KeyKind::Enter: return KeyCommand::Open;
        case KeyKind::Escape: return KeyCommand::Back;
        case KeyKind::Right: return KeyCommand::Right;
        case KeyKind::Left: return KeyCommand::Left;
        // There are two panes to switch between, so both directions of Tab give the same command.
        case KeyKind::Tab:
        case KeyKind::BackTab:
            if (workers != nullptr) return KeyCommand::ToggleFocus;
            return std::nullopt;
        case KeyKind::Char: break;
        default: return std::nullopt;
    }
    const std::string& c = key.text;
    if (c == "q") return KeyCommand::Quit;
    if (c == "j") return KeyCommand::Down;
    if (c == "k") return KeyCommand::Up;
    if (c == "l") return KeyCommand::Right;
    if (c == "h") return KeyCommand::Left;
    if (c == "r") return KeyCommand::Refresh;
    if (c == "/") return KeyCommand::Filter;
    if (c == "?") return KeyCommand::Help;
    if (c == "L") return KeyCommand::ShowActivityLog;
    // This checks the focus or the screen but not the tab or the kind of capability; run_command
    // settles those through selected_capability.
    if (c == "t" && (detail_focused || capability)) return KeyCommand::Trigger;
    if (c == "p" && (detail_focused || capability)) return KeyCommand::PauseResume;
    if (c == "v" && detail_focused) return KeyCommand::ViewRuns;
    if (c == "c" && std::holds_alternative<RunLogsScreen>(screen)) return KeyCommand::CopyLogs;
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------
// Key dispatch

void TuiApp::handle_key(const Key& key, KeyPhase phase) {
    // Other phases of a key are dropped, so one press acts once.
    if (phase != KeyPhase::Press) return;
    if (!is_handled_kind(key.kind)) return;
    // Tested before the filter and the popups, so Ctrl+C quits even in the middle of typing or
    // with a question open.
    if (key.kind == KeyKind::Interrupt) {
        quit = true;
        return;
    }

    // A filter being typed takes the key ahead of popups and commands, so "q" or "j" becomes text
    // here. Arrow keys and Tab fall to the default case and do nothing until typing ends.
    if (TextFilter* filter = focused_filter(); filter != nullptr && filter->editing) {
        switch (key.kind) {
            case KeyKind::Backspace: filter_backspace(); break;
            case KeyKind::Enter:
                // Enter ends the typing but keeps the text in force. An empty text is turned into
                // no filter, so a later Escape does not spend a press on clearing it.
                filter->editing = false;
                if (filter->text && filter->text->empty()) filter->text.reset();
                break;
            case KeyKind::Char: filter_push_char(key.text); break;
            case KeyKind::Escape: filter_cancel(); break;
            default: break;
        }
        return;
    }

    if (overlay) {
        // Any handled key closes an error popup, but only "q" is passed on to the key table, where
        // it quits.
        if (std::holds_alternative<overlay::Error>(*overlay)) {
            overlay.reset();
            if (!is_char(key, "q")) return;
        } else if (std::holds_alternative<overlay::Confirm>(*overlay)) {
            // Keys other than y, n and Escape leave the question open and go no further, so "q"
            // does not quit from here.
            if (is_char(key, "y")) {
                confirm_overlay();
            } else if (is_char(key, "n") || key.kind == KeyKind::Escape) {
                overlay.reset();
            }
            return;
        } else if (std::holds_alternative<overlay::Help>(*overlay)) {
            // The key that closes the help is used up by that and runs no command.
            overlay.reset();
            return;
        } else if (auto* log = std::get_if<overlay::ActivityLog>(&*overlay)) {
            // Unlike the tables, this selection stops at both ends. Adding 1 on the left of the
            // comparison, instead of subtracting it from the size, keeps an empty log from
            // wrapping around.
            if (key.kind == KeyKind::Up || is_char(key, "k")) {
                if (log->selected > 0) log->selected -= 1;
            } else if (key.kind == KeyKind::Down || is_char(key, "j")) {
                if (log->selected + 1 < activity_log.size()) log->selected += 1;
            } else if (is_char(key, "L") || key.kind == KeyKind::Escape) {
                overlay.reset();
            }
            return;
        }
    }

    // Reached when no popup is open, or with the "q" that has just closed an error.
    if (auto command = command_for(key, top())) run_command(*command);
}

// Picks the filter by focus: the list has its own, and the detail pane has the run filter of its
// worker. The tab is not looked at, which matters little because typing can be started on the Runs
// tab only. Null means there is no filter to type into.
TextFilter* TuiApp::focused_filter() {
    auto* screen = std::get_if<WorkersScreen>(&top());
    if (screen == nullptr) return nullptr;
    if (screen->focus == Pane::List) return &screen->filter;
    WorkerDetailState* detail = screen->detail_mut(workers);
    return detail == nullptr ? nullptr : &detail->run_filter;
}

// The selected row is an index into the filtered rows. After the text changes, the old index could
// point at another entry or past the end, so the selection goes back to the first row.
void TuiApp::reset_filter_selection() {
    auto* screen = std::get_if<WorkersScreen>(&top());
    if (screen == nullptr) return;
    if (screen->focus == Pane::List) {
        screen->selected = 0;
    } else if (WorkerDetailState* detail = screen->detail_mut(workers)) {
        detail->runs_table.select(0);
    }
}

void TuiApp::filter_backspace() {
    TextFilter* filter = focused_filter();
    if (filter == nullptr) return;
    if (filter->text && !filter->text->empty()) {
        std::string& text = *filter->text;
        // Cuts back to the start of the last character so that no half of a UTF-8 sequence
        // remains. For "aé", three bytes long, the boundary at or below index 2 is 1, which leaves
        // "a". The length is at least 1 here, so the subtraction cannot wrap.
        text.resize(utf8_floor_boundary(text, text.size() - 1));
    }
    reset_filter_selection();
}

void TuiApp::filter_push_char(std::string_view character) {
    TextFilter* filter = focused_filter();
    if (filter == nullptr) return;
    // Characters are added only to a text that exists; the Filter command creates an empty one
    // before it turns editing on.
    if (filter->text) filter->text->append(character);
    reset_filter_selection();
}

// Escape while typing clears the filter; it does not bring back the text from before the edit.
void TuiApp::filter_cancel() {
    TextFilter* filter = focused_filter();
    if (filter == nullptr) return;
    filter->clear();
    reset_filter_selection();
}

void TuiApp::confirm_overlay() {
    // The popup is moved out so that its data outlives the closing. The reset is still needed,
    // since an optional that has been moved from keeps holding a value.
    std::optional<Overlay> taken = std::move(overlay);
    overlay.reset();
    if (!taken) return;
    auto* confirm = std::get_if<overlay::Confirm>(&*taken);
    if (confirm == nullptr) return;
    // The ids come from the popup, not from the current selection, so what gets queued is what the
    // user was asked about. The event loop starts it on its next pass.
    if (auto* t = std::get_if<ConfirmAction::Trigger>(&confirm->action.value)) {
        pending.emplace_back(action::Trigger{t->kind, t->worker_id, t->capability_key});
    } else if (auto* p = std::get_if<ConfirmAction::SetPaused>(&confirm->action.value)) {
        pending.emplace_back(action::SetPaused{p->kind, p->pause, p->worker_id, p->capability_key});
    }
}

// ---------------------------------------------------------------------------
// Commands

void TuiApp::move_vertical(bool down) {
    Screen& screen = top();
    if (auto* cs = std::get_if<CapabilityScreen>(&screen)) {
        cs->scroll = scroll_by(cs->scroll, down ? 1 : -1);
        return;
    }
    if (auto* rs = std::get_if<RunLogsScreen>(&screen)) {
        // One key press moves the log text by three rows, against one on the capability screen.
        rs->scroll = scroll_by(rs->scroll, down ? 3 : -3);
        return;
    }
    // This get throws for any other kind of screen, so a new kind needs a branch of its own above.
    auto& ws = std::get<WorkersScreen>(screen);
    if (ws.focus == Pane::List) {
        // Counted after filtering, because `selected` is an index into the filtered list.
        std::size_t count = filter_workers(workers.list, ws.filter.text).size();
        if (count == 0) return;
        std::size_t before = ws.selected;
        // Moving up adds the count before taking 1 away, so the unsigned value stays at zero or
        // above: with 5 workers, row 0 goes to (0 + 5 - 1) % 5 = 4.
        ws.selected = down ? (ws.selected + 1) % count : (ws.selected + count - 1) % count;
        // With a single worker in the list the row wraps onto itself, and no detail has to be
        // ensured again.
        if (ws.selected != before) {
            AppUpdate update;
            ws.ensure_detail(workers, update.actions);
            apply_update(std::move(update));
        }
        return;
    }
    WorkerDetailState* detail = ws.detail_mut(workers);
    if (detail == nullptr) return;
    switch (detail->tab) {
        case DetailTab::Overview: {
            const auto* caps = loaded(detail->capabilities);
            if (caps == nullptr || caps->empty()) return;
            detail->capabilities_table.select(step_row(detail->capabilities_table.selected, caps->size(), down));
            return;
        }
        case DetailTab::Runs: {
            std::size_t count = filter_runs(detail->runs, detail->run_filter.text).size();
            if (count == 0) return;
            auto& sel = detail->runs_table.selected;
            // Down on the last row shown asks for the next page while there is a cursor, and the
            // selection stays where it is. The flag, set before the action is queued, keeps a
            // second press from asking for the same page again.
            if (down && sel && *sel == count - 1 && !detail->loading_more_runs && detail->runs_cursor) {
                detail->loading_more_runs = true;
                AppUpdate update;
                update.actions.emplace_back(action::LoadRuns{detail->runs_cursor, detail->worker.worker_id});
                apply_update(std::move(update));
                return;
            }
            detail->runs_table.select(step_row(sel, count, down));
            return;
        }
        case DetailTab::Env: detail->env_scroll = scroll_by(detail->env_scroll, down ? 1 : -1); return;
    }
}

// The focus moves even when there is no detail yet; in that case one is ensured, and the loads it
// needs are queued through apply_update.
void TuiApp::focus_detail() {
    auto* ws = std::get_if<WorkersScreen>(&top());
    if (ws == nullptr) return;
    ws->focus = Pane::Detail;
    if (ws->detail(workers) == nullptr) {
        AppUpdate update;
        ws->ensure_detail(workers, update.actions);
        apply_update(std::move(update));
    }
}

void TuiApp::open_capability() {
    auto* ws = std::get_if<WorkersScreen>(&top());
    if (ws == nullptr) return;
    const WorkerDetailState* detail = ws->detail(workers);
    if (detail == nullptr) return;
    const auto* caps = loaded(detail->capabilities);
    auto row = detail->capabilities_table.selected;
    // The selected row can outlast the list it was made for, so it is checked against the present
    // size before it is used.
    if (caps == nullptr || !row || *row >= caps->size()) return;
    Result<Capability> capability = caps->at(*row);
    if (!capability) return;
    // The new screen keeps the worker's id and the capability's key instead of the row, so a
    // reload that reorders the list does not change what it shows.
    screens.emplace_back(CapabilityScreen{detail->worker.worker_id, capability->key, workspace_id, 0});
}

// Gives copies, which stay valid when the screen stack or the run list changes afterwards.
std::optional<std::pair<Worker, Run>> TuiApp::selected_run() const {
    const auto* ws = std::get_if<WorkersScreen>(&top());
    if (ws == nullptr) return std::nullopt;
    const WorkerDetailState* detail = ws->detail(workers);
    if (detail == nullptr || !detail->runs_table.selected) return std::nullopt;
    // The same filter as in drawing and in moving has to be applied here, because the selected row
    // counts the matching runs only.
    std::vector<const Run*> runs = filter_runs(detail->runs, detail->run_filter.text);
    std::size_t row = *detail->runs_table.selected;
    if (row >= runs.size()) return std::nullopt;
    return std::pair<Worker, Run>(detail->worker, *runs[row]);
}

// The screen opens at once and the log text is fetched by the queued action. Both arguments must
// live outside the screen stack, since pushing may move its elements; run_command passes the
// copies made by selected_run.
void TuiApp::open_run_logs(const Worker& worker, const Run& run) {
    screens.emplace_back(RunLogsScreen{run, {}, std::nullopt, 0, true});
    pending.emplace_back(action::LoadRunLogs{worker.worker_id, run.run_id});
}

// Finds the capability a command applies to, from the selected row on the Overview tab or from the
// key held by the capability screen. Trigger, pause and the help text all ask here, so they agree
// on what is possible.
std::optional<CapabilityContext> TuiApp::selected_capability() const {
    const Screen& screen = top();
    if (const auto* ws = std::get_if<WorkersScreen>(&screen)) {
        if (ws->focus != Pane::Detail) return std::nullopt;
        const WorkerDetailState* detail = ws->detail(workers);
        // The table keeps its selection while another tab is shown, so without this test a hidden
        // row could be triggered or paused.
        if (detail == nullptr || detail->tab != DetailTab::Overview) return std::nullopt;
        const auto* caps = loaded(detail->capabilities);
        auto row = detail->capabilities_table.selected;
        if (caps == nullptr || !row || *row >= caps->size()) return std::nullopt;
        Result<Capability> selected = caps->at(*row);
        if (!selected) return std::nullopt;
        const Capability& capability = *selected;
        CapabilityContext context{detail->worker.worker_id, capability.key, parse_capability_type(capability.tag), {}};
        // The status stays empty when the statuses are not loaded or have no entry for this key
        // and kind; trigger and pause are then refused.
        if (const auto* statuses = loaded(detail->sync_status)) {
            if (const SyncTaskStatus* found = find_sync_status(capability.key, context.kind, *statuses))
                context.status = *found;
        }
        return context;
    }
    if (const auto* cs = std::get_if<CapabilityScreen>(&screen)) {
        auto it = workers.details.find(cs->worker_id);
        if (it == workers.details.end()) return std::nullopt;
        const WorkerDetailState& detail = it->second;
        // The kind starts as Other and is replaced once the capability is found in the loaded
        // list. During a reload it therefore stays Other, and trigger and pause are refused for
        // that time.
        CapabilityContext context{cs->worker_id, cs->capability_key, CapabilityType::Other, {}};
        if (const auto* caps = loaded(detail.capabilities)) {
            if (std::optional<Capability> capability = find_capability(*caps, cs->capability_key))
                context.kind = parse_capability_type(capability->tag);
        }
        // The lookup uses the kind as well as the key, so it has to come after the kind is known.
        if (const auto* statuses = loaded(detail.sync_status)) {
            if (const SyncTaskStatus* found = find_sync_status(cs->capability_key, context.kind, *statuses)) {
                context.status = *found;
            }
        }
        return context;
    }
    return std::nullopt;
}

void TuiApp::run_command(KeyCommand command) {
    // This reference and the pointers below refer to the present top screen and its detail. A case
    // that pushes or pops a screen, or clears the details, has to return without using them again.
    Screen& screen = top();
    auto* ws = std::get_if<WorkersScreen>(&screen);
    WorkerDetailState* detail = ws != nullptr ? ws->detail_mut(workers) : nullptr;
    switch (command) {
        case KeyCommand::Quit: quit = true; return;
        case KeyCommand::Down: move_vertical(true); return;
        case KeyCommand::Up: move_vertical(false); return;
        // Open means the next level down: from the list to the detail pane, and from there to the
        // selected capability or run. It does nothing on the Env tab.
        case KeyCommand::Open:
            if (ws == nullptr) return;
            if (ws->focus == Pane::List) {
                focus_detail();
            } else if (detail != nullptr) {
                if (detail->tab == DetailTab::Overview) {
                    open_capability();
                } else if (detail->tab == DetailTab::Runs) {
                    if (auto run = selected_run()) open_run_logs(run->first, run->second);
                }
            }
            return;
        case KeyCommand::Back:
            if (ws == nullptr) {
                // The last screen is not popped, so top() still has one to return.
                if (screens.size() >= 2) screens.pop_back();
                return;
            }
            if (ws->focus == Pane::Detail) {
                // With a run filter set, the first Escape removes it and the second moves the
                // focus to the list.
                if (detail != nullptr && detail->tab == DetailTab::Runs && detail->run_filter.text &&
                    !detail->run_filter.editing) {
                    detail->run_filter.clear();
                    detail->runs_table.select(0);
                    return;
                }
                ws->focus = Pane::List;
                return;
            }
            if (ws->filter.text && !ws->filter.editing) {
                ws->filter.clear();
                ws->selected = 0;
            }
            return;
        case KeyCommand::ToggleFocus:
            if (ws != nullptr) ws->focus = ws->focus == Pane::List ? Pane::Detail : Pane::List;
            return;
        case KeyCommand::Right:
            if (ws == nullptr) return;
            if (ws->focus == Pane::List) {
                focus_detail();
            } else if (detail != nullptr) {
                // Right goes from Overview to Runs to Env and stops there. Coming from the list,
                // the pane shows whichever tab it had before.
                if (detail->tab == DetailTab::Overview) detail->tab = DetailTab::Runs;
                else if (detail->tab == DetailTab::Runs) detail->tab = DetailTab::Env;
            }
            return;
        case KeyCommand::Left:
            if (ws == nullptr || ws->focus != Pane::Detail) return;
            // A missing detail is treated like the first tab, so Left can still lead back to the
            // list.
            if (detail == nullptr || detail->tab == DetailTab::Overview) {
                ws->focus = Pane::List;
            } else {
                detail->tab = detail->tab == DetailTab::Env ? DetailTab::Runs : DetailTab::Overview;
            }
            return;
        case KeyCommand::Refresh:
            if (ws != nullptr) {
                if (ws->focus == Pane::List) {
                    ws->loading = true;
                    ws->load_error.reset();
                    // All cached details are dropped, not just the selected worker's. `detail` may
                    // point into this map and must not be used after this line.
                    workers.details.clear();
                    AppUpdate update;
                    update.actions.emplace_back(action::LoadWorkers{});
                    apply_update(std::move(update));
                } else if (detail != nullptr) {
                    // A copy of the id is used for all four actions, so they do not depend on the
                    // detail staying in place.
                    const std::string id = detail->worker.worker_id;
                    AppUpdate update;
                    update.actions.emplace_back(action::LoadCapabilities{id});
                    update.actions.emplace_back(action::LoadSecrets{id});
                    update.actions.emplace_back(action::LoadSyncStatus{id});
                    update.actions.emplace_back(action::LoadRuns{std::nullopt, id});
                    // Capabilities and secrets go back to not loaded, so their tabs show the
                    // spinner. Runs and sync statuses are not reset here and stay in view until
                    // new ones arrive.
                    detail->capabilities = NotLoaded{};
                    detail->secrets = NotLoaded{};
                    detail->refreshed_at = now();
                    apply_update(std::move(update));
                }
            } else if (auto* cs = std::get_if<CapabilityScreen>(&screen)) {
                // The capability list is left alone here; sync statuses and the runs, without a
                // cursor, are asked for again.
                pending.emplace_back(action::LoadSyncStatus{cs->worker_id});
                pending.emplace_back(action::LoadRuns{std::nullopt, cs->worker_id});
            }
            return;
        case KeyCommand::Filter:
            if (ws == nullptr) return;
            if (ws->focus == Pane::List) {
                // An existing text is kept, so typing goes on at its end. Without one an empty
                // text is needed, as filter_push_char drops characters when there is none.
                if (!ws->filter.text) ws->filter.text = std::string();
                ws->filter.editing = true;
            } else if (detail != nullptr && detail->tab == DetailTab::Runs) {
                if (!detail->run_filter.text) detail->run_filter.text = std::string();
                detail->run_filter.editing = true;
            }
            return;
        // The rows are made when the popup opens and stored in it, so they describe the state at
        // that moment.
        case KeyCommand::Help: overlay = overlay::Help{help_entries()}; return;
        case KeyCommand::ShowActivityLog: overlay = overlay::ActivityLog{}; return;
        case KeyCommand::Trigger: {
            auto context = selected_capability();
            if (!context) return;
            // Every kind except Other can be triggered, provided its sync status is known.
            if (context->kind == CapabilityType::Other || !context->status) {
                set_status(StatusKind::Info, "Only available for syncable capabilities");
                return;
            }
            // Nothing is queued yet; confirm_overlay does that after "y".
            overlay = overlay::Confirm{
                ConfirmAction{ConfirmAction::Trigger{context->kind, context->worker_id, context->capability_key}}};
            return;
        }
        case KeyCommand::PauseResume: {
            auto context = selected_capability();
            if (!context) return;
            // Narrower than for Trigger: the kind has to be Sync.
            if (!context->status || context->kind != CapabilityType::Sync) {
                set_status(StatusKind::Info, "Only available for sync capabilities");
                return;
            }
            // The new pause value is the opposite of the present state. A capability that is not
            // disabled gives true, a pause; a disabled one gives false, a resume.
            overlay = overlay::Confirm{ConfirmAction{ConfirmAction::SetPaused{
                CapabilityType::Sync, !context->status->disabled, context->worker_id, context->capability_key}}};
            return;
        }
        case KeyCommand::ViewRuns: {
            if (ws == nullptr || ws->focus != Pane::Detail || detail == nullptr || detail->tab != DetailTab::Overview)
                return;
            const auto* caps = loaded(detail->capabilities);
            auto row = detail->capabilities_table.selected;
            if (caps == nullptr || !row || *row >= caps->size()) return;
            Result<Capability> capability = caps->at(*row);
            if (!capability) return;
            detail->tab = DetailTab::Runs;
            // The capability's key replaces any earlier run filter. Editing is not switched on, so
            // the next Escape clears the filter and shows the full list again.
            detail->run_filter.text = capability->key;
            detail->runs_table.select(0);
            return;
        }
        case KeyCommand::CopyLogs: {
            auto* rs = std::get_if<RunLogsScreen>(&screen);
            if (rs == nullptr) return;
            // Covers a run without output as well as a log that has not arrived yet.
            if (rs->logs.empty()) {
                set_status(StatusKind::Info, "Nothing to copy");
                return;
            }
            // The clipboard callback is set from outside and may be absent; that is reported like
            // any other failed copy.
            Status copied = clipboard ? clipboard(rs->logs) : Status(CliError::other("no clipboard"));
            if (copied) {
                set_status(StatusKind::Success, "Copied to clipboard");
            } else {
                set_status(StatusKind::Error, "Copy failed: " + copied.error().message());
            }
            return;
        }
    }
}

// Builds the help for the top screen, its focus and its tab, specific keys first and the common
// ones last. The rows for "t" and "p" have to follow the conditions in run_command, or the help
// would offer keys that are refused.
std::vector<HelpEntry> TuiApp::help_entries() const {
    std::vector<HelpEntry> rows;
    auto add = [&](std::string key, std::string description) {
        rows.push_back(HelpEntry{std::move(key), std::move(description)});
    };
    const Screen& screen = top();
    if (const auto* ws = std::get_if<WorkersScreen>(&screen)) {
        if (ws->focus == Pane::List) {
            add("↑/↓ or j/k", "Navigate workers");
            add("Tab/Enter", "Focus detail pane");
            add("/", "Filter workers");
            add("r", "Refresh list");
        } else {
            const WorkerDetailState* detail = ws->detail(workers);
            add("←→ / h/l", "Switch tabs");
            add("↑/↓ or j/k", "Navigate / scroll");
            add("Enter", "Open selected item");
            if (detail != nullptr && detail->tab == DetailTab::Overview) {
                add("v", "View runs for capability");
                auto context = selected_capability();
                if (context && context->kind != CapabilityType::Other && context->status) {
                    add("t", "Trigger sync capability");
                    if (context->kind == CapabilityType::Sync) {
                        // The label names what the key would do now, so a disabled capability
                        // offers to resume.
                        add("p", context->status->disabled ? "Resume sync" : "Pause sync");
                    }
                }
            }
            if (detail != nullptr && detail->tab == DetailTab::Runs) {
                // This row comes on top of the general Escape row further down, since Escape
                // clears the filter before it goes back.
                if (detail->run_filter.text) add("Esc", "Clear run filter");
                // A running load counts too, so the row does not depend on the cursor while an
                // older page is on its way.
                if (detail->runs_cursor || detail->loading_more_runs) add("↓ at end", "Load older runs");
            }
            add("Tab", "Focus worker list");
            add("r", "Refresh data");
        }
    } else if (std::holds_alternative<CapabilityScreen>(screen)) {
        add("↑/↓ or j/k", "Scroll");
        auto context = selected_capability();
        if (context && context->kind != CapabilityType::Other && context->status) add("t", "Trigger");
        if (context && context->kind == CapabilityType::Sync && context->status) {
            add("p", context->status->disabled ? "Resume sync" : "Pause sync");
        }
        add("r", "Refresh");
    } else {
        // What is left is the run-log screen, the one kind not tested for above.
        add("↑/↓ or j/k", "Scroll logs");
        add("c", "Copy logs to clipboard");
    }
    add("L", "Activity log");
    add("Esc", "Go back");
    add("q", "Quit");
    add("?", "Show this help");
    return rows;
}

}  // namespace vlx::workers::tui
