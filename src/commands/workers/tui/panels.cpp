#include "commands/workers/tui/panels.h"

#include <algorithm>

namespace vlx::workers_tui {

tui::Block panel_block(std::string_view title, std::optional<tui::Line> bottom) {
    tui::Block block = tui::Block::rounded().title(tui::Line(" " + tui::clean_service_text(title) + " "));
    if (bottom) block.title_bottom(std::move(*bottom));
    return block;
}

tui::Line hint_line(const std::vector<std::pair<std::string, std::string>>& pairs) {
    tui::Line line;
    line.push(tui::Span(" "));
    bool first = true;
    for (const auto& [key, label] : pairs) {
        if (!first) line.push(tui::Span(" · ", styles::dim()));
        first = false;
        line.push(tui::Span(key, styles::header()));
        line.push(tui::Span(" " + label, styles::dim()));
    }
    line.push(tui::Span(" "));
    return line;
}

void draw_message_panel(tui::Buffer& buf, const tui::Rect& area, std::string_view title, std::vector<tui::Line> lines) {
    tui::Block block = panel_block(title);
    block.render(buf, area);
    tui::Rect inner = block.inner(area);
    int count = static_cast<int>(lines.size());
    int height = std::min(count, inner.height);
    int top = count <= inner.height ? inner.y + (inner.height - count) / 2 : inner.y;
    tui::Rect text{inner.x + 2, top, std::max(inner.width - 4, 0), height};
    tui::Paragraph(std::move(lines)).wrap().alignment(tui::Alignment::Center).render(buf, text);
}

}  // namespace vlx::workers_tui
