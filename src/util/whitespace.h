// Unicode white space (the White_Space property) at the ends of UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace vlx {

// Whether a code point has the Unicode White_Space property.
bool is_unicode_whitespace(char32_t c);

// `text` without white space at either end; bytes that are not UTF-8 count as other text.
std::string_view trim_unicode_whitespace(std::string_view text);

// The pieces of `text` between runs of white space, joined with single blanks.
std::string collapse_whitespace(std::string_view text);

}  // namespace vlx
