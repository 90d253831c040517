// The bytes that must never reach a person's terminal from outside text, and a check of captured
// output against them that lets the program's own styles through.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vlx::test {

// What must never come out: the clipboard write (OSC 52), the screen clear, BEL, DEL, C1 CSI
// (as its code point and as a lone byte) and an invalid byte.
inline const std::vector<std::string>& forbidden() {
    static const std::vector<std::string> all = {"\x1b]52", "\x1b[2J", "\x07", "\x7f", "\xc2\x9b", "\x9b", "\xff"};
    return all;
}

inline std::string first_forbidden(const std::string& text) {
    for (const std::string& bytes : forbidden()) {
        if (text.find(bytes) != std::string::npos) return bytes;
    }
    return {};
}

// Every escape sequence the program writes itself: its colours and styles, and the cursor and
// line controls of its spinners (which also use "\r"). It writes no hyperlink unless the terminal
// variables ask for one.
inline const std::vector<std::string>& program_sequences() {
    static const std::vector<std::string> all = {
        "\x1b[0m",  "\x1b[1m",    "\x1b[2m",   "\x1b[4m",    "\x1b[31m",    "\x1b[32m",  "\x1b[33m",  "\x1b[34m",
        "\x1b[36m", "\x1b[1;31m", "\x1b[1;4m", "\x1b[4;36m", "\x1b[24;39m", "\x1b[?25l", "\x1b[?25h", "\x1b[2K"};
    return all;
}

inline std::string without_program_sequences(std::string text) {
    for (const std::string& sequence : program_sequences()) {
        for (std::size_t at = text.find(sequence); at != std::string::npos; at = text.find(sequence, at)) {
            text.erase(at, sequence.size());
        }
    }
    return text;
}

// The bytes around `at`, with every control and byte past ASCII written as an escape.
inline std::string visible_bytes_around(std::string_view text, std::size_t at) {
    std::size_t from = at < 24 ? 0 : at - 24;
    std::string out;
    for (char c : text.substr(from, 64)) {
        auto byte = static_cast<unsigned char>(c);
        if (byte == 0x1b) {
            out += "ESC";
        } else if (byte < 0x20 || byte >= 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

// Past the program's own sequences: the first ESC, BEL, DEL, C1 control (encoded as U+0080 to
// U+009F, or a lone byte 0x80 to 0x9F outside valid UTF-8) or invalid byte 0xFF, shown with the
// bytes around it; empty when there is none.
inline std::string first_control(const std::string& captured) {
    const std::string text = without_program_sequences(captured);
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80 ? 1 : c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c <= 0xdf ? 2 : 0;
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) length = 0;
        }
        bool control = c == 0x1b || c == 0x07 || c == 0x7f ||
                       (length == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) <= 0x9f) ||
                       (length == 0 && (c <= 0x9f || c == 0xff));
        if (control) return visible_bytes_around(text, i);
        i += length == 0 ? 1 : length;
    }
    return {};
}

}  // namespace vlx::test
