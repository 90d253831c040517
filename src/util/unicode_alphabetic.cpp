#include "util/unicode_alphabetic.h"

#include <algorithm>

namespace vlx {

bool is_alphabetic(char32_t cp) {
    std::span<const CodePointRange> ranges = alphabetic_ranges();
    // The first range that ends at or after `cp`: it holds `cp` when it also starts at or before it.
    auto it = std::lower_bound(ranges.begin(), ranges.end(), cp,
                               [](const CodePointRange& range, char32_t c) { return range.last < c; });
    return it != ranges.end() && it->first <= cp;
}

}  // namespace vlx
