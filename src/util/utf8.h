// UTF-8 validity and lossy decoding.
#pragma once

#include <string>
#include <string_view>

namespace vlx {

// Whether `text` is well-formed UTF-8: no overlong forms, no surrogates, no
// code point above U+10FFFF, no truncated sequence.
bool is_valid_utf8(std::string_view text);

// `bytes` as well-formed UTF-8: every maximal ill-formed subsequence (a byte
// that can never start a character, or the valid start of a character cut
// short) becomes one U+FFFD; everything else is copied unchanged.
std::string utf8_lossy(std::string_view bytes);

}  // namespace vlx
