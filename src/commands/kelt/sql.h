// `vlx kelt sql`: one read-only statement sent verbatim to the workspace's Kelt database, and
// its result as a table, plain lines or JSON.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commands/kelt/args.h"
#include "commands/kelt/records.h"
#include "commands/shared/kelt/table_rows.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "json/raw_value.h"
#include "output.h"
#include "records/kelt/queries.h"

namespace vlx::kelt {

// The statement, untrimmed: the argument, else the file ("-": standard input), else standard
// input when it is not a terminal. `stdin_is_terminal` decides the last case.
Result<std::string> read_sql_input(const std::optional<std::string>& sql,
                                   const std::optional<std::filesystem::path>& file, bool stdin_is_terminal);

// The display text of one cell, given as its compact JSON: NULL, true/false, the number's JSON
// text, a string as itself, arrays and objects as compact JSON.
std::string sql_cell_text(std::string_view compact);
std::string sql_cell_text(const json::RawValue& value);
// Calls `cell` with the compact text of each cell of row i in order, walking the row's kept text
// (no list of its cells is made).
void for_each_sql_cell(const SqlQueryResponse& response, std::size_t i,
                       const std::function<void(std::string_view)>& cell);
// The cells of row i for the table for people: those under a column, the row filled up to the
// columns (a shorter row keeps the table rectangular), then the cells beyond the columns, which
// the table neither measures nor fills, as one cell: each made safe to show, joined by the
// table's separator. The table writes the same line as it would of every cell apart. Without
// `with_beyond`, only the cells under a column, for the table to measure.
shared::kelt::Row sql_table_row(const SqlQueryResponse& response, std::size_t i, bool with_beyond = true);
// Appends the plain line of row i: its cells filled up to the columns, joined by tabs.
void append_sql_plain_line(std::string& out, const SqlQueryResponse& response, std::size_t i);

Status print_sql_result(StdoutLock& out, const SqlQueryResponse& response, OutputMode mode);

Status run_sql(const SqlArgs& args, const CommandContext& context);

}  // namespace vlx::kelt
