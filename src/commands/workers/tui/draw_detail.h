// Drawing of the worker detail pane: the tab bar (Overview, Runs, Env) and the selected tab's
// content inside the pane's border. The only state it changes is the first visible row of the
// capabilities and runs tables.
#pragma once

#include <cstdint>
#include <string_view>

#include "commands/workers/tui/app.h"
#include "tui/widgets.h"

namespace vlx::workers::tui {

// Draws the pane's inside over `area`; `ticks` drives the loading spinner.
void draw_worker_detail(vlx::tui::Buffer& buf, WorkerDetailState& detail, const vlx::tui::Rect& area, DetailTab tab,
                        std::uint64_t ticks);

// A failed load: the message (red) and "Press r to retry" (dim), centred on the middle rows.
void draw_load_error(vlx::tui::Buffer& buf, const vlx::tui::Rect& area, std::string_view message);

}  // namespace vlx::workers::tui
