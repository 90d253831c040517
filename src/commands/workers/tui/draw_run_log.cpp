#include "commands/workers/tui/draw_run_log.h"

#include "commands/workers/tui/panels.h"
#include "commands/workers/tui/run_log.h"

namespace vlx::workers_tui {

void draw_run_logs(tui::Buffer& buf, const TuiApp& app) {
    const auto* screen = std::get_if<RunLogsScreen>(&app.top());
    if (screen == nullptr) return;
    const tui::Rect area = buf.area();
    tui::Block panel = panel_block(app.breadcrumb(), hint_line(run_log_hints()));
    panel.render(buf, area);
    tui::Rect inner = panel.inner(area);
    std::size_t width = static_cast<std::size_t>(std::max(inner.width, 0));
    std::size_t needed = std::size_t{screen->scroll} + static_cast<std::size_t>(std::max(inner.height, 0));
    tui::Paragraph(run_log_lines(*screen, width, needed)).scroll(screen->scroll).render(buf, inner);
}

}  // namespace vlx::workers_tui
