// Tables for people and tab-separated lines for scripts.
//
// A TextTable lines its columns up by display columns (wide characters count
// two, combining marks none), so non-ASCII cells align. Cells are text from
// outside: control characters are replaced when a cell is added (those of
// `keep_controls` stay), so a cell can never move the cursor or start an
// escape sequence.
//
//   TextTable table({"NAME", "CREATED"});
//   for (const auto& w : workers) table.add_row({w.name, w.created});
//   VLX_TRY(table.write_to([&](std::string_view piece) { return out.write_all(piece); }));
//
// Plain lines are the other way round: values stay exact, only the tab, line
// feed and carriage return inside a value become spaces so the line keeps its
// shape.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "util/display_text.h"

namespace vlx {

struct TextTableStyle {
    // Between two columns.
    std::string separator = "  ";
    // Control characters that stay in cells (line feeds and tabs for multi-line
    // text); every other one becomes U+FFFD.
    KeptControls keep_controls = KeptControls::None;
    // No cell is filled beyond this many columns: a wider column's cells are
    // written whole and the wider ones without fill.
    std::size_t max_fill = 65535;
    // Whether the last cell of a line is filled to its column's width too.
    bool fill_last = false;
    // Whether the lines of a cell are measured apart: the widest sets the
    // cell's width and the fill follows the last. Otherwise a cell is measured
    // whole, its line feeds taking no column.
    bool measure_lines = true;
    // Whether the header sets the columns: its line is written even when it is
    // empty, and cells beyond it are neither measured nor filled.
    bool header_sets_columns = false;
};

class TextTable {
public:
    // An empty header gives a table without a header row.
    explicit TextTable(std::vector<std::string> header = {}, TextTableStyle style = {});

    // The column is at least `width` display columns wide.
    void set_min_width(std::size_t column, std::size_t width);
    // Adds a row (moved in). A row may have fewer cells than the header.
    void add_row(std::vector<std::string> cells);

    std::size_t row_count() const { return rows_.size(); }
    // The width of a column: the widest of its cells, its header and its minimum.
    std::size_t column_width(std::size_t column) const;

    // The whole table: the header row (when there is one), then the rows, each
    // line ending with "\n". Cells are separated by the separator; every cell
    // but the last of its line (every one with `fill_last`) is filled with
    // spaces to its column's width; the last is written as it is. A cell of
    // several lines is filled after its last line, to its column's width.
    std::string render() const;
    // The same text handed to `sink` in pieces of some 64 KiB; the first
    // failure of the sink ends the writing and is returned.
    Status write_to(const std::function<Status(std::string_view)>& sink) const;

    // The cells of row i of a table whose rows are made on demand.
    using RowSource = std::function<Result<std::vector<std::string>>(std::size_t)>;
    // The table with the rows `row(0)` to `row(count - 1)` after those added, in two passes: the
    // first measures every row, the second writes each as `write_to` would; a row is held only
    // while it is measured or written. The bytes are those of `write_to` after adding the same
    // rows. A failure of `row` in the first pass ends it before anything is written. `measured`,
    // when given, makes the rows of the first pass instead: of a table whose header sets the
    // columns, they may leave out the cells beyond it, which are neither measured nor filled. A
    // cell of 64 KiB or more is handed to `sink` as it stands.
    Status write_rows_to(std::size_t count, const RowSource& row, const std::function<Status(std::string_view)>& sink,
                         const RowSource* measured = nullptr);

private:
    void measure(std::size_t column, std::string_view cell);
    // Scrubs the cells of a row and widens the columns to them.
    void measure_row(std::vector<std::string>& cells);
    // The header, the rows added, then `row(0)` to `row(count - 1)` (scrubbed), in pieces.
    Status write_lines(std::size_t count, const RowSource* row,
                       const std::function<Status(std::string_view)>& sink) const;
    void append_line(std::string& out, const std::vector<std::string>& cells) const;
    // Appends the line of `cells` to `out`; with a sink, a cell of a piece or more goes to it as it
    // stands, after what `out` holds.
    Status put_line(std::string& out, const std::vector<std::string>& cells,
                    const std::function<Status(std::string_view)>* sink) const;

    TextTableStyle style_;
    std::vector<std::string> header_;
    std::vector<std::vector<std::string>> rows_;
    std::vector<std::size_t> widths_;
};

// A value of a plain line: tab, line feed and carriage return become one
// space each; everything else stays exact.
std::string plain_field(std::string_view value);
// Appends the values joined by tabs (each through `plain_field`) and "\n".
void append_plain_line(std::string& out, std::span<const std::string> values);
void append_plain_line(std::string& out, std::initializer_list<std::string_view> values);

// The lines that `append(out, i)` appends for i from 0 to `count - 1`, handed to `sink` in pieces
// of some 64 KiB made of whole lines; the first failure of `append` or the sink ends the writing
// and is returned.
Status write_lines_to(std::size_t count, const std::function<Status(std::string& out, std::size_t i)>& append,
                      const std::function<Status(std::string_view)>& sink);

// Appends the label filled with spaces to `width` bytes, the value made safe to
// show (line feeds and tabs replaced too) and "\n".
void append_label_line(std::string& out, std::string_view label, std::size_t width, std::string_view value);

}  // namespace vlx
