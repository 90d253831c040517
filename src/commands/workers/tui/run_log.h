// What the run-log screen shows, as styled lines: the run's summary (ID, name, actor, exit
// code, limit error, start and end), a rule, and the log text cut to the screen's width.
// Drawing is draw_run_log.h.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "commands/workers/tui/app.h"
#include "commands/workers/tui/styled_text.h"

namespace vlx::workers::tui {

// The screen's key hints.
HintPairs run_log_hints();

// A message wrapped at white space into rows of at most `limit` characters (Unicode scalar
// values); a word longer than the limit stays whole on a row of its own.
std::vector<std::string> wrap_error_rows(std::string_view message, std::size_t limit);

// The log text as display lines: split at line feeds (a carriage return before one dropped,
// no empty line after a final line feed), tabs expanded, colour sequences removed and other
// control characters replaced, and every line longer than `width` bytes cut into pieces of at
// most `width` bytes on character boundaries (a single character wider than that stands
// alone). A width of 0 cuts nothing. At most `limit` lines: the text after them is not read.
std::vector<std::string> log_display_lines(std::string_view logs, std::size_t width,
                                           std::size_t limit = std::numeric_limits<std::size_t>::max());

// The lines of the screen for an inner width of `width` columns, before scrolling: at most
// `limit` of them (a frame needs no more than its scroll offset and its height, so a long log
// is not cut up beyond what shows).
std::vector<Line> run_log_lines(const RunLogsScreen& screen, std::size_t width,
                                std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace vlx::workers::tui
