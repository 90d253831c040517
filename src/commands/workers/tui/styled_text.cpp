#include "commands/workers/tui/styled_text.h"

#include "util/display_text.h"

namespace vlx::workers_tui {

std::string service_text(std::string_view text) { return tui::clean_service_text(text); }

std::string pad_to(std::string_view text, std::size_t columns) {
    std::string out(text);
    std::size_t width = text_display_width(text);
    if (width < columns) out.append(columns - width, ' ');
    return out;
}

tui::Color capability_type_color(std::string_view tag) {
    if (tag == "sync" || tag == "ai_connector") return tui::Color::Blue;
    if (tag == "tool") return tui::Color::Cyan;
    if (tag == "oauth") return tui::Color::Magenta;
    if (tag == "action") return tui::Color::Yellow;
    if (tag == "webhook") return tui::Color::Green;
    return tui::Color::White;
}

std::string exit_code_text(std::int64_t code) { return std::to_string(code); }

}  // namespace vlx::workers_tui
