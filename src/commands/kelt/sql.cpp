/*
 * Runs one SQL statement and prints its result. `run_sql` gets the text from `read_sql_input`,
 * sends it and hands the response to `print_sql_result`, which picks JSON, plain lines or a table.
 * Both row formats walk a row's JSON text through `for_each_sql_cell` and turn each cell into text
 * with `sql_cell_text`, so a row is decoded only when it is needed.
 */
#include "commands/kelt/sql.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "commands/kelt/read_input.h"
#include "json/reader.h"
#include "util/display_text.h"
#include "util/text_table.h"
#include "util/whitespace.h"

namespace vlx::kelt {

namespace {

// Trimming serves the test alone; callers pass on the statement with its whitespace intact.
bool blank(std::string_view text) { return trim_unicode_whitespace(text).empty(); }

Result<std::string> read_stdin_text() {
    Result<std::string> text = read_all_stdin();
    if (!text) return CliError::io("Failed to read SQL from stdin", make_cause(text.error().message()));
    return text;
}

// 12.34 becomes "12.3". `snprintf` bounds the write, so a huge value is cut short rather than
// overrunning the buffer.
std::string one_decimal(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

}  // namespace

Result<std::string> read_sql_input(const std::optional<std::string>& sql,
                                   const std::optional<std::filesystem::path>& file, bool stdin_is_terminal) {
    // The argument wins over a file, and a blank argument is an error rather than a reason to try
    // the next source.
    if (sql) {
        if (blank(*sql)) return CliError::usage("SQL query must not be empty");
        return *sql;
    }
    if (file) {
        std::string text;
        // An explicit "-" reads standard input even when it is a terminal.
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
        // Blank piped input falls through to the hint below: a job started with empty standard
        // input and no SQL is told how to supply it.
        if (!blank(text)) return text;
    }
    return CliError::usage("Provide SQL as an argument, via --file <path>, or on stdin");
}

std::string sql_cell_text(std::string_view compact) {
    // Only the bare JSON null becomes NULL; the string "null" arrives with its quotes and is shown
    // as null.
    if (compact == "null") return "NULL";
    if (!compact.empty() && compact.front() == '"') {
        // `parse_string` starts after the opening quote, hence the `substr`. The result is copied
        // while the reader still exists, as `decoded` is only a view.
        json::TextReader reader(compact.substr(1));
        std::string_view decoded;
        // The text is this module's own: a string decodes.
        if (reader.parse_string(decoded)) return std::string(decoded);
    }
    // true and false, numbers, arrays and objects: their compact JSON.
    return std::string(compact);
}

std::string sql_cell_text(const json::RawValue& value) { return sql_cell_text(value.compact()); }

void for_each_sql_cell(const SqlQueryResponse& response, std::size_t i,
                       const std::function<void(std::string_view)>& cell) {
    // The row's text is the compact text of the list of cells it was read as.
    std::string_view row = response.rows.compact(i);
    json::TextReader reader(row);
    if (reader.peek() != '[' || !reader.enter()) return;
    bool first = true;
    while (reader.next_element(first) > 0) {
        // The offsets cut each cell out of the row without copying. For `[1,"a"]` the cells are
        // `1` and `"a"`, the quotes included.
        const std::size_t start = reader.offset();
        if (!reader.skip_value()) return;
        cell(row.substr(start, reader.offset() - start));
    }
}

// With two columns, `[1,null,"x",true]` gives 1, NULL and one last cell holding x and true joined
// by the separator; `[1]` gives 1 and an empty cell.
shared::kelt::Row sql_table_row(const SqlQueryResponse& response, std::size_t i, bool with_beyond) {
    const std::size_t columns = response.columns.size();
    shared::kelt::Row cells;
    std::string beyond;
    bool any_beyond = false;
    for_each_sql_cell(response, i, [&](std::string_view compact) {
        if (cells.size() < columns) {
            cells.push_back(sql_cell_text(compact));
            return;
        }
        if (!with_beyond) return;
        std::string text = sql_cell_text(compact);
        if (needs_display_scrub(text, KeptControls::LineFeedAndTab))
            text = safe_display_text(text, KeptControls::LineFeedAndTab);
        // Tests the flag, not whether `beyond` is empty: an empty string as the first extra cell
        // must still be followed by a separator.
        if (any_beyond) beyond += shared::kelt::TABLE_SEPARATOR;
        beyond += text;
        any_beyond = true;
    });
    while (cells.size() < columns) cells.emplace_back();
    // Added after the filling, so the joined cell always sits just past the last column.
    if (any_beyond) cells.push_back(std::move(beyond));
    return cells;
}

void append_sql_plain_line(std::string& out, const SqlQueryResponse& response, std::size_t i) {
    std::size_t count = 0;
    for_each_sql_cell(response, i, [&](std::string_view compact) {
        if (count++ > 0) out += '\t';
        out += plain_field(sql_cell_text(compact));
    });
    // Goes on from the cells already written: with three columns, `[1,"a"]` ends in one extra tab.
    // An empty row gets two tabs, since the first field needs none before it. A row longer than
    // the columns keeps all its cells and skips this loop.
    for (; count < response.columns.size(); ++count) {
        if (count > 0) out += '\t';
    }
    out += '\n';
}

Status print_sql_result(StdoutLock& out, const SqlQueryResponse& response, OutputMode mode) {
    // Comes before the test for no rows, so an empty result is still written as JSON.
    if (mode == OutputMode::Json) return write_json(out, response, "Failed to serialize SQL result");
    if (mode == OutputMode::Human && response.rows.empty()) {
        return out.write_all("0 rows (" + one_decimal(response.duration_ms) + "ms)\n");
    }
    if (mode == OutputMode::Plain) {
        // Line by line: the rows stay as the answer's text until their line is written.
        return write_lines_to(
            response.rows.size(),
            [&response](std::string& lines, std::size_t i) -> Status {
                append_sql_plain_line(lines, response, i);
                return {};
            },
            [&out](std::string_view piece) { return out.write_exact(Exact::PlainLines, piece); });
    }
    shared::kelt::Headers headers;
    headers.reserve(response.columns.size());
    for (std::size_t i = 0; i < response.columns.size(); ++i) {
        // Reading a column can fail; doing it here returns the error before any of the table is
        // printed.
        VLX_TRY_ASSIGN(SqlQueryColumn column, response.columns.at(i));
        headers.push_back(std::move(column.name));
    }
    // Leaves out the cells beyond the columns, so they do not widen the table. It is passed by
    // address and must live until printing ends.
    const shared::kelt::RowAt measured = [&response](std::size_t i) -> Result<shared::kelt::Row> {
        return sql_table_row(response, i, false);
    };
    return shared::kelt::print_table_rows(
        out, headers, response.rows.size(),
        [&response](std::size_t i) -> Result<shared::kelt::Row> { return sql_table_row(response, i); }, mode,
        &measured);
}

Status run_sql(const SqlArgs& args, const CommandContext& context) {
    VLX_TRY_ASSIGN(std::string sql, read_sql_input(args.sql, args.file, is_terminal_fd(STDIN_FILENO)));
    SqlQueryInput input{std::move(sql), std::nullopt};
    // The option is in seconds, the request in milliseconds: 30 becomes 30000. Without the option
    // the field stays unset.
    if (args.timeout) input.timeout_ms = *args.timeout * 1000;
    VLX_TRY_ASSIGN(SqlQueryResponse response, shared::kelt::sql_query({args.vellix_version, context}, input));
    OutputMode mode = args.output.mode();
    // Taken only once the answer is in, so standard output is not held while the query runs.
    StdoutLock out;
    return print_sql_result(out, response, mode);
}

}  // namespace vlx::kelt
