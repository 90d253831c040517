/*
 * Prints query responses in the three output modes, words the errors of refused queries and hands
 * each subcommand to its body. JSON output serializes the response whole, while plain and human
 * output decode columns and rows one at a time, columns first. Cells are looked up by column ID,
 * so a row's own cell order does not affect the table. The two error functions share a marker line
 * in the message text, which has to stay the same in both.
 */
#include "commands/kelt/rows/rows.h"

#include <optional>

#include "commands/kelt/rows/get.h"
#include "commands/kelt/rows/import.h"
#include "commands/kelt/rows/query.h"
#include "commands/shared/kelt/table_rows.h"
#include "util/overloaded.h"
#include "util/text_table.h"

namespace vlx::kelt::rows {

namespace {

std::string clean(std::string_view text) { return plain_field(text); }

// Keys are joined by dots and indexes follow in brackets: the parts key filter, key items, index 2
// give filter.items[2]. A path that starts with an index has no leading dot.
std::string path_text(const json::RawList<kelt::QueryDiagnosticPathPart>& path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Each part was read as one, so each decodes.
        Result<kelt::QueryDiagnosticPathPart> read = path.at(i);
        if (!read) continue;
        const kelt::QueryDiagnosticPathPart& part = *read;
        if (part.key) {
            if (!out.empty()) out += '.';
            out += *part.key;
        }
        if (part.index) out += "[" + std::to_string(*part.index) + "]";
    }
    return out;
}

// The table text of the row's cell under column `id`.
std::string row_cell_text(const kelt::QueryRow& row, const std::string& id) {
    std::optional<std::size_t> found = row.cells.find(id);
    // A row need not hold a cell for every column; a missing one prints as blank, the same as a
    // null.
    if (!found) return cell_text(nullptr);
    // Each cell was read as a value, so each decodes.
    Result<json::RawValue> cell = row.cells.at(*found);
    // The pointer refers to the local result, which outlives the call.
    return cell_text(cell ? &*cell : nullptr);
}

}  // namespace

std::string cell_text(const json::RawValue* cell) {
    // The pointer test must come first. A JSON null is caught here too, or it would be printed as
    // the word null.
    if (cell == nullptr || cell->is_null()) return "";
    // A string is printed decoded, without the quotes and escapes its compact JSON form would
    // have. Numbers, booleans, arrays and objects fall through to the JSON text.
    if (std::optional<std::string> text = cell->string()) return clean(*text);
    return clean(cell->compact());
}

