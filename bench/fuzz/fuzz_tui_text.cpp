// libFuzzer target over service text on its way to the screen: cleaned in both modes, then
// wrapped and drawn as a paragraph, table cells and tab titles. No crash; the cleaned text holds
// no escape or control byte (line feeds aside in multi-line mode); no wrapped line is wider than
// the width unless it is one wide character.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tui/text.h"
#include "tui/widgets.h"

namespace {

bool has_control(std::string_view text, bool allow_line_feed) {
    for (unsigned char c : text) {
        if (c == '\n' && allow_line_feed) continue;
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vlx::tui;
    if (size == 0) return 0;
    int width = data[0] % 24;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::string one = clean_service_text(input);
    std::string many = clean_service_text(input, true);
    if (has_control(one, false) || has_control(many, true)) std::abort();

    // A wrapped line is never wider than the width, unless it is one wide character.
    for (const Line& line : wrap_line(Line(one), width)) {
        if (width > 0 && line.width() > std::max(width, 2)) std::abort();
    }

    Buffer buf(Rect{0, 0, 20, 6});
    Paragraph({Line(many)}).wrap().alignment(Alignment::Center).scroll(data[0] % 3).render(buf, Rect{1, 1, width, 4});
    TableState state{.selected = data[0] % 4, .offset = static_cast<std::size_t>(data[0] % 7)};
    Table({Row({Line(one), Line("x")}), Row({Line("y"), Line(many)})}, {Min(width % 5), Length(3)})
        .header(Row({"A", "B"}))
        .highlight_symbol("▸ ")
        .render(buf, Rect{0, 2, 20, 4}, state);
    Tabs({Line(one), Line("b")}, 0).render(buf, Rect{0, 0, 20, 1});
    return 0;
}
