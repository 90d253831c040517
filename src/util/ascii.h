// ASCII character classes and case, for the protocol and file-format text where only the ASCII
// letters and digits count (Unicode text goes through util/unicode_case.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace vlx {

inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

inline bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

inline bool is_ascii_hex_digit(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether every byte is visible ASCII (0x21-0x7E): no space, no control character, nothing
// beyond ASCII. True for empty text.
inline bool is_visible_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` with the ASCII capitals made lower case; every other byte as it is.
inline std::string ascii_lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// `text` with the ASCII letters a-z in upper case; every other byte is kept.
inline std::string to_upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// Space and horizontal tab: the blanks of HTTP fields and of most line-based formats.
inline constexpr std::string_view kAsciiBlanks = " \t";

// `text` without the bytes of `chars` at its start.
inline std::string_view trim_ascii_start(std::string_view text, std::string_view chars = kAsciiBlanks) {
    const std::size_t first = text.find_first_not_of(chars);
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// `text` without the bytes of `chars` at its end.
inline std::string_view trim_ascii_end(std::string_view text, std::string_view chars = kAsciiBlanks) {
    const std::size_t last = text.find_last_not_of(chars);
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// `text` without the bytes of `chars` at either end.
inline std::string_view trim_ascii(std::string_view text, std::string_view chars = kAsciiBlanks) {
    return trim_ascii_end(trim_ascii_start(text, chars), chars);
}

// Whether `text` is one or more ASCII digits.
inline bool is_ascii_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_ascii_digit);
}

// Whether `a` and `b` are the same bytes once the ASCII letters are of one case.
inline bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace vlx
