/*
 * Stores styled characters in a row-major grid and turns the difference between two grids into
 * terminal escape sequences. Text enters through set_string, which splits it into characters and
 * assigns display columns; styles are laid over whatever each cell already holds. Writers call
 * release_wide before overwriting, so a two-column character is not left with only one of its
 * halves. render_diff then compares two buffers of the same area cell by cell and emits cursor
 * moves, SGR codes and symbols for the changes, relying on the empty symbol that marks a second
 * column.
 */
#include "tui/cells.h"

#include <utf8proc.h>

#include <algorithm>
#include <cassert>

#include "util/utf8.h"

namespace vlx::tui {

// ---------------------------------------------------------------------------
// Styles

Style Style::fg(Color color) const {
    Style s = *this;
    s.foreground = color;
    return s;
}

Style Style::bg(Color color) const {
    Style s = *this;
    s.background = color;
    return s;
}

// Setting a bit in `add` also takes it out of `sub`, so the latest call on a chain wins. Without
// that, an earlier remove_modifier would still cancel the bit, because Cell::set_style applies
// `sub` last.
Style Style::add_modifier(std::uint8_t modifiers) const {
    Style s = *this;
    s.add = static_cast<std::uint8_t>(s.add | modifiers);
    s.sub = static_cast<std::uint8_t>(s.sub & ~modifiers);
    return s;
}

Style Style::remove_modifier(std::uint8_t modifiers) const {
    Style s = *this;
    s.sub = static_cast<std::uint8_t>(s.sub | modifiers);
    s.add = static_cast<std::uint8_t>(s.add & ~modifiers);
    return s;
}

Style Style::bold() const { return add_modifier(kBold); }
Style Style::dim() const { return add_modifier(kDim); }
Style Style::reversed() const { return add_modifier(kReversed); }

// Merges two changes so that `other` wins on conflict. With bold in this `add` and in the other's
// `sub`, bold leaves `add` and enters `sub`; a bit that `other` mentions in neither set keeps its
// state here.
Style Style::patch(const Style& other) const {
    Style s = *this;
    if (other.foreground) s.foreground = other.foreground;
    if (other.background) s.background = other.background;
    s.add = static_cast<std::uint8_t>((s.add & ~other.sub) | other.add);
    s.sub = static_cast<std::uint8_t>((s.sub & ~other.add) | other.sub);
    return s;
}

void Cell::set_style(const Style& style) {
    if (style.foreground) fg = *style.foreground;
    if (style.background) bg = *style.background;
    modifiers = static_cast<std::uint8_t>((modifiers | style.add) & ~style.sub);
}

Rect Rect::intersection(const Rect& other) const {
    int x1 = std::max(x, other.x);
    int y1 = std::max(y, other.y);
    int x2 = std::min(right(), other.right());
    int y2 = std::min(bottom(), other.bottom());
    // Rectangles that merely touch count as disjoint. The zero size makes the row loops of the
    // callers run no times, so they need no separate check for an empty area.
    if (x2 <= x1 || y2 <= y1) return Rect{x1, y1, 0, 0};
    return Rect{x1, y1, x2 - x1, y2 - y1};
}

// ---------------------------------------------------------------------------
// Buffer

int code_point_width(char32_t cp) {
    if (is_control_code_point(cp)) return 0;
    int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp));
    return std::clamp(w, 0, 2);
}

Buffer::Buffer(Rect area) { resize(area); }

void Buffer::resize(Rect area) {
    // A negative size is raised to 0 first, since converting it to size_t below would ask for an
    // enormous allocation.
    area_ = Rect{area.x, area.y, std::max(area.width, 0), std::max(area.height, 0)};
    cells_.assign(static_cast<std::size_t>(area_.width) * static_cast<std::size_t>(area_.height), Cell{});
}

void Buffer::reset() { std::fill(cells_.begin(), cells_.end(), Cell{}); }

