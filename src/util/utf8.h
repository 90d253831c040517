// UTF-8 validity.
#pragma once

#include <string_view>

namespace vlx {

// Whether `text` is well-formed UTF-8: no overlong forms, no surrogates, no
// code point above U+10FFFF, no truncated sequence.
bool is_valid_utf8(std::string_view text);

}  // namespace vlx
