#include "util/whitespace.h"

namespace vlx {

namespace {

// Decodes the code point starting at `at`; 0xFFFFFFFF and length 1 for bytes that are not UTF-8.
char32_t decode_at(std::string_view s, size_t at, size_t& length) {
    auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = b(at);
    length = 1;
    if (c < 0x80) return c;
    size_t n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || at + n > s.size()) return 0xFFFFFFFF;
    char32_t value = c & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        if ((b(at + i) & 0xC0) != 0x80) return 0xFFFFFFFF;
        value = (value << 6) | (b(at + i) & 0x3F);
    }
    length = n;
    return value;
}

}  // namespace

bool is_unicode_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t length = 0;
        if (!is_unicode_whitespace(decode_at(text, start, length))) break;
        start += length;
    }
    size_t end = text.size();
    while (end > start) {
        // Step back to the first byte of the last code point.
        size_t begin = end - 1;
        while (begin > start && end - begin < 4 && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
        size_t length = 0;
        char32_t c = decode_at(text, begin, length);
        if (begin + length != end || !is_unicode_whitespace(c)) break;
        end = begin;
    }
    return text.substr(start, end - start);
}

std::string collapse_whitespace(std::string_view text) {
    std::string out;
    std::string piece;
    std::size_t i = 0;
    auto flush = [&] {
        if (piece.empty()) return;
        if (!out.empty()) out += ' ';
        out += piece;
        piece.clear();
    };
    while (i < text.size()) {
        std::size_t start = i;
        std::size_t length = 0;
        char32_t c = decode_at(text, i, length);
        i += length;
        if (is_unicode_whitespace(c)) {
            flush();
        } else {
            piece.append(text.substr(start, i - start));
        }
    }
    flush();
    return out;
}

}  // namespace vlx
