// libFuzzer target over terminal input and drawing: the key decoder fed the bytes in two pieces
// (split where the first byte says), and the same bytes drawn into a cell buffer and diffed
// against a blank one. No crash; every byte is consumed; a drawn row never takes more columns
// than the buffer has; the diff never carries a control byte other than its own escapes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tui/cells.h"
#include "tui/terminal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::size_t split = std::min<std::size_t>(data[0], input.size());

    vlx::tui::KeyDecoder decoder;
    decoder.feed(input.substr(0, split));
    while (decoder.next()) {
    }
    decoder.feed(input.substr(split));
    while (decoder.next()) {
    }
    while (decoder.flush()) {
    }
    if (decoder.has_pending()) std::abort();

    vlx::tui::Buffer blank(vlx::tui::Rect{0, 0, 17, 3});
    vlx::tui::Buffer drawn(blank.area());
    int end = drawn.set_string(data[0] % 5, 1, input, vlx::tui::Style{}.fg(vlx::tui::Color::Red));
    if (end > 17) std::abort();
    std::string bytes = vlx::tui::render_diff(blank, drawn);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c == 0x1b) continue;
        if (c < 0x20 || c == 0x7f) std::abort();
    }
    return 0;
}
