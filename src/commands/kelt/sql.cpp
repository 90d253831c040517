#include "commands/kelt/sql.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "commands/kelt/read_input.h"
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

std::string sql_cell_text(const nlohmann::json& value) {
    if (value.is_null()) return "NULL";
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    if (value.is_string()) return value.get<std::string>();
    return json::write_value(value, json::Layout::Compact);
}

Rows sql_result_rows(const SqlQueryResponse& response) {
    Rows rows;
    rows.reserve(response.rows.size());
    for (const auto& row : response.rows) {
        Row cells;
        cells.reserve(row.size());
        for (const auto& value : row) cells.push_back(sql_cell_text(value));
        // A row shorter than the columns is filled, so that the table stays rectangular.
        while (cells.size() < response.columns.size()) cells.emplace_back();
        rows.push_back(std::move(cells));
    }
    return rows;
}

Status print_sql_result(StdoutLock& out, const SqlQueryResponse& response, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, response, "Failed to serialize SQL result");
    if (mode == OutputMode::Human && response.rows.empty()) {
        return out.write_all("0 rows (" + one_decimal(response.duration_ms) + "ms)\n");
    }
    Headers headers;
    headers.reserve(response.columns.size());
    for (const auto& column : response.columns) headers.push_back(column.name);
    return print_table(out, headers, sql_result_rows(response), mode);
}

Status run_sql(const SqlArgs& args, const CommandContext& context) {
    VLX_TRY_ASSIGN(std::string sql, read_sql_input(args.sql, args.file, is_terminal_fd(STDIN_FILENO)));
    SqlQueryInput input{std::move(sql), std::nullopt};
    if (args.timeout) input.timeout_ms = *args.timeout * 1000;
    VLX_TRY_ASSIGN(SqlQueryResponse response, kelt_tools::sql_query({args.vellix_version, context}, input));
    OutputMode mode = args.output.mode();
    StdoutLock out;
    return print_sql_result(out, response, mode);
}

}  // namespace vlx::kelt
