// Drawing of the run-log screen: the run's summary and its log text in one scrolled text
// inside a panel titled with the screen stack, with the screen's key hints.
#pragma once

#include "commands/workers/tui/app.h"
#include "tui/widgets.h"

namespace vlx::workers::tui {

// Draws the top screen when it is a run log; nothing otherwise.
void draw_run_logs(vlx::tui::Buffer& buf, const TuiApp& app);

}  // namespace vlx::workers::tui
