// Drawing of the worker browser: draw_screen renders the whole state into one frame. It is a
// pure function of the state, apart from the scroll positions it keeps (table offsets, the
// activity-log popup's offset).
//
// The frame: the error screen alone when the worker list failed to load in a popup; otherwise
// the top screen, the open popup over it and the status line. This file draws the Workers
// screen (list and detail frames, in one or two panes by the window's width) and the status
// line; the other screens and the popups are drawn by their own files.
#pragma once

#include <string>

#include "commands/workers/tui/app.h"
#include "tui/screen.h"

namespace vlx::workers::tui {

// Frames at least this wide show the list and the detail side by side.
inline constexpr int kMasterDetailMinWidth = 100;

void draw_screen(vlx::tui::Frame& frame, TuiApp& app);

// The parts of the Workers screen, for tests.
void draw_workers_screen(vlx::tui::Frame& frame, TuiApp& app, const WorkersScreen& screen);
void draw_filter_line(vlx::tui::Buffer& buf, std::string_view text, const vlx::tui::Rect& area);
void draw_status_line(vlx::tui::Buffer& buf, const StatusMessage& status);

}  // namespace vlx::workers::tui