std::size_t Buffer::index(int col, int row) const {
    assert(area_.contains(col, row));
    // Positions are absolute, so the area's origin is subtracted: in an area at (2, 1) that is 10
    // wide, cell (4, 3) has index 2 * 10 + 2 = 22.
    return static_cast<std::size_t>(row - area_.y) * static_cast<std::size_t>(area_.width) +
           static_cast<std::size_t>(col - area_.x);
}

Cell& Buffer::at(int col, int row) { return cells_[index(col, row)]; }
const Cell& Buffer::at(int col, int row) const { return cells_[index(col, row)]; }

void Buffer::set_style(const Rect& area, const Style& style) {
    Rect r = area.intersection(area_);
    for (int row = r.top(); row < r.bottom(); ++row) {
        for (int col = r.left(); col < r.right(); ++col) at(col, row).set_style(style);
    }
}

void Buffer::clear(const Rect& area) {
    Rect r = area.intersection(area_);
    for (int row = r.top(); row < r.bottom(); ++row) {
        // Only the two edge columns can share a wide character with cells outside the rectangle.
        // This has to run before the loop, because the continuation marks it looks for are erased
        // there.
        release_wide(r.left(), row);
        release_wide(r.right() - 1, row);
        for (int col = r.left(); col < r.right(); ++col) at(col, row) = Cell{};
    }
}

// Blanks the neighbours only; the cell at (col, row) keeps its symbol and is left for the caller
// to overwrite. If it is a continuation, the first half to its left becomes a space, and empty
// cells to its right become spaces too. Styles stay as they were.
void Buffer::release_wide(int col, int row) {
    if (!area_.contains(col, row)) return;
    if (at(col, row).symbol.empty() && col > area_.left()) at(col - 1, row).symbol = " ";
    for (int next = col + 1; next < area_.right() && at(next, row).symbol.empty(); ++next) at(next, row).symbol = " ";
}

// Writes a single cell and no continuation after it, which is why the symbol has to be one column
// wide.
void Buffer::set_symbol(int col, int row, std::string_view symbol, const Style& style) {
    if (!area_.contains(col, row)) return;
    release_wide(col, row);
    Cell& cell = at(col, row);
    cell.symbol.assign(symbol);
    cell.set_style(style);
}

int Buffer::set_string(int col, int row, std::string_view text, const Style& style, int max_width) {
    if (row < area_.top() || row >= area_.bottom()) return col;
    int limit = area_.right();
    // A negative max_width means no limit besides the buffer's edge; 0 leaves no room for any
    // visible character.
    if (max_width >= 0) limit = std::min(limit, col + max_width);
    static constexpr std::string_view kReplacement = "\xef\xbf\xbd";
    Cell* last = nullptr;  // the cell a combining mark joins
    std::size_t pos = 0;
    while (pos < text.size()) {
        Utf8Char ch = utf8_decode(text, pos);
        char32_t cp = ch.code_point;
        std::string_view symbol;
        int width = 0;
        if (!ch.valid() || is_control_code_point(cp)) {
            symbol = kReplacement;
            width = 1;
        } else {
            symbol = text.substr(pos, ch.length);
            width = code_point_width(cp);
        }
        pos += ch.length;
        if (width == 0) {
            // A mark takes no column and is appended to the last drawn cell; with none drawn yet
            // it is dropped. The size test bounds how many bytes a long run of marks can pile into
            // one cell.
            if (last != nullptr && last->symbol.size() < 32) last->symbol.append(symbol);
            continue;
        }
        if (col + width > limit) break;
        // Columns left of the area are counted but not drawn, so text starting at a column before
        // the edge appears with its beginning cut off.
        if (col >= area_.left()) {
            // A wide character partly overwritten goes whole: its other half becomes a blank.
            release_wide(col, row);
            // The second column may hold the first half of another wide character, whose
            // continuation one column further would otherwise be orphaned.
            if (width > 1) release_wide(col + width - 1, row);
            Cell& cell = at(col, row);
            cell.symbol.assign(symbol);
            cell.set_style(style);
            last = &cell;
            for (int k = 1; k < width; ++k) {
                Cell& rest = at(col + k, row);
                // The empty symbol marks the continuation, and it gets the same style so both
                // halves match.
                rest.symbol.clear();
                rest.set_style(style);
            }
        }
        col += width;
    }
    return col;
}

