// Bit tricks over blocks of 64 bytes of JSON text, where bit i of a mask stands for byte i of the
// block: which bytes a backslash escapes, and which lie between quotes. Shared by the reader's
// search for a string's end and the skim's walk over whole values.
#pragma once

#include <cstdint>

namespace vlx::json::blocks {

// The bytes a backslash escapes: each byte right after a run of backslashes of odd length.
// `carry` is 1 when the block's first byte is escaped by a run that ends the block before, and is
// set so for the next block. The byte after a run is escaped when it lies on an odd bit after a
// run that starts on an even bit, and on an even bit after one that starts on an odd bit. Adding
// the first bits of the runs that start on odd bits to the backslashes clears those runs (the
// carry lands on the byte past each, and shifted by one on a byte that follows no backslash);
// what is left, shifted by one, flips the even bits over the other runs and the bytes after them.
inline std::uint64_t escaped_bytes(std::uint64_t backslash, std::uint64_t& carry) {
    constexpr std::uint64_t even = 0x5555555555555555;
    backslash &= ~carry;  // an escaped backslash starts no run
    const std::uint64_t follows = backslash << 1 | carry;
    const std::uint64_t odd_starts = backslash & ~even & ~follows;
    std::uint64_t sum = 0;
    carry = __builtin_add_overflow(odd_starts, backslash, &sum) ? 1 : 0;
    return (even ^ (sum << 1)) & follows;
}

// Each bit set from a set bit up to the next one (the first of the pair included, the second not).
inline std::uint64_t prefix_xor(std::uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

}  // namespace vlx::json::blocks
