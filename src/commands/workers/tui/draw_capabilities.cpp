/*
 * Asks for the capability's view at the given time and fills the whole buffer with a bordered
 * panel, which holds a dim loading line until that view exists and its wrapped, scrolled lines
 * afterwards.
 */
#include "commands/workers/tui/draw_capabilities.h"

#include "commands/workers/tui/capability_sections.h"
#include "commands/workers/tui/panels.h"

namespace vlx::workers::tui {

void draw_capability_screen(vlx::tui::Buffer& buf, const TuiApp& app, const CapabilityScreen& screen, double now_ms) {
    const vlx::tui::Rect area = buf.area();
    std::optional<CapabilityView> view = capability_view(app, screen, now_ms);
    // The loading panel has no key hints, because the hints are part of the view.
    if (!view) {
        vlx::tui::Block panel = panel_block(app.breadcrumb());
        panel.render(buf, area);
        vlx::tui::Rect inner = panel.inner(area);
        vlx::tui::draw_line(buf, inner.x, inner.y, Line("Loading…", styles::dim()), inner.width);
        return;
    }
    vlx::tui::Block panel = panel_block(app.breadcrumb(), hint_line(view->hints));
    panel.render(buf, area);
    vlx::tui::Paragraph(std::move(view->lines)).wrap().scroll(screen.scroll).render(buf, panel.inner(area));
}

}  // namespace vlx::workers::tui
