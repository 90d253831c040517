// UTF-8 decoding, validity and lossy decoding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vlx {

// The code point that `utf8_decode` gives for bytes that are not UTF-8.
inline constexpr char32_t kInvalidCodePoint = 0xFFFFFFFF;

// One character decoded from UTF-8 text.
struct Utf8Char {
    char32_t code_point;  // kInvalidCodePoint when the bytes are not UTF-8
    std::size_t length;   // bytes taken: 1 for a byte that is not UTF-8
    bool valid() const { return code_point != kInvalidCodePoint; }
};

namespace utf8_detail {

// The character at the start of `p[0..n)` (n > 0). Bytes that are not UTF-8 give
// kInvalidCodePoint and the length of the longest prefix that could have begun a character
// (the maximal ill-formed subsequence, at least 1 byte). Overlong forms, surrogates and code
// points above U+10FFFF are not UTF-8.
inline Utf8Char scan(const unsigned char* p, std::size_t n) {
    const unsigned char c = p[0];
    if (c < 0x80) return {c, 1};
    std::size_t need;
    char32_t value;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        need = 2, value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 3, value = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;  // overlong
        if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 4, value = c & 0x07;
        if (c == 0xF0) lo = 0x90;  // overlong
        if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        return {kInvalidCodePoint, 1};
    }
    if (n < 2 || p[1] < lo || p[1] > hi) return {kInvalidCodePoint, 1};
    value = (value << 6) | (p[1] & 0x3F);
    for (std::size_t i = 2; i < need; ++i) {
        if (i >= n || (p[i] & 0xC0) != 0x80) return {kInvalidCodePoint, i};
        value = (value << 6) | (p[i] & 0x3F);
    }
    return {value, need};
}

}  // namespace utf8_detail

// The character of `text` that starts at byte `pos` (pos < text.size()); a byte that is not
// UTF-8, or starts no whole character, gives kInvalidCodePoint and length 1.
inline Utf8Char utf8_decode(std::string_view text, std::size_t pos) {
    auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) return {c, 1};
    Utf8Char ch = utf8_detail::scan(reinterpret_cast<const unsigned char*>(text.data()) + pos, text.size() - pos);
    if (!ch.valid()) ch.length = 1;
    return ch;
}

// The character of `text` that starts at byte `pos` (pos < text.size()), as `utf8_decode` gives
// it, but for bytes that are not UTF-8 the length of the longest prefix that could have begun a
// character: what breaks it off is the byte at pos + length, or the end of the text.
inline Utf8Char utf8_scan(std::string_view text, std::size_t pos) {
    return utf8_detail::scan(reinterpret_cast<const unsigned char*>(text.data()) + pos, text.size() - pos);
}

// Whether the byte continues a UTF-8 sequence (10xxxxxx) rather than starting a character.
constexpr bool utf8_is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The last character boundary at or before `pos` (pos <= text.size()) in valid UTF-8: a prefix of
// that many bytes ends with a whole character. 0 when no boundary comes before.
std::size_t utf8_floor_boundary(std::string_view text, std::size_t pos);

// Where the character that ends at byte `pos` (0 < pos <= text.size()) starts: the start of the
// UTF-8 character that ends exactly there, or pos - 1 when the bytes before `pos` end none (the
// last byte then stands alone, and decodes as invalid or as an ASCII character).
std::size_t utf8_step_back(std::string_view text, std::size_t pos);

// The length that a UTF-8 sequence beginning with `lead` announces by its high bits (1 to 4),
// or 0 for a continuation byte or a byte above 0xF7. A sequence so announced may still be
// invalid: `utf8_decode` decides.
inline std::size_t utf8_sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

// Whether `text` is well-formed UTF-8: no overlong forms, no surrogates, no
// code point above U+10FFFF, no truncated sequence.
bool is_valid_utf8(std::string_view text);

// Whether the code point is a control character: C0 U+0000..U+001F, DEL U+007F or C1
// U+0080..U+009F.
constexpr bool is_control_code_point(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// Whether the text holds a control character (is_control_code_point) or is not valid UTF-8.
bool has_control_character(std::string_view text);

// `bytes` as well-formed UTF-8: every maximal ill-formed subsequence (a byte
// that can never start a character, or the valid start of a character cut
// short) becomes one U+FFFD; everything else is copied unchanged.
std::string utf8_lossy(std::string_view bytes);

// The number of characters (Unicode scalar values) of valid UTF-8 text: the bytes that do not
// continue a character.
std::size_t utf8_char_count(std::string_view text);

// The first character of valid UTF-8 text (empty for empty text).
std::string_view utf8_first_char(std::string_view text);

// The first `count` characters of `text` (all of it when it has fewer), as `utf8_decode` reads
// them: a byte that is not UTF-8 counts as one character, and no character is cut.
std::string_view utf8_prefix(std::string_view text, std::size_t count);

}  // namespace vlx
