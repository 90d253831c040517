/*
 * Walks UTF-8 text one decoded character at a time, to measure it, cut it or replace what could
 * disturb a terminal. Each loop moves on by the decoded length, so cuts and copies fall on
 * character boundaries. The scrub test and the scrubber share must_replace and so agree on which
 * characters change, while replace_control_chars has its own rule and leaves invalid bytes in
 * place.
 */
#include "util/display_text.h"

#include <utf8proc.h>

#include "util/utf8.h"

namespace vlx {

namespace {

// Invalid bytes are drawn as U+FFFD, one column each.
std::size_t char_width(const Utf8Char& ch) {
    if (!ch.valid()) return 1;
    // Tested before the ASCII shortcut below, which would count a tab or line feed as one column.
    if (is_control_code_point(ch.code_point)) return 0;
    if (ch.code_point < 0x7f) return 1;
    int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(ch.code_point));
    return w < 0 ? 0 : static_cast<std::size_t>(w);
}

std::string_view kept_characters(KeptControls keep) {
    switch (keep) {
        case KeptControls::None: break;
        case KeptControls::Tab: return "\t";
        case KeptControls::LineFeedAndTab: return "\n\t";
    }
    return {};
}

bool must_replace(const Utf8Char& ch, std::string_view keep) {
    if (!ch.valid()) return true;
    // The cast sees control characters only, so a larger code point cannot pass for a kept one:
    // U+0109 would narrow to a tab's byte but is ruled out first.
    return is_control_code_point(ch.code_point) &&
           keep.find(static_cast<char>(ch.code_point)) == std::string_view::npos;
}

}  // namespace

std::size_t text_display_width(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        Utf8Char ch = utf8_decode(text, pos);
        width += char_width(ch);
        pos += ch.length;
    }
    return width;
}

std::string_view truncate_to_display_width(std::string_view text, std::size_t columns) {
    std::size_t used = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        Utf8Char ch = utf8_decode(text, pos);
        std::size_t w = char_width(ch);
        // A wide character that would straddle the limit is left out whole, so the result may be a
        // column short; combining marks after a full last column still fit, as they add nothing.
        if (used + w > columns) break;
        used += w;
        pos += ch.length;
    }
    return text.substr(0, pos);
}

bool needs_display_scrub(std::string_view text, KeptControls kept) {
    const std::string_view keep = kept_characters(kept);
    for (std::size_t pos = 0; pos < text.size();) {
        Utf8Char ch = utf8_decode(text, pos);
        if (must_replace(ch, keep)) return true;
        pos += ch.length;
    }
    return false;
}

std::string safe_display_text(std::string_view text, KeptControls kept) {
    static constexpr std::string_view kReplacement = "\xef\xbf\xbd";
    const std::string_view keep = kept_characters(kept);
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        Utf8Char ch = utf8_decode(text, pos);
        if (must_replace(ch, keep)) {
            out += kReplacement;
        } else {
            out.append(text.substr(pos, ch.length));
        }
        pos += ch.length;
    }
    return out;
}

std::string replace_control_chars(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        Utf8Char ch = utf8_decode(text, pos);
        if (ch.valid() && is_control_code_point(ch.code_point)) {
            out += ' ';
        } else {
            out.append(text.substr(pos, ch.length));
        }
        pos += ch.length;
    }
    return out;
}

}  // namespace vlx
