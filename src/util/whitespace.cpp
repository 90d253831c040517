/*
 * Finds white space by decoded code point, so that multi-byte blanks such as U+3000 are handled
 * like a plain space. Bytes that are not UTF-8 decode to a value outside the tested ranges and are
 * kept as text.
 */
#include "util/whitespace.h"

#include "util/utf8.h"

namespace vlx {

bool is_unicode_whitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        Utf8Char ch = utf8_decode(text, start);
        if (!is_unicode_whitespace(ch.code_point)) break;
        start += ch.length;
    }
    size_t end = text.size();
    // Text made only of white space was used up by the first loop, so this one does not run and
    // the view is empty.
    while (end > start) {
        size_t begin = utf8_step_back(text, end);
        if (begin < start || !is_unicode_whitespace(utf8_decode(text, begin).code_point)) break;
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
        // The blank is written only before a second or later piece, which drops runs at both ends:
        // "  a \t b " gives "a b".
        if (!out.empty()) out += ' ';
        out += piece;
        piece.clear();
    };
    while (i < text.size()) {
        std::size_t start = i;
        Utf8Char ch = utf8_decode(text, i);
        i += ch.length;
        if (is_unicode_whitespace(ch.code_point)) {
            flush();
        } else {
            piece.append(text.substr(start, i - start));
        }
    }
    flush();
    return out;
}

}  // namespace vlx
