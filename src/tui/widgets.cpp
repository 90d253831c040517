/*
 * Turns styled lines into cells of a Buffer. Block titles, aligned lines, table cells and tabs all
 * end in draw_line, which layers the styles and passes on the columns still free. Block,
 * Paragraph, Table and Tabs first intersect their area with the buffer's and return if nothing is
 * left. Later writes go over earlier ones, so the order of the drawing calls decides what is seen.
 * Word wrap works on glyphs rather than bytes, and no widget changes itself while drawing; the
 * table's scroll offset lives in the caller's TableState.
 */
#include "tui/widgets.h"

#include <algorithm>

#include "util/display_text.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace vlx::tui {

// ---------------------------------------------------------------------------
// Lines

int draw_line(Buffer& buf, int col, int row, const Line& line, int max_width, const Style& base) {
    // A width of zero or less is normal input: a Block one column wide passes -1 for its titles.
    if (max_width <= 0) return col;
    int end = col + max_width;
    Style under = base.patch(line.style);
    for (const Span& span : line.spans) {
        if (col >= end) break;
        // Each span starts where the last one stopped and gets only the columns left, so the whole
        // line stays within max_width.
        col = buf.set_string(col, row, span.text, under.patch(span.style), end - col);
    }
    return col;
}

void draw_aligned_line(Buffer& buf, const Rect& area, const Line& line, Alignment alignment, const Style& base) {
    if (area.empty()) return;
    int width = line.width();
    int shift = 0;
    // A line as wide as the area or wider keeps shift 0. Otherwise, 4 columns in an area of 11
    // shift by 3 when centred (7 / 2, rounded down) and by 7 at the right.
    if (width < area.width) {
        switch (line.alignment.value_or(alignment)) {
            case Alignment::Left: break;
            case Alignment::Center: shift = (area.width - width) / 2; break;
            case Alignment::Right: shift = area.width - width; break;
        }
    }
    // The shift is taken off the width too, so the right limit stays at the area's edge.
    draw_line(buf, area.x + shift, area.y, line, area.width - shift, base);
}

void clear_area(Buffer& buf, const Rect& area) { buf.clear(area); }

// ---------------------------------------------------------------------------
// Block

Rect Block::inner(const Rect& area) const { return inset(area, 1, 1); }

void Block::render(Buffer& buf, const Rect& full) const {
    // A block that sticks out of the buffer is drawn around its visible part.
    Rect area = full.intersection(buf.area());
    if (area.empty()) return;
    bool rounded = corners_ == Corners::Rounded;
    const char* top_left = rounded ? "╭" : "┌";
    const char* top_right = rounded ? "╮" : "┐";
    const char* bottom_left = rounded ? "╰" : "└";
    const char* bottom_right = rounded ? "╯" : "┘";
    auto put = [&](int col, int row, const char* symbol) { buf.set_symbol(col, row, symbol, border_style_); };
    int last_col = area.right() - 1;
    int last_row = area.bottom() - 1;
    for (int col = area.x; col <= last_col; ++col) {
        put(col, area.y, "─");
        put(col, last_row, "─");
    }
    // The sides overwrite the ends of the horizontal borders, and the corners then overwrite both,
    // so the corners must come last.
    for (int row = area.y; row <= last_row; ++row) {
        put(area.x, row, "│");
        put(last_col, row, "│");
    }
    put(area.x, area.y, top_left);
    put(last_col, area.y, top_right);
    put(area.x, last_row, bottom_left);
    put(last_col, last_row, bottom_right);
    int room = area.width - 2;
    if (title_) draw_line(buf, area.x + 1, area.y, *title_, room, title_style_);
    // In a block one row high both borders share a row; the height check keeps the bottom title
    // from overwriting the top one.
    if (title_bottom_ && area.height > 1) draw_line(buf, area.x + 1, last_row, *title_bottom_, room, title_style_);
}

// ---------------------------------------------------------------------------
// Paragraph and word wrap

