/*
 * Turns rows of text into aligned lines for people or tab-separated lines for scripts. In the
 * human form cells are first made fit for the terminal, then measured, then filled, because widths
 * must be those of the text actually shown. render_table does all of this for a whole table;
 * column_widths followed by write_row gives the same layout to a caller that emits one row at a
 * time.
 */
#include "commands/kelt/text_table.h"

#include <algorithm>

#include "tui/terminal.h"

namespace vlx::kelt {

std::string human_cell(std::string_view cell) { return tui::terminal_safe_text(cell, "\n\t"); }

std::string plain_cell(std::string_view cell) {
    std::string out(cell);
    // Replacement is one for one, so a carriage return plus line feed becomes two blanks.
    std::replace_if(out.begin(), out.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return out;
}

namespace {

// A negative display width counts as 0; cast without the clamp, -1 would turn into the largest
// size_t.
std::size_t cell_width(std::string_view shown) { return static_cast<std::size_t>(std::max(0, tui::display_width(shown))); }

// Expects cells already in their shown form. With widths {6, 4}, the cells "ab" and "xyz" give
// "ab", four blanks of fill, two separating blanks, "xyz" and one blank.
void fill_row(std::string& out, std::span<const std::string> shown, std::span<const std::size_t> widths) {
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i > 0) out += "  ";
        out += shown[i];
        // A cell beyond the last width gets no fill, so a row may be longer than the header.
        std::size_t width = i < widths.size() ? std::min(widths[i], MAX_FILL) : 0;
        std::size_t used = cell_width(shown[i]);
        // Guards the unsigned subtraction, which would wrap for a cell wider than its column.
        if (used < width) out.append(width - used, ' ');
    }
    out += '\n';
}

// Column names come from the service too: one line each, nothing in them reaches the terminal
// as a control.
Headers shown_headers(const Headers& headers) {
    Headers out;
    out.reserve(headers.size());
    for (const std::string& header : headers) out.push_back(tui::terminal_safe_text(header));
    return out;
}

Rows shown_rows(const Rows& rows) {
    Rows out;
    out.reserve(rows.size());
    for (const Row& row : rows) {
        Row& shown = out.emplace_back();
        shown.reserve(row.size());
        for (const std::string& cell : row) shown.push_back(human_cell(cell));
    }
    return out;
}

// The headers fix the number of columns: surplus cells are ignored and short rows are accepted. A
// header "ID" over "7" and "1234" gives 4.
std::vector<std::size_t> widths_of(const Headers& headers, const Rows& shown) {
    std::vector<std::size_t> widths;
    widths.reserve(headers.size());
    for (const std::string& header : headers) widths.push_back(cell_width(header));
    for (const Row& row : shown) {
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
            widths[i] = std::max(widths[i], cell_width(row[i]));
        }
    }
    return widths;
}

}  // namespace

std::vector<std::size_t> column_widths(const Headers& headers, const Rows& rows) {
    return widths_of(shown_headers(headers), shown_rows(rows));
}

void write_row(std::string& out, std::span<const std::string> cells, std::span<const std::size_t> widths) {
    std::vector<std::string> shown;
    shown.reserve(cells.size());
    for (const std::string& cell : cells) shown.push_back(human_cell(cell));
    fill_row(out, shown, widths);
}

void write_plain_row(std::string& out, std::span<const std::string> cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) out += '\t';
        out += plain_cell(cells[i]);
    }
    out += '\n';
}

void write_label_line(std::string& out, std::string_view label, std::size_t width, std::string_view value) {
    out += label;
    // The label is counted in bytes, which equals columns for ASCII text. One that already fills
    // `width` is followed directly by the value.
    if (label.size() < width) out.append(width - label.size(), ' ');
    out += tui::terminal_safe_text(value);
    out += '\n';
}

std::string render_table(const Headers& headers, const Rows& rows, OutputMode mode) {
    std::string out;
    // Plain output drops the headers, so a table without rows is an empty string here, whereas the
    // human form still prints its header line.
    if (mode == OutputMode::Plain) {
        for (const Row& row : rows) write_plain_row(out, row);
        return out;
    }
    Headers header_cells = shown_headers(headers);
    Rows shown = shown_rows(rows);
    std::vector<std::size_t> widths = widths_of(header_cells, shown);
    fill_row(out, header_cells, widths);
    for (const Row& row : shown) fill_row(out, row, widths);
    return out;
}

Status print_table(StdoutLock& out, const Headers& headers, const Rows& rows, OutputMode mode) {
    return out.write_all(render_table(headers, rows, mode));
}

}  // namespace vlx::kelt
