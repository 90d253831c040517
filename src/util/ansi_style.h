// The SGR escape sequences of the program's styled terminal output. A styled
// stream drops them when colours are off.
#pragma once

#include <string>
#include <string_view>

namespace vlx::ansi {

inline constexpr std::string_view BOLD = "\x1b[1m";
inline constexpr std::string_view DIM = "\x1b[2m";
inline constexpr std::string_view RED = "\x1b[31m";
inline constexpr std::string_view GREEN = "\x1b[32m";
inline constexpr std::string_view YELLOW = "\x1b[33m";
inline constexpr std::string_view CYAN = "\x1b[36m";
inline constexpr std::string_view BOLD_RED = "\x1b[1;31m";
inline constexpr std::string_view RESET = "\x1b[0m";

// `text` dimmed, the style reset after it.
inline std::string dimmed(std::string_view text) { return std::string(DIM) + std::string(text) + std::string(RESET); }

}  // namespace vlx::ansi