namespace {

struct Glyph {
    std::string symbol;  // one character and the combining marks after it
    int width = 0;
    Style style;
    bool blank = false;
};

// Splits a line into the units that wrapping may not cut. Each glyph carries the line's style with
// its span's laid over it, so span borders no longer matter and a word may run across several
// spans.
std::vector<Glyph> glyphs_of(const Line& line) {
    std::vector<Glyph> out;
    for (const Span& span : line.spans) {
        Style style = line.style.patch(span.style);
        std::string_view text = span.text;
        std::size_t pos = 0;
        while (pos < text.size()) {
            Utf8Char ch = utf8_decode(text, pos);
            char32_t cp = ch.code_point;
            // An invalid byte counts as one column. The widths here must agree with what the
            // buffer draws, or wrapped lines would come out too long or too short.
            int width = !ch.valid() ? 1 : code_point_width(cp);
            if (ch.valid() && is_control_code_point(cp)) width = 1;  // drawn as U+FFFD
            std::string_view symbol = text.substr(pos, ch.length);
            pos += ch.length;
            // A zero-width character joins the glyph before it, even one from an earlier span,
            // whose style it then takes. At the very start of a line it has nothing to join and
            // becomes a glyph of its own.
            if (width == 0 && !out.empty()) {
                out.back().symbol.append(symbol);
                continue;
            }
            out.push_back(Glyph{std::string(symbol), width, style, is_unicode_whitespace(cp)});
        }
    }
    return out;
}

// Rebuilds a line from glyphs [begin, end), merging neighbours of equal style into one span. Only
// the alignment is copied from the model; layout_lines puts the line style back.
Line line_of(const std::vector<Glyph>& glyphs, std::size_t begin, std::size_t end, const Line& model) {
    Line out;
    out.alignment = model.alignment;
    for (std::size_t i = begin; i < end; ++i) {
        if (!out.spans.empty() && out.spans.back().style == glyphs[i].style) {
            out.spans.back().text += glyphs[i].symbol;
        } else {
            out.spans.emplace_back(glyphs[i].symbol, glyphs[i].style);
        }
    }
    return out;
}

}  // namespace

std::vector<Line> wrap_line(const Line& line, int width) {
    // A line that fits is returned untouched, including an empty one, so blank lines survive
    // wrapping. A width of zero or less also returns the line whole.
    if (width <= 0 || line.width() <= width) return {line};
    std::vector<Glyph> glyphs = glyphs_of(line);
    std::vector<Line> out;
    // The current output line is glyphs[start, end); `used` its width. Blanks between words are
    // only taken into a line together with the word after them.
    std::size_t start = 0;
    std::size_t end = 0;
    int used = 0;
    std::size_t i = 0;
    bool first = true;
    // Emits glyphs[start, end) as they stand, so it has to run before start and end are moved to
    // the next line.
    auto finish = [&]() {
        out.push_back(line_of(glyphs, start, end, line));
        first = false;
    };
    while (i < glyphs.size()) {
        std::size_t blanks_begin = i;
        int blanks_width = 0;
        while (i < glyphs.size() && glyphs[i].blank) blanks_width += glyphs[i++].width;
        std::size_t word_begin = i;
        int word_width = 0;
        while (i < glyphs.size() && !glyphs[i].blank) word_width += glyphs[i++].width;
        bool line_empty = end == start;
        if (line_empty && !first) {
            // A continuation line starts with the word: the blanks at the break are dropped.
            blanks_width = 0;
            blanks_begin = word_begin;
            start = end = word_begin;
        }
        // Each round weighs one run of blanks plus the word after it. With width 10, "hello world
        // foo" takes "hello" (5); " world" would make 11, so a new line starts at "world", and "
        // foo" brings that to 9.
        if (used + blanks_width + word_width <= width) {
            end = i;
            used += blanks_width + word_width;
            continue;
        }
        if (!line_empty && word_width <= width) {
            finish();
            start = end = word_begin;
            used = word_width;
            end = i;
            continue;
        }
        // The word does not fit on a line of its own: it is broken by characters, starting on the
        // current line when that has room (or is empty).
        if (!line_empty && used + blanks_width >= width) {
            finish();
            start = end = word_begin;
            used = 0;
            blanks_begin = word_begin;
        }
        for (std::size_t k = blanks_begin; k < i; ++k) {
            int w = glyphs[k].width;
            // The check on end lets a glyph wider than the whole width take a line of its own,
            // instead of emitting an empty line before it.
            if (used + w > width && end > start) {
                finish();
                start = end = k;
                used = 0;
                if (glyphs[k].blank) {
                    start = end = k + 1;
                    continue;
                }
            }
            end = k + 1;
            used += w;
        }
    }
    // Trailing blanks that did not fit leave end equal to start, so they add no extra line.
    if (end > start || out.empty()) finish();
    return out;
}

std::vector<Line> Paragraph::layout_lines(int width) const {
    if (!wrap_) return lines_;
    std::vector<Line> out;
    for (const Line& line : lines_) {
        std::vector<Line> parts = wrap_line(line, width);
        for (Line& part : parts) {
            // Parts built by line_of carry no line style, while a line that fitted still has its
            // own; setting it here makes both alike.
            part.style = line.style;
            out.push_back(std::move(part));
        }
    }
    return out;
}

void Paragraph::render(Buffer& buf, const Rect& full) const {
    Rect area = full.intersection(buf.area());
    if (area.empty()) return;
    buf.set_style(area, style_);
    // Layout and positions use the full area, not the visible part, so wrapping and alignment stay
    // the same when the paragraph sticks out of the buffer.
    std::vector<Line> lines = layout_lines(full.width);
    for (int row = 0; row < full.height; ++row) {
        std::size_t index = scroll_ + static_cast<std::size_t>(row);
        // Scrolling past the last line draws no text, only the background style.
        if (index >= lines.size()) break;
        draw_aligned_line(buf, Rect{full.x, full.y + row, full.width, 1}, lines[index], alignment_, style_);
    }
}

