// `vlx kelt sql`: one read-only statement sent verbatim to the workspace's Kelt database, and
// its result as a table, plain lines or JSON.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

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

// The display text of one cell: NULL, true/false, the number's JSON text, a string as itself,
// arrays and objects as compact JSON.
std::string sql_cell_text(const json::RawValue& value);
// The cells of row i, filled up to the columns (a shorter row keeps the table rectangular).
shared::kelt::Row sql_result_row(const SqlQueryResponse& response, std::size_t i);

Status print_sql_result(StdoutLock& out, const SqlQueryResponse& response, OutputMode mode);

Status run_sql(const SqlArgs& args, const CommandContext& context);

}  // namespace vlx::kelt