std::string Buffer::row_text(int row) const {
    std::string out;
    for (int col = area_.left(); col < area_.right(); ++col) out += at(col, row).symbol;
    return out;
}

// ---------------------------------------------------------------------------
// Diff

namespace {

int sgr_foreground(Color color) {
    switch (color) {
        case Color::Reset: return 39;
        case Color::Black: return 30;
        case Color::Red: return 31;
        case Color::Green: return 32;
        case Color::Yellow: return 33;
        case Color::Blue: return 34;
        case Color::Magenta: return 35;
        case Color::Cyan: return 36;
        case Color::Gray: return 37;
        case Color::DarkGray: return 90;
        case Color::LightRed: return 91;
        case Color::LightGreen: return 92;
        case Color::LightYellow: return 93;
        case Color::LightBlue: return 94;
        case Color::LightMagenta: return 95;
        case Color::LightCyan: return 96;
        case Color::White: return 97;
    }
    return 39;
}

int symbol_width(const std::string& symbol) {
    if (symbol.empty()) return 0;
    // The first code point decides the width, as the marks after it add no columns. At least 1 is
    // returned for a non-empty symbol.
    return std::max(1, code_point_width(utf8_decode(symbol, 0).code_point));
}

}  // namespace

// Starts from a full reset (0), so the result doesn't depend on what was active before, and
// default colours need no code. A bold cyan cell gives "\x1b[0;1;36m".
std::string sgr_of(const Cell& cell) {
    std::string out = "\x1b[0";
    if (cell.modifiers & kBold) out += ";1";
    if (cell.modifiers & kDim) out += ";2";
    if (cell.modifiers & kItalic) out += ";3";
    if (cell.modifiers & kUnderlined) out += ";4";
    if (cell.modifiers & kReversed) out += ";7";
    if (cell.fg != Color::Reset) out += ";" + std::to_string(sgr_foreground(cell.fg));
    // Background codes lie 10 above the foreground ones: red 31 becomes 41, light red 91 becomes
    // 101.
    if (cell.bg != Color::Reset) out += ";" + std::to_string(sgr_foreground(cell.bg) + 10);
    out += "m";
    return out;
}

std::string render_diff(const Buffer& previous, const Buffer& next) {
    const Rect& area = next.area();
    std::string out;
    // Differing areas give an empty string, the same result as no change at all.
    if (previous.area() != area) return out;
    bool styled = false;
    Cell current_style;  // only its colours and modifiers count
    int cursor_col = -1;
    int cursor_row = -1;
    for (int row = area.top(); row < area.bottom(); ++row) {
        int covered_until = area.left();  // columns already drawn by a wide character
        for (int col = area.left(); col < area.right(); ++col) {
            const Cell& now = next.at(col, row);
            if (col < covered_until) continue;
            if (now == previous.at(col, row)) continue;
            if (now.symbol.empty()) continue;  // the second half of a wide character that did not change
            // A run of adjacent changed cells needs one move only, since printing advances the
            // cursor. Terminal positions count from 1 relative to the area's corner: cell (2, 1)
            // of an area at (0, 0) gives "\x1b[2;3H".
            if (col != cursor_col || row != cursor_row) {
                out +=
                    "\x1b[" + std::to_string(row - area.top() + 1) + ";" + std::to_string(col - area.left() + 1) + "H";
            }
            // The first drawn cell sends its style even when it is the default, because the
            // terminal's current attributes are not known here.
            if (!styled || now.fg != current_style.fg || now.bg != current_style.bg ||
                now.modifiers != current_style.modifiers) {
                out += sgr_of(now);
                current_style = now;
                styled = true;
            }
            out += now.symbol;
            int width = std::min(symbol_width(now.symbol), area.right() - col);
            // Skips the continuation of a wide character just drawn, as its symbol already filled
            // both columns.
            covered_until = col + width;
            cursor_col = col + width;
            cursor_row = row;
        }
    }
    if (styled) out += "\x1b[0m";
    return out;
}

}  // namespace vlx::tui