// Any failure to decode or write ends the printing and is returned, so the rows are not attempted
// after a failed column list.
Status print_query_response(StdoutLock& out, const QueryResponse& response, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, response, "Failed to serialize Kelt rows");
    const json::RawList<QueryColumn>& columns = response.columns;
    const json::RawList<QueryRow>& rows = response.rows;
    if (mode == OutputMode::Plain) {
        auto sink = [&out](std::string_view piece) { return out.write_exact(Exact::PlainLines, piece); };
        VLX_TRY(write_lines_to(
            columns.size(),
            [&columns](std::string& text, std::size_t i) -> Status {
                VLX_TRY_ASSIGN(QueryColumn c, columns.at(i));
                // The first field names the kind of line, which lets a reader of the plain output
                // tell column lines from row lines.
                std::string cells[] = {
                    "column", c.id, c.name, c.title, c.physical_name, std::string(json::name_of(c.type))};
                append_plain_line(text, cells);
                return {};
            },
            sink));
        return write_lines_to(
            rows.size(),
            [&rows](std::string& text, std::size_t i) -> Status {
                VLX_TRY_ASSIGN(QueryRow row, rows.at(i));
                // All cells go into one field as compact JSON, so a row line has three fields
                // however many columns there are.
                append_plain_line(text, {"row", row.id, row.cells.compact()});
                return {};
            },
            sink);
    }
    auto sink = [&out](std::string_view piece) { return out.write_all(piece); };
    VLX_TRY(shared::kelt::write_table_rows(
        {"COLUMN ID", "NAME", "TITLE", "PHYSICAL", "TYPE"}, columns.size(),
        [&columns](std::size_t i) -> Result<shared::kelt::Row> {
            VLX_TRY_ASSIGN(QueryColumn c, columns.at(i));
            return shared::kelt::query_column_row(c);
        },
        OutputMode::Human, sink));
    // An empty result shows the column table alone, without the blank line or a headed but empty
    // second table.
    if (rows.empty()) return {};
    // The rows table measures and writes each row as it decodes it; of the columns it keeps the
    // IDs it looks the cells up by and the titles it heads them with.
    shared::kelt::Headers headers = {"ID"};
    // Both lists are filled in one loop and must keep the same order: ids[i] belongs to headers[i
    // + 1], because the row ID takes the first heading.
    std::vector<std::string> ids;
    ids.reserve(columns.size());
    headers.reserve(columns.size() + 1);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        VLX_TRY_ASSIGN(QueryColumn c, columns.at(i));
        ids.push_back(std::move(c.id));
        headers.push_back(std::move(c.title));
    }
    VLX_TRY(sink("\n"));
    return shared::kelt::write_table_rows(
        headers, rows.size(),
        [&rows, &ids](std::size_t i) -> Result<shared::kelt::Row> {
            VLX_TRY_ASSIGN(QueryRow row, rows.at(i));
            // The ID is moved out first, and after that only the row's cells are read. Each line
            // has one more cell than there are columns, matching the headings: three columns give
            // four cells.
            shared::kelt::Row cells = {std::move(row.id)};
            cells.reserve(ids.size() + 1);
            for (const std::string& id : ids) cells.push_back(row_cell_text(row, id));
            return cells;
        },
        OutputMode::Human, sink);
}

// Each diagnostic gets an indented line. One at path filter.items[2] with code c and message m
// reads "filter.items[2]: c: m", and one without a path reads "diagnostic: c: m". The request ID,
// if there is one, comes last.
CliError query_rejected_error(const QueryRejected& rejected) {
    // The code line has the wording that add_query_invalid_hint searches for, though here the hint
    // is attached directly.
    std::string message = rejected.message + "\n  code: query_invalid";
    for (std::size_t i = 0; i < rejected.diagnostics.size(); ++i) {
        // Each diagnostic was read as one, so each decodes.
        Result<QueryDiagnostic> read = rejected.diagnostics.at(i);
        if (!read) continue;
        const QueryDiagnostic& d = *read;
        std::string path = path_text(d.path);
        message += "\n  ";
        if (!path.empty()) message += path + ": " + d.code + ": " + d.message;
        else message += "diagnostic: " + d.code + ": " + d.message;
    }
    if (rejected.request_id) message += "\n  request ID: " + *rejected.request_id;
    return CliError::api_with_hint(std::move(message), std::string(QUERY_INVALID_HINT));
}

// Recognizes a refused query by its message text, since the error kind alone covers every API
// error. Anything else passes through unchanged.
CliError add_query_invalid_hint(CliError error) {
    if (error.kind() != CliError::Kind::Api || error.message().find("code: query_invalid") == std::string::npos) {
        return error;
    }
    return std::move(error).with_hint(std::string(QUERY_INVALID_HINT));
}

Status run(const Args& command, const CommandContext& context) {
    // The group's option, given before or after the subcommand, goes to the body.
    auto with_version = [&command](auto args) {
        // The arguments were taken by value, so the version is set on a copy and the parsed
        // command stays as it was.
        args.vellix_version = command.vellix_version;
        return args;
    };
    return command.command.visit(Overloaded{
        [&](const GetArgs& args) { return run_get(with_version(args), context); },
        [&](const QueryArgs& args) { return run_query(with_version(args), context); },
        [&](const ImportArgs& args) { return run_import(with_version(args), context); },
    });
}

}  // namespace vlx::kelt::rows
