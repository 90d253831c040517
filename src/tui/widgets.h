// The widgets of the full-screen terminal UI, drawn straight into a cell buffer: styled lines,
// bordered blocks with titles, paragraphs, tables with a selected row, tab bars, and blanking.
//
//     Block panel = Block::rounded().title(Line(" Workers ")).border_style(Style{}.fg(Color::Cyan));
//     panel.render(buf, area);
//     Paragraph(lines).wrap().alignment(Alignment::Center).render(buf, panel.inner(area));
//
//     Table table(rows, {Min(10), Length(10)});
//     table.header(Row({"NAME", "STATUS"}).style(Style{}.bold().dim()))
//          .highlight_style(Style{}.bg(Color::DarkGray).bold()).highlight_symbol("▸ ");
//     TableState state{.selected = 3};
//     table.render(buf, area, state);   // state.offset now keeps row 3 in view
//
// Every drawing is clipped to its area and to the buffer; nothing fails. Text reaches cells
// through Buffer::set_string, so control characters can never reach the terminal; text from
// outside should still go through clean_service_text first so that escape sequences are removed
// rather than shown.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tui/cells.h"
#include "tui/layout.h"
#include "tui/text.h"

namespace vlx::tui {

// Draws a line from (col, row), at most `max_width` columns; each span's style is laid over
// `base` and the line's own style. Returns the column after the last cell drawn.
int draw_line(Buffer& buf, int col, int row, const Line& line, int max_width, const Style& base = {});

// Draws a line into a one-row area with an alignment (the line's own alignment wins); a line
// wider than the area is drawn from its left edge and cut.
void draw_aligned_line(Buffer& buf, const Rect& area, const Line& line, Alignment alignment = Alignment::Left,
                       const Style& base = {});

// Blanks an area (the popups draw over what is beneath them).
void clear_area(Buffer& buf, const Rect& area);

// A box with borders on all four sides, a title on the top border and an optional second title
// on the bottom border, both from the left end, just after the corner. The titles are drawn over
// a base style (bold by default): the cells first take the border's style, then the base, then
// each span's own style.
class Block {
public:
    enum class Corners { Plain, Rounded };

    static Block rounded() { return Block(Corners::Rounded); }
    static Block plain() { return Block(Corners::Plain); }

    Block& title(Line line) {
        title_ = std::move(line);
        return *this;
    }
    Block& title_bottom(Line line) {
        title_bottom_ = std::move(line);
        return *this;
    }
    Block& border_style(Style style) {
        border_style_ = style;
        return *this;
    }
    Block& title_style(Style style) {
        title_style_ = style;
        return *this;
    }

    // The area inside the borders.
    Rect inner(const Rect& area) const;
    void render(Buffer& buf, const Rect& area) const;

private:
    explicit Block(Corners corners) : corners_(corners) {}

    Corners corners_;
    std::optional<Line> title_;
    std::optional<Line> title_bottom_;
    Style border_style_;
    Style title_style_ = Style{}.bold();
};

// Lines drawn into an area: aligned, optionally wrapped at word boundaries, scrolled down by a
// number of (wrapped) lines. Wrapping keeps the leading blanks of a line, drops the blanks where
// a line is broken, and breaks a word wider than the area by characters.
class Paragraph {
public:
    explicit Paragraph(std::vector<Line> lines) : lines_(std::move(lines)) {}

    Paragraph& wrap(bool on = true) {
        wrap_ = on;
        return *this;
    }
    Paragraph& alignment(Alignment a) {
        alignment_ = a;
        return *this;
    }
    Paragraph& scroll(std::size_t lines) {
        scroll_ = lines;
        return *this;
    }
    Paragraph& style(Style s) {
        style_ = s;
        return *this;
    }

    // The lines as they would be drawn into `width` columns (after wrapping, before scrolling).
    std::vector<Line> layout_lines(int width) const;
    void render(Buffer& buf, const Rect& area) const;

private:
    std::vector<Line> lines_;
    bool wrap_ = false;
    Alignment alignment_ = Alignment::Left;
    std::size_t scroll_ = 0;
    Style style_;
};

// Word wrap of one line to `width` columns, styles kept (what Paragraph::wrap does per line).
std::vector<Line> wrap_line(const Line& line, int width);

// A table row: one line per cell, a style for the whole row.
struct Row {
    std::vector<Line> cells;
    Style row_style;

    Row() = default;
    Row(std::vector<Line> cells_in) : cells(std::move(cells_in)) {}  // NOLINT
    Row(std::initializer_list<Line> cells_in) : cells(cells_in) {}
    Row& style(Style s) {
        row_style = s;
        return *this;
    }
};

// The part of a table's state that outlives a frame: the selected row and the first row shown.
struct TableState {
    std::optional<std::size_t> selected;
    std::size_t offset = 0;
    // Selects a row; selecting none also scrolls back to the top.
    void select(std::optional<std::size_t> row) {
        selected = row;
        if (!row) offset = 0;
    }
    bool operator==(const TableState&) const = default;
};

// A table: an optional header row, column widths solved from constraints with one blank between
// columns, and a selected row drawn with a highlight style and preceded by a highlight symbol.
// While a row is selected every row gets a gutter as wide as the symbol. Drawing moves the
// state's offset just far enough to keep the selected row in view.
class Table {
public:
    Table(std::vector<Row> rows, std::vector<Constraint> widths)
        : row_count_(rows.size()), rows_(std::move(rows)), widths_(std::move(widths)) {}
    // A table of `count` rows made as they are drawn: only the rows in view are asked for.
    Table(std::size_t count, std::function<Row(std::size_t)> row, std::vector<Constraint> widths)
        : row_count_(count), make_row_(std::move(row)), widths_(std::move(widths)) {}

    Table& header(Row row) {
        header_ = std::move(row);
        return *this;
    }
    Table& highlight_style(Style s) {
        highlight_style_ = s;
        return *this;
    }
    Table& highlight_symbol(std::string symbol) {
        highlight_symbol_ = std::move(symbol);
        return *this;
    }
    Table& column_spacing(int n) {
        column_spacing_ = n;
        return *this;
    }

    // The column widths for a table area of `width` columns (gutter and spacing taken out).
    std::vector<int> column_widths(int width, bool with_gutter) const;
    void render(Buffer& buf, const Rect& area, TableState& state) const;

private:
    std::size_t row_count_ = 0;
    std::vector<Row> rows_;                     // the rows given whole, or
    std::function<Row(std::size_t)> make_row_;  // the maker of each row
    std::vector<Constraint> widths_;
    std::optional<Row> header_;
    Style highlight_style_;
    std::string highlight_symbol_;
    int column_spacing_ = 1;
};

// A one-row bar of titles, each with one blank on either side, separated by a divider; the whole
// bar takes `style`, the selected title's text is laid over with `highlight_style`.
class Tabs {
public:
    Tabs(std::vector<Line> titles, std::size_t selected) : titles_(std::move(titles)), selected_(selected) {}

    Tabs& style(Style s) {
        style_ = s;
        return *this;
    }
    Tabs& highlight_style(Style s) {
        highlight_style_ = s;
        return *this;
    }
    Tabs& divider(std::string d) {
        divider_ = std::move(d);
        return *this;
    }

    void render(Buffer& buf, const Rect& area) const;

private:
    std::vector<Line> titles_;
    std::size_t selected_;
    Style style_;
    Style highlight_style_ = Style{}.reversed();
    std::string divider_ = "│";
};

}  // namespace vlx::tui
