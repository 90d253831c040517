#include "commands/kelt/sql.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "commands/kelt/read_input.h"
#include "util/text_table.h"
#include "util/whitespace.h"

namespace vlx::kelt {

namespace {

bool blank(std::string_view text) { return trim_unicode_whitespace(text).empty(); }

Result<std::string> read_stdin_text() {
    Result<std::string> text = read_all_stdin();
    if (!text) return CliError::io("Failed to read SQL from stdin", make_cause(text.error().message()));
    return text;
}

std::string one_decimal(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

}  // namespace

Result<std::string> read_sql_input(const std::optional<std::string>& sql,
                                   const std::optional<std::filesystem::path>& file, bool stdin_is_terminal) {
    if (sql) {
        if (blank(*sql)) return CliError::usage("SQL query must not be empty");
        return *sql;
    }
    if (file) {
        std::string text;
        if (file->native() == "-") {
            VLX_TRY_ASSIGN(text, read_stdin_text());
        } else {
            Result<std::string> read = read_text_file(*file);
            if (!read) {
                return CliError::usage("Failed to read SQL file " + file->string() + ": " + read.error().message());
            }
            text = std::move(read).value();
        }
        if (blank(text)) return CliError::usage("SQL input must not be empty");
        return text;
    }
    if (!stdin_is_terminal) {
        VLX_TRY_ASSIGN(std::string text, read_stdin_text());
        if (!blank(text)) return text;
    }
    return CliError::usage("Provide SQL as an argument, via --file <path>, or on stdin");
}

std::string sql_cell_text(const json::RawValue& value) {
    if (value.is_null()) return "NULL";
    if (std::optional<std::string> text = value.string()) return std::move(*text);
    // true and false, numbers, arrays and objects: their compact JSON.
    return std::string(value.compact());
}

shared::kelt::Row sql_result_row(const SqlQueryResponse& response, std::size_t i) {
    shared::kelt::Row cells;
    // Each row was read as a list of cells: it reads back.
    if (auto row = response.rows.at(i)) {
        cells.reserve(row->size());
        for (const auto& value : *row) cells.push_back(sql_cell_text(value));
    }
    while (cells.size() < response.columns.size()) cells.emplace_back();
    return cells;
}

Status print_sql_result(StdoutLock& out, const SqlQueryResponse& response, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, response, "Failed to serialize SQL result");
    if (mode == OutputMode::Human && response.rows.empty()) {
        return out.write_all("0 rows (" + one_decimal(response.duration_ms) + "ms)\n");
    }
    if (mode == OutputMode::Plain) {
        // Line by line: the rows stay as the answer's text until their line is written.
        std::string lines;
        for (std::size_t i = 0; i < response.rows.size(); ++i) append_plain_line(lines, sql_result_row(response, i));
        return shared::kelt::write_rendered(out, lines, mode);
    }
    shared::kelt::Headers headers;
    headers.reserve(response.columns.size());
    for (const auto& column : response.columns) headers.push_back(column.name);
    shared::kelt::Rows rows;
    rows.reserve(response.rows.size());
    for (std::size_t i = 0; i < response.rows.size(); ++i) rows.push_back(sql_result_row(response, i));
    return shared::kelt::print_table(out, headers, rows, mode);
}

Status run_sql(const SqlArgs& args, const CommandContext& context) {
    VLX_TRY_ASSIGN(std::string sql, read_sql_input(args.sql, args.file, is_terminal_fd(STDIN_FILENO)));
    SqlQueryInput input{std::move(sql), std::nullopt};
    if (args.timeout) input.timeout_ms = *args.timeout * 1000;
    VLX_TRY_ASSIGN(SqlQueryResponse response, shared::kelt::sql_query({args.vellix_version, context}, input));
    OutputMode mode = args.output.mode();
    StdoutLock out;
    return print_sql_result(out, response, mode);
}

}  // namespace vlx::kelt
