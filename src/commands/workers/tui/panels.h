// The drawing vocabulary every screen of the worker browser shares: its styles, the rounded
// titled panel, the key-hint line on a panel's bottom border and the centred message panel.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tui/widgets.h"

namespace vlx::workers::tui {

namespace styles {
inline vlx::tui::Style dim() { return vlx::tui::Style{}.dim(); }
inline vlx::tui::Style bold() { return vlx::tui::Style{}.bold(); }
inline vlx::tui::Style header() { return vlx::tui::Style{}.bold().dim(); }
inline vlx::tui::Style selected_row() { return vlx::tui::Style{}.bg(vlx::tui::Color::DarkGray).bold(); }
inline vlx::tui::Style focused_border() { return vlx::tui::Style{}.fg(vlx::tui::Color::Cyan); }
inline vlx::tui::Style unfocused_border() { return vlx::tui::Style{}.dim(); }
inline vlx::tui::Style error_heading() { return vlx::tui::Style{}.fg(vlx::tui::Color::Red).bold(); }
inline vlx::tui::Style fg(vlx::tui::Color color) { return vlx::tui::Style{}.fg(color); }
}  // namespace styles

// The marker before the selected row of every table.
inline constexpr std::string_view kSelectionMarker = "▸ ";

// A panel: rounded borders on all sides, `title` on the top border as one blank, the title and
// one blank, and an optional bottom line (a hint line) on the bottom border; both over a bold
// base. The title may hold text from outside: it is cleaned here.
vlx::tui::Block panel_block(std::string_view title, std::optional<vlx::tui::Line> bottom = std::nullopt);

// Key hints: " key label · key label ", keys bold and dim, labels and separators dim.
vlx::tui::Line hint_line(const std::vector<std::pair<std::string, std::string>>& pairs);

// A panel over `area` with `lines` centred inside: wrapped at word boundaries, two columns of
// margin on each side, vertically centred by the number of lines (counted before wrapping).
void draw_message_panel(vlx::tui::Buffer& buf, const vlx::tui::Rect& area, std::string_view title,
                        std::vector<vlx::tui::Line> lines);

}  // namespace vlx::workers::tui
