// Drawing of the Capability screen: one capability of one worker over the whole frame, its
// heading, a rule and the section of its kind, scrolled, with the screen's key hints.
#pragma once

#include "commands/workers/tui/app.h"
#include "tui/widgets.h"

namespace vlx::workers::tui {

// `now_ms` is the wall clock (milliseconds since the epoch) that relative times are taken from.
void draw_capability_screen(vlx::tui::Buffer& buf, const TuiApp& app, const CapabilityScreen& screen, double now_ms);

}  // namespace vlx::workers::tui
