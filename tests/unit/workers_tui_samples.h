// Workers, runs, capabilities and sync tasks for the tests of the worker browser, and the text of
// the lines and cell buffers it shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/workers/tui/detail_pane.h"
#include "commands/workers/tui/draw_detail.h"
#include "util/display_text.h"

namespace vlx::workers::tui::test {

// Builds the fixed worker, run, capability and task values that tests of the worker browser show,
// and turns drawn lines and cells back into plain strings to compare. `Screens` puts the same
// `worker()` in both the list and the details map, so a test starts from a loaded state without
// any request. The short `run` derives its id from the name and has a fixed start time, while the
// four-argument one takes all of these from the caller.
inline vlx::Run run(std::string name, std::optional<std::int64_t> exit_code = std::nullopt) {
    vlx::Run r;
    r.run_id = "run-" + name;
    r.name = std::move(name);
    r.exit_code = exit_code;
    r.started_at = "2026-03-04T05:06:07.123Z";
    return r;
}

inline SyncTaskStatus task(std::string key, vlx::CapabilityType type, std::string status, bool disabled = false) {
    SyncTaskStatus t;
    t.capability_key = std::move(key);
    t.capability_type = type;
    t.status = std::move(status);
    t.disabled = disabled;
    return t;
}

inline Capability capability(std::string tag, std::string key) {
    Capability c;
    c.tag = std::move(tag);
    c.key = std::move(key);
    return c;
}

inline std::string line_text(const Line& line) { return line.text(); }

inline std::vector<std::string> texts(const std::vector<Line>& lines) {
    std::vector<std::string> out;
    for (const Line& line : lines) out.push_back(line_text(line));
    return out;
}

inline vlx::tui::Style bold(vlx::tui::Color color) { return vlx::tui::Style{}.bold().fg(color); }

inline constexpr double kNow = 1'700'000'000'000.0;

// Trailing spaces are cut from each row, so expected text does not depend on how wide the buffer
// is; a blank row becomes a bare line feed.
inline std::string snapshot(const vlx::tui::Buffer& buf) {
    std::string out;
    for (int row = 0; row < buf.area().height; ++row) {
        std::string text = buf.row_text(row);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out += text + "\n";
    }
    return out;
}

// The first cell of the first occurrence of `text` on `row`.
inline const vlx::tui::Cell& cell_at(const vlx::tui::Buffer& buf, int row, std::string_view text) {
    std::string line = buf.row_text(row);
    std::size_t byte = line.find(text);
    EXPECT_NE(byte, std::string::npos) << text << " not on row " << row << ": " << line;
    // `find` gives a byte offset, but cells are counted in display columns, so the text before the
    // match is measured. The expectation above does not stop the function, and a missing text
    // falls back to column 0 to keep the lookup within the row.
    int col =
        static_cast<int>(text_display_width(std::string_view(line).substr(0, byte == std::string::npos ? 0 : byte)));
    return buf.at(col, row);
}

inline Worker worker() {
    Worker w;
    w.worker_id = "w-1";
    w.name = "Mail";
    w.created_at = "2026-01-02T03:04:05Z";
    w.updated_at = "2026-02-03T04:05:06.789Z";
    return w;
}

inline vlx::Run run(std::string id, std::string name, std::optional<std::int64_t> exit_code, std::string started) {
    vlx::Run r;
    r.run_id = std::move(id);
    r.name = std::move(name);
    r.exit_code = exit_code;
    r.started_at = std::move(started);
    return r;
}

// The worker browser with one worker listed and loaded.
struct Screens {
    TuiApp app{"ws-1"};
    Screens() {
        WorkersScreen& ws = app.workers_screen();
        ws.loading = false;
        app.workers.list.push_back(WorkerRow{worker(), {}});
        WorkerDetailState& d = app.workers.details["w-1"];
        d.worker = worker();
    }
    WorkerDetailState& detail() { return app.workers.details["w-1"]; }
    // Returns the stored screen and not a copy, so that changes a test makes reach the app.
    CapabilityScreen& push_capability(std::string key) {
        app.screens.emplace_back(CapabilityScreen{"w-1", std::move(key), "ws-1", 0});
        return std::get<CapabilityScreen>(app.screens.back());
    }
};

}  // namespace vlx::workers::tui::test
