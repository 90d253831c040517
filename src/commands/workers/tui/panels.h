// The drawing vocabulary every screen of the worker browser shares: its styles, the rounded
// titled panel, the key-hint line on a panel's bottom border and the centred message panel.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tui/widgets.h"

namespace vlx::workers_tui {

namespace styles {
inline tui::Style dim() { return tui::Style{}.dim(); }
inline tui::Style bold() { return tui::Style{}.bold(); }
inline tui::Style header() { return tui::Style{}.bold().dim(); }
inline tui::Style selected_row() { return tui::Style{}.bg(tui::Color::DarkGray).bold(); }
inline tui::Style focused_border() { return tui::Style{}.fg(tui::Color::Cyan); }
inline tui::Style unfocused_border() { return tui::Style{}.dim(); }
inline tui::Style error_heading() { return tui::Style{}.fg(tui::Color::Red).bold(); }
inline tui::Style fg(tui::Color color) { return tui::Style{}.fg(color); }
}  // namespace styles

// The marker before the selected row of every table.
inline constexpr std::string_view kSelectionMarker = "▸ ";

// A panel: rounded borders on all sides, `title` on the top border as one blank, the title and
// one blank, and an optional bottom line (a hint line) on the bottom border; both over a bold
// base. The title may hold text from outside: it is cleaned here.
tui::Block panel_block(std::string_view title, std::optional<tui::Line> bottom = std::nullopt);

// Key hints: " key label · key label ", keys bold and dim, labels and separators dim.
tui::Line hint_line(const std::vector<std::pair<std::string, std::string>>& pairs);

// A panel over `area` with `lines` centred inside: wrapped at word boundaries, two columns of
// margin on each side, vertically centred by the number of lines (counted before wrapping).
void draw_message_panel(tui::Buffer& buf, const tui::Rect& area, std::string_view title, std::vector<tui::Line> lines);

}  // namespace vlx::workers_tui
