/*
 * Checks, measures, cuts and repairs UTF-8 text with the decoder from the header. A decoded length
 * is at least 1 even for a bad byte, so the loops that advance by it always end. No state is kept,
 * and the views returned point into the caller's bytes, which must outlive them.
 */
#include "util/utf8.h"

#include <cstddef>
#include <cstdint>

namespace vlx {

bool has_control_character(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        Utf8Char ch = utf8_decode(text, pos);
        if (!ch.valid() || is_control_code_point(ch.code_point)) return true;
        pos += ch.length;
    }
    return false;
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        Utf8Char ch = utf8_decode(text, pos);
        if (!ch.valid()) return false;
        pos += ch.length;
    }
    return true;
}

std::size_t utf8_floor_boundary(std::string_view text, std::size_t pos) {
    while (pos > 0 && pos < text.size() && utf8_is_continuation(text[pos])) --pos;
    return pos;
}

std::size_t utf8_step_back(std::string_view text, std::size_t pos) {
    std::size_t start = pos - 1;
    while (start > 0 && pos - start < 4 && utf8_is_continuation(text[start])) --start;
    // The guess is confirmed by decoding forward. For "a" followed by a stray 0x80 and pos 2,
    // start reaches 0, but "a" ends at 1, so the result is 1.
    Utf8Char ch = utf8_decode(text, start);
    return ch.valid() && start + ch.length == pos ? start : pos - 1;
}

std::string utf8_lossy(std::string_view bytes) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::string out;
    out.reserve(n);
    std::size_t i = 0;
    while (i < n) {
        // The raw scan is used because its length for bad bytes covers the whole broken prefix. E2
        // 82 before "A" gives one replacement, where `utf8_decode` would give two.
        Utf8Char ch = utf8_detail::scan(p + i, n - i);
        if (ch.valid()) {
            out.append(bytes.data() + i, ch.length);
        } else {
            out.append(kReplacement, 3);
        }
        i += ch.length;
    }
    return out;
}

std::size_t utf8_char_count(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) {
        if (!utf8_is_continuation(c)) ++count;
    }
    return count;
}

std::string_view utf8_first_char(std::string_view text) {
    if (text.empty()) return text;
    std::size_t n = 1;
    while (n < text.size() && utf8_is_continuation(text[n])) ++n;
    return text.substr(0, n);
}

std::string_view utf8_prefix(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t taken = 0; taken < count && end < text.size(); ++taken) end += utf8_decode(text, end).length;
    return text.substr(0, end);
}

}  // namespace vlx
