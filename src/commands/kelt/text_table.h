// The one table printer of the Kelt commands. For people: a header line and one line per row,
// every cell (the last too) left-aligned and filled with blanks to its column's width in
// display columns, cells separated by two blanks. For scripts (plain): no header, the cells of
// a row joined by one tab, each tab, line feed and carriage return inside a cell made a blank.
// JSON output never comes here: callers print it themselves.
//
// Cells are service text: in the human form control characters other than tab and line feed
// are replaced (the plain form keeps values exact).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "output.h"

namespace vlx::kelt {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;
using Headers = std::vector<std::string>;

// Cells wider than this are written whole, without fill.
inline constexpr std::size_t MAX_FILL = 65535;

// One width per header: the widest of the header and the cells of its column, in display
// columns of the cells as the human form shows them.
std::vector<std::size_t> column_widths(const Headers& headers, const Rows& rows);

// A cell as the human form shows it.
std::string human_cell(std::string_view cell);
// A value of a plain line: tab, line feed and carriage return become one blank each.
std::string plain_cell(std::string_view cell);
// Appends one human line: the cells filled to `widths`, two blanks between them, "\n".
void write_row(std::string& out, std::span<const std::string> cells, std::span<const std::size_t> widths);
// Appends the values joined by tabs, each through plain_cell, and "\n".
void write_plain_row(std::string& out, std::span<const std::string> cells);

// Appends "<label filled to `width`><value>\n", the value made safe for a terminal (line feeds
// and tabs too).
void write_label_line(std::string& out, std::string_view label, std::size_t width, std::string_view value);

// The whole table in the form of `mode` (Json prints as Human).
std::string render_table(const Headers& headers, const Rows& rows, OutputMode mode);
// The same onto standard output; a failed write is "Failed to write output".
Status print_table(StdoutLock& out, const Headers& headers, const Rows& rows, OutputMode mode);

}  // namespace vlx::kelt
