// UTF-8 validity and lossy decoding.
#pragma once

#include <string>
#include <string_view>

namespace vlx {

// Whether `text` is well-formed UTF-8: no overlong forms, no surrogates, no
// code point above U+10FFFF, no truncated sequence.
bool is_valid_utf8(std::string_view text);

// Whether the text holds a control character (C0 U+0000..U+001F, DEL, C1 U+0080..U+009F) or is
// not valid UTF-8.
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

}  // namespace vlx
