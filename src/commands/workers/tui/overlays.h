// The popups of the worker browser and its error screen: drawn over the current screen (the
// error screen instead of it), each first blanking its own area.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commands/workers/tui/app.h"
#include "tui/cells.h"

namespace vlx::workers::tui {

// The failed worker-list load: a full-frame panel with the message, its hint and the way out.
void draw_error_screen(vlx::tui::Buffer& buf, const TuiApp& app, const overlay::Error& error);
// The yes/no question of a confirmation.
void draw_confirm_dialog(vlx::tui::Buffer& buf, const ConfirmAction& action);
// The key list.
void draw_help_overlay(vlx::tui::Buffer& buf, const std::vector<HelpEntry>& entries);
// The request history, newest first; moves `log.offset` so that the highlighted entry shows.
void draw_activity_log_overlay(vlx::tui::Buffer& buf, const TuiApp& app, overlay::ActivityLog& log);

// Lines of `text` filled greedily with words to at most `width` columns: lines split at line
// feeds (an empty line stays, a blank one goes), a word wider than the width stands alone.
std::vector<std::string> wrap_words(std::string_view text, std::size_t width);

// Activity-log cells: the request time ("999ms", "1.5s") and the age ("59s", "1m").
std::string format_elapsed(std::chrono::milliseconds elapsed);
std::string format_age(Clock::duration age);

}  // namespace vlx::workers::tui