// ---------------------------------------------------------------------------
// Table

std::vector<int> Table::column_widths(int width, bool with_gutter) const {
    // The gutter comes off before the columns are solved: a symbol 2 columns wide leaves 38 of 40.
    // Pass the same with_gutter condition as render uses to get the widths it draws with.
    int gutter = with_gutter ? static_cast<int>(text_display_width(highlight_symbol_)) : 0;
    return solve_lengths(std::max(width - gutter, 0), widths_, column_spacing_);
}

namespace {

void draw_cells(Buffer& buf, int x, int y, int right, const Row& row, const std::vector<int>& widths, int spacing) {
    for (std::size_t c = 0; c < widths.size() && c < row.cells.size(); ++c) {
        if (x >= right) break;
        int w = std::min(widths[c], right - x);
        draw_line(buf, x, y, row.cells[c], w);
        // Moves on by the full column width whatever the cell's text took, which keeps columns
        // aligned from row to row.
        x += widths[c] + spacing;
    }
}

}  // namespace

void Table::render(Buffer& buf, const Rect& full, TableState& state) const {
    Rect area = full.intersection(buf.area());
    if (area.empty()) return;
    bool gutter_on = state.selected.has_value() && !highlight_symbol_.empty();
    int gutter = gutter_on ? static_cast<int>(text_display_width(highlight_symbol_)) : 0;
    // Header and rows share these widths and the same gutter shift, so their columns line up.
    std::vector<int> widths = column_widths(area.width, gutter_on);
    int y = area.y;
    if (header_) {
        Rect line{area.x, y, area.width, 1};
        buf.set_style(line, header_->row_style);
        draw_cells(buf, area.x + gutter, y, area.right(), *header_, widths, column_spacing_);
        ++y;
    }
    int visible = std::max(area.bottom() - y, 0);
    std::optional<std::size_t> selected;
    // A selection past the end is drawn as the last row; state.selected itself keeps its value.
    if (state.selected && row_count_ > 0) selected = std::min(*state.selected, row_count_ - 1);
    if (row_count_ == 0) {
        state.offset = 0;
    } else {
        state.offset = std::min(state.offset, row_count_ - 1);
    }
    if (selected && visible > 0) {
        auto v = static_cast<std::size_t>(visible);
        // Puts the selected row at the bottom of the view: with 5 visible rows, offset 0 and row 7
        // selected, the offset becomes 3 and rows 3 to 7 show. The next line handles a selection
        // above the view by making it the top row.
        if (*selected >= state.offset + v) state.offset = *selected + 1 - v;
        if (*selected < state.offset) state.offset = *selected;
    }
    for (int r = 0; r < visible; ++r) {
        std::size_t index = state.offset + static_cast<std::size_t>(r);
        if (index >= row_count_) break;
        // The made row is held in a local because `row` below only refers to it; rows given whole
        // are used in place without a copy.
        const Row made = make_row_ ? make_row_(index) : Row();
        const Row& row = make_row_ ? made : rows_[index];
        Rect line{area.x, y + r, area.width, 1};
        buf.set_style(line, row.row_style);
        draw_cells(buf, area.x + gutter, y + r, area.right(), row, widths, column_spacing_);
        if (selected && index == *selected) {
            buf.set_string(area.x, y + r, highlight_symbol_, row.row_style, gutter);
            // Applied after the cells and the symbol, so the highlight lies over both across the
            // full row, gutter included.
            buf.set_style(line, highlight_style_);
        }
    }
}

// ---------------------------------------------------------------------------
// Tabs

void Tabs::render(Buffer& buf, const Rect& full) const {
    Rect area = full.intersection(buf.area());
    if (area.empty()) return;
    buf.set_style(area, style_);
    int x = area.x;
    int right = area.right();
    for (std::size_t i = 0; i < titles_.size() && x < right; ++i) {
        x = buf.set_string(x, area.y, " ", {}, right - x);
        int start = x;
        x = draw_line(buf, x, area.y, titles_[i], right - x);
        // x - start is what was really drawn, so a title cut at the right edge is highlighted only
        // that far, and the blanks around it are left out. An index beyond the titles highlights
        // nothing.
        if (i == selected_) buf.set_style(Rect{start, area.y, x - start, 1}, highlight_style_);
        x = buf.set_string(x, area.y, " ", {}, right - x);
        if (i + 1 < titles_.size()) x = buf.set_string(x, area.y, divider_, {}, right - x);
    }
}

}  // namespace vlx::tui
