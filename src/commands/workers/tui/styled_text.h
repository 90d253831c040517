// Helpers of the worker browser's screen contents: styles of the detail pane, Capability and
// run-log screens, service text made fit for a cell, and small formats. The
// builders (detail_pane.h, capability_sections.h, run_log.h) produce lines and rows of the
// toolkit (tui/widgets.h) from the state; the draw_* files lay them out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/workers/tui/panels.h"
#include "tui/widgets.h"

namespace vlx::workers::tui {

using vlx::tui::Line;
using vlx::tui::Span;

// Key hints of a screen: (key, label) pairs.
using HintPairs = std::vector<std::pair<std::string, std::string>>;

// The styles of field labels (cyan) and of failure messages (red); the others are in panels.h.
namespace styles {
inline vlx::tui::Style label() { return vlx::tui::Style{}.fg(vlx::tui::Color::Cyan); }
inline vlx::tui::Style error() { return vlx::tui::Style{}.fg(vlx::tui::Color::Red); }
}  // namespace styles

// Text from the service made fit for a cell (one line).
std::string service_text(std::string_view text);

// `text` padded with blanks to `columns` display columns (longer text is kept whole).
std::string pad_to(std::string_view text, std::size_t columns);

// The colour of a capability's type tag ("sync", "tool", ...; any other: white).
vlx::tui::Color capability_type_color(std::string_view tag);

// An exit code in decimal, a leading "-" for negative codes.
std::string exit_code_text(std::int64_t code);

}  // namespace vlx::workers::tui
