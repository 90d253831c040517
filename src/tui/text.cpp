/*
 * Measures, cleans and shortens text for display. clean_service_text() strips escape sequences
 * first, then makes the rest displayable, line by line through append_clean_line() when line feeds
 * are to be kept. The two prefix functions return views into the caller's text, which must outlive
 * them.
 */
#include "tui/text.h"

#include "output.h"
#include "util/display_text.h"
#include "util/utf8.h"

namespace vlx::tui {

int Span::width() const { return static_cast<int>(text_display_width(text)); }

int Line::width() const {
    int total = 0;
    for (const Span& span : spans) total += span.width();
    return total;
}

std::string Line::text() const {
    std::string out;
    for (const Span& span : spans) out += span.text;
    return out;
}

namespace {

// One line (no line feed in it) with its tabs expanded and everything else made safe.
void append_clean_line(std::string& out, std::string_view line) {
    std::size_t column = 0;
    while (!line.empty()) {
        std::size_t tab = line.find('\t');
        std::string piece = safe_display_text(line.substr(0, tab));
        column += text_display_width(piece);
        out += piece;
        if (tab == std::string_view::npos) break;
        // Tab stops are 8 columns apart: after "ab" the column is 2 and 6 blanks follow; at column
        // 8 a tab gives a full 8.
        std::size_t blanks = 8 - column % 8;
        out.append(blanks, ' ');
        column += blanks;
        line.remove_prefix(tab + 1);
    }
}

}  // namespace

std::string clean_service_text(std::string_view text, bool multi_line) {
    std::string plain = text.find('\x1b') == std::string_view::npos ? std::string(text) : strip_ansi_escapes(text);
    if (!multi_line) return safe_display_text(plain);
    std::string out;
    out.reserve(plain.size());
    std::string_view rest = plain;
    while (true) {
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        // Only a carriage return right before a line feed is dropped here.
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        append_clean_line(out, line);
        if (nl == std::string_view::npos) break;
        out += '\n';
        rest.remove_prefix(nl + 1);
    }
    return out;
}

std::string_view prefix_within_bytes(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    return text.substr(0, utf8_floor_boundary(text, max_bytes));
}

std::string_view prefix_of_chars(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Stopping at the next lead byte, not when count reaches 0, keeps the last character
        // whole: for "é1" and a count of 1, both bytes of "é" are taken.
        if (!utf8_is_continuation(text[pos])) {
            if (count == 0) break;
            --count;
        }
        ++pos;
    }
    return text.substr(0, pos);
}

}  // namespace vlx::tui
