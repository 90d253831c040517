/*
 * Maps case by decoding UTF-8 one code point at a time, passing each through a small function and
 * encoding the result again. Upper and lower case share map_chars and differ in the mapping and
 * its one special case. The alphanumeric form filters characters first and lowers those it keeps
 * through to_lower_unicode.
 */
#include "util/unicode_case.h"

#include <utf8proc.h>

#include "util/unicode_alphabetic.h"
#include "util/utf8.h"

namespace vlx {

namespace {

// Each character of `text` through `map` (invalid bytes kept).
template <class Map>
std::string map_chars(std::string_view text, Map map) {
    std::string out;
    // Only a first guess: the result can be longer, as U+0130 takes 2 bytes and its lower case 3.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        Utf8Char ch = utf8_decode(text, pos);
        if (!ch.valid()) {
            out += text[pos];
            // Stepping a single byte lets decoding resume at the next one, so a valid character
            // right after a bad byte is still mapped.
            pos += 1;
            continue;
        }
        pos += ch.length;
        map(out, static_cast<utf8proc_int32_t>(ch.code_point));
    }
    return out;
}

// The general categories Nd, Nl and No.
bool is_numeric(utf8proc_int32_t cp) {
    utf8proc_category_t category = utf8proc_category(cp);
    return category == UTF8PROC_CATEGORY_ND || category == UTF8PROC_CATEGORY_NL || category == UTF8PROC_CATEGORY_NO;
}

void append_char(std::string& out, utf8proc_int32_t cp) {
    // UTF-8 needs at most 4 bytes for a code point.
    utf8proc_uint8_t buffer[4];
    utf8proc_ssize_t written = utf8proc_encode_char(cp, buffer);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(written));
}

}  // namespace

std::string to_upper_unicode(std::string_view text) {
    return map_chars(text, [](std::string& out, utf8proc_int32_t cp) {
        if (cp == 0xDF) {  // ß has no single upper-case character
            out += "SS";
            return;
        }
        append_char(out, utf8proc_toupper(cp));
    });
}

std::string to_lower_unicode(std::string_view text) {
    return map_chars(text, [](std::string& out, utf8proc_int32_t cp) {
        if (cp == 0x130) {  // İ lowers to i and a combining dot
            out += "i\xcc\x87";
            return;
        }
        append_char(out, utf8proc_tolower(cp));
    });
}

std::string alphanumeric_lower_unicode(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        Utf8Char ch = utf8_decode(text, pos);
        std::string_view character = text.substr(pos, ch.length);
        pos += ch.length;
        if (!ch.valid()) continue;
        if (is_alphabetic(ch.code_point) || is_numeric(static_cast<utf8proc_int32_t>(ch.code_point))) {
            // The test above saw the original character, so the combining dot that U+0130 lowers
            // to is kept, though a dot standing alone in `text` is dropped.
            out += to_lower_unicode(character);
        }
    }
    return out;
}

}  // namespace vlx
