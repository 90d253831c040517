/*
 * Frames the run-log screen over the whole buffer and draws the run's text inside it at the
 * screen's current scroll position.
 */
#include "commands/workers/tui/draw_run_log.h"

#include "commands/workers/tui/panels.h"
#include "commands/workers/tui/run_log.h"

namespace vlx::workers::tui {

void draw_run_logs(vlx::tui::Buffer& buf, const TuiApp& app) {
    const auto* screen = std::get_if<RunLogsScreen>(&app.top());
    if (screen == nullptr) return;
    const vlx::tui::Rect area = buf.area();
    vlx::tui::Block panel = panel_block(app.breadcrumb(), hint_line(run_log_hints()));
    panel.render(buf, area);
    vlx::tui::Rect inner = panel.inner(area);
    std::size_t width = static_cast<std::size_t>(std::max(inner.width, 0));
    // A scroll of 30 with 20 visible rows needs 50 lines. A negative height is raised to zero
    // first, since it would become a huge unsigned number.
    std::size_t needed = std::size_t{screen->scroll} + static_cast<std::size_t>(std::max(inner.height, 0));
    vlx::tui::Paragraph(run_log_lines(*screen, width, needed)).scroll(screen->scroll).render(buf, inner);
}

}  // namespace vlx::workers::tui
