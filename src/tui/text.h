// Styled text for the widgets of the full-screen terminal UI, and the one way text from outside
// (service names, errors, log output) is made fit for a cell.
//
//     Line title{{Span{"Workers", Style{}.bold()}, Span{" / ab"}}};
//     Line safe = Line::raw(clean_service_text(worker.name));
//
// Widths are display columns (libutf8proc, as the cell buffer counts them).
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/cells.h"

namespace vlx::tui {

enum class Alignment { Left, Center, Right };

// A piece of text in one style.
struct Span {
    std::string text;
    Style style;

    Span() = default;
    Span(std::string text_in, Style style_in = {}) : text(std::move(text_in)), style(style_in) {}  // NOLINT
    Span(const char* text_in, Style style_in = {}) : text(text_in), style(style_in) {}             // NOLINT
    int width() const;
};

// One line of spans. `style` lies under every span; `alignment`, when set, overrides the
// alignment of the paragraph that draws the line.
struct Line {
    std::vector<Span> spans;
    Style style;
    std::optional<Alignment> alignment;

    Line() = default;
    Line(std::vector<Span> spans_in) : spans(std::move(spans_in)) {}  // NOLINT
    Line(std::initializer_list<Span> spans_in) : spans(spans_in) {}
    Line(std::string text, Style style_in = {}) { spans.emplace_back(std::move(text), style_in); }  // NOLINT
    Line(const char* text, Style style_in = {}) { spans.emplace_back(text, style_in); }             // NOLINT

    Line& push(Span span) {
        spans.push_back(std::move(span));
        return *this;
    }
    Line& centered() {
        alignment = Alignment::Center;
        return *this;
    }
    // Display columns of all spans.
    int width() const;
    // The spans' text joined (for tests and measurements).
    std::string text() const;
};

// Text from outside made fit for cells: escape sequences (CSI, and so SGR colours, OSC and
// two-byte escapes) removed, then every control character, DEL and invalid byte replaced by
// U+FFFD. With `multi_line`, line feeds stay, a carriage return before a line feed is dropped
// and tabs become blanks up to the next multiple of eight columns; otherwise they are replaced
// like other controls.
std::string clean_service_text(std::string_view text, bool multi_line = false);

// The longest prefix of UTF-8 text of at most `max_bytes` bytes that ends on a character boundary.
std::string_view prefix_within_bytes(std::string_view text, std::size_t max_bytes);
// The prefix of UTF-8 text holding its first `count` characters (Unicode scalar values).
std::string_view prefix_of_chars(std::string_view text, std::size_t count);

}  // namespace vlx::tui
