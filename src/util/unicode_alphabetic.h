// The Unicode Alphabetic property: letters, letter numbers and the other characters that write
// a word's sounds (Indic vowel signs, circled letters), from a table generated at build time
// from the Unicode data files of the unicode-data package.
#pragma once

#include <span>

namespace vlx {

// The code points first..last, both included.
struct CodePointRange {
    char32_t first;
    char32_t last;
};

// The Alphabetic code points as ranges in ascending order, disjoint and not adjacent.
std::span<const CodePointRange> alphabetic_ranges();

// Whether `cp` has the Alphabetic property (false for anything that is not a code point).
bool is_alphabetic(char32_t cp);

}  // namespace vlx
