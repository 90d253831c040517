/*
 * Assembles the pieces the screens share: a rounded titled block, a styled hint line for its
 * bottom border, and a message panel that renders such a block and then places a centred, wrapping
 * paragraph inside it.
 */
#include "commands/workers/tui/panels.h"

#include <algorithm>

namespace vlx::workers::tui {

vlx::tui::Block panel_block(std::string_view title, std::optional<vlx::tui::Line> bottom) {
    vlx::tui::Block block =
        vlx::tui::Block::rounded().title(vlx::tui::Line(" " + vlx::tui::clean_service_text(title) + " "));
    if (bottom) block.title_bottom(std::move(*bottom));
    return block;
}

vlx::tui::Line hint_line(const std::vector<std::pair<std::string, std::string>>& pairs) {
    vlx::tui::Line line;
    line.push(vlx::tui::Span(" "));
    bool first = true;
    for (const auto& [key, label] : pairs) {
        if (!first) line.push(vlx::tui::Span(" · ", styles::dim()));
        first = false;
        line.push(vlx::tui::Span(key, styles::header()));
        line.push(vlx::tui::Span(" " + label, styles::dim()));
    }
    line.push(vlx::tui::Span(" "));
    return line;
}

void draw_message_panel(vlx::tui::Buffer& buf, const vlx::tui::Rect& area, std::string_view title,
                        std::vector<vlx::tui::Line> lines) {
    vlx::tui::Block block = panel_block(title);
    block.render(buf, area);
    vlx::tui::Rect inner = block.inner(area);
    int count = static_cast<int>(lines.size());
    int height = std::min(count, inner.height);
    // Five lines in 20 inner rows start (20 - 5) / 2 = 7 rows down. When there are more lines than
    // rows the text starts at the top row, because the difference would be negative and lift it
    // over the border.
    int top = count <= inner.height ? inner.y + (inner.height - count) / 2 : inner.y;
    vlx::tui::Rect text{inner.x + 2, top, std::max(inner.width - 4, 0), height};
    vlx::tui::Paragraph(std::move(lines)).wrap().alignment(vlx::tui::Alignment::Center).render(buf, text);
}

}  // namespace vlx::workers::tui
