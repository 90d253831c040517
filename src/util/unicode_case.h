// Unicode case mapping of UTF-8 text (libutf8proc), for case-insensitive matching.
#pragma once

#include <string>
#include <string_view>

namespace vlx {

// `text` in lower case by the Unicode case mapping, one character at a time (U+0130 becomes
// "i" and a combining dot, as the full mapping has it); invalid bytes are kept as they are.
std::string to_lower_unicode(std::string_view text);

// `text` in upper case, one character at a time ("ß" becomes "SS"); invalid bytes are kept.
std::string to_upper_unicode(std::string_view text);

// The alphabetic and numeric characters of `text` (the Unicode Alphabetic property, which adds
// vowel signs and circled letters to the letters, and the general categories Nd, Nl and No), each
// in lower case as above, in order; everything else is dropped: "Customer ID", "customer_id" and
// "CUSTOMER-id" all give "customerid", while "काम" keeps its vowel sign. Invalid bytes are dropped
// too.
std::string alphanumeric_lower_unicode(std::string_view text);

}  // namespace vlx
