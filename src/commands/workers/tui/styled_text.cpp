/*
 * Small helpers shared by the screen builders: cleaning service text, padding by display width,
 * and turning type tags and exit codes into colours and text.
 */
#include "commands/workers/tui/styled_text.h"

#include "util/display_text.h"

namespace vlx::workers::tui {

std::string service_text(std::string_view text) { return vlx::tui::clean_service_text(text); }

std::string pad_to(std::string_view text, std::size_t columns) {
    std::string out(text);
    std::size_t width = text_display_width(text);
    // The test keeps the unsigned subtraction from wrapping; text 3 columns wide padded to 5 gets
    // 2 blanks.
    if (width < columns) out.append(columns - width, ' ');
    return out;
}

vlx::tui::Color capability_type_color(std::string_view tag) {
    if (tag == "sync" || tag == "ai_connector") return vlx::tui::Color::Blue;
    if (tag == "tool") return vlx::tui::Color::Cyan;
    if (tag == "oauth") return vlx::tui::Color::Magenta;
    if (tag == "action") return vlx::tui::Color::Yellow;
    if (tag == "webhook") return vlx::tui::Color::Green;
    return vlx::tui::Color::White;
}

std::string exit_code_text(std::int64_t code) { return std::to_string(code); }

}  // namespace vlx::workers::tui
