// SipHash-1-3: the 64-bit keyed hash that names cache files by the text they belong to.
#pragma once

#include <cstdint>
#include <string_view>

namespace vlx {

// SipHash with one compression and three finalisation rounds over `bytes`, keys k0 and k1.
std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

}  // namespace vlx
