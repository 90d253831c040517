// Growing a buffer that must never cost much more than its bound, and letting go of one.
//
// A string grown by appends doubles its storage, copying what it holds: just before a bound the
// old and the new storage are both touched, nearly twice the bound. `grow_within` makes room for
// `needed` bytes by doubling while the buffer is small, and takes the last step straight to the
// bound while the buffer holds at most half of it, so the copy never meets a nearly full buffer:
// the memory touched stays within the bound (plus what one append adds past it).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace vlx {

inline void grow_within(std::string& buffer, std::size_t needed, std::size_t bound) {
    if (needed <= buffer.capacity()) return;
    std::size_t target = std::max(needed, buffer.capacity() * 2);
    if (target > bound / 2) target = std::max(needed, bound);
    buffer.reserve(target);
}

// Gives back the storage of `buffer`. Assigning it an empty string would not: the empty text is
// copied into the storage the buffer has, which it keeps.
inline void release(std::string& buffer) { std::string().swap(buffer); }

}  // namespace vlx
