#include "util/display_text.h"

#include <utf8proc.h>

#include <cstdint>

namespace vlx {

namespace {

struct CodePoint {
    std::int32_t value;
    std::size_t length;
    bool valid;
};

// One code point of `text` at `pos`; an invalid byte gives U+FFFD, length 1, marked invalid.
CodePoint decode_at(std::string_view text, std::size_t pos) {
    auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) return {c, 1, true};
    auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos);
    auto size = static_cast<utf8proc_ssize_t>(text.size() - pos);
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(bytes, size, &cp);
    if (n <= 0) return {0xFFFD, 1, false};
    return {cp, static_cast<std::size_t>(n), true};
}

bool is_control(std::int32_t cp) { return cp < 0x20 || (cp >= 0x7f && cp < 0xa0); }

std::size_t char_width(const CodePoint& cp) {
    if (!cp.valid) return 1;
    if (is_control(cp.value)) return 0;
    if (cp.value < 0x7f) return 1;
    int w = utf8proc_charwidth(cp.value);
    return w < 0 ? 0 : static_cast<std::size_t>(w);
}

bool must_replace(const CodePoint& cp, std::string_view keep) {
    if (!cp.valid) return true;
    return is_control(cp.value) && keep.find(static_cast<char>(cp.value)) == std::string_view::npos;
}

}  // namespace

std::size_t text_display_width(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        CodePoint cp = decode_at(text, pos);
        width += char_width(cp);
        pos += cp.length;
    }
    return width;
}

std::string_view truncate_to_display_width(std::string_view text, std::size_t columns) {
    std::size_t used = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        CodePoint cp = decode_at(text, pos);
        std::size_t w = char_width(cp);
        if (used + w > columns) break;
        used += w;
        pos += cp.length;
    }
    return text.substr(0, pos);
}

bool needs_display_scrub(std::string_view text, std::string_view keep) {
    for (std::size_t pos = 0; pos < text.size();) {
        CodePoint cp = decode_at(text, pos);
        if (must_replace(cp, keep)) return true;
        pos += cp.length;
    }
    return false;
}

std::string safe_display_text(std::string_view text, std::string_view keep) {
    static constexpr std::string_view kReplacement = "\xef\xbf\xbd";
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        CodePoint cp = decode_at(text, pos);
        if (must_replace(cp, keep)) {
            out += kReplacement;
        } else {
            out.append(text.substr(pos, cp.length));
        }
        pos += cp.length;
    }
    return out;
}

}  // namespace vlx
