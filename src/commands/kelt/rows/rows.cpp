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

std::string path_text(const std::vector<kelt::QueryDiagnosticPathPart>& path) {
    std::string out;
    for (const auto& part : path) {
        if (part.key) {
            if (!out.empty()) out += '.';
            out += *part.key;
        }
        if (part.index) out += "[" + std::to_string(*part.index) + "]";
    }
    return out;
}

// The cells as one compact JSON object, keys in byte order.
Result<std::string> cells_json(const kelt::QueryRow& row) { return json::serialize(row.cells); }

}  // namespace

std::string cell_text(const json::RawValue* cell) {
    if (cell == nullptr || cell->is_null()) return "";
    if (std::optional<std::string> text = cell->string()) return clean(*text);
    return clean(cell->compact());
}

Status print_query_response(StdoutLock& out, const QueryResponse& response, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, response, "Failed to serialize Kelt rows");
    std::string text;
    if (mode == OutputMode::Plain) {
        for (const QueryColumn& c : response.columns) {
            std::string cells[] = {
                "column", c.id, c.name, c.title, c.physical_name, std::string(json::name_of(c.type))};
            append_plain_line(text, cells);
        }
        for (const auto& row : response.rows) {
            VLX_TRY_ASSIGN(std::string row_cells, cells_json(row));
            std::string cells[] = {"row", row.id, std::move(row_cells)};
            append_plain_line(text, cells);
        }
        return out.write_exact(ExactBytes::plain_lines(text));
    }
    shared::kelt::Rows column_rows;
    for (const QueryColumn& c : response.columns) {
        column_rows.push_back({c.id, c.name, c.title, c.physical_name, std::string(json::name_of(c.type))});
    }
    text =
        shared::kelt::render_table({"COLUMN ID", "NAME", "TITLE", "PHYSICAL", "TYPE"}, column_rows, OutputMode::Human);
    if (!response.rows.empty()) {
        shared::kelt::Headers headers = {"ID"};
        for (const QueryColumn& c : response.columns) headers.push_back(c.title);
        shared::kelt::Rows rows;
        rows.reserve(response.rows.size());
        for (const auto& row : response.rows) {
            shared::kelt::Row cells = {row.id};
            for (const QueryColumn& c : response.columns) {
                auto found = row.cells.find(c.id);
                cells.push_back(cell_text(found == row.cells.end() ? nullptr : &found->second));
            }
            rows.push_back(std::move(cells));
        }
        text += '\n';
        text += shared::kelt::render_table(headers, rows, OutputMode::Human);
    }
    return out.write_all(text);
}

CliError query_rejected_error(const QueryRejected& rejected) {
    std::string message = rejected.message + "\n  code: query_invalid";
    for (const auto& d : rejected.diagnostics) {
        std::string path = path_text(d.path);
        message += "\n  ";
        if (!path.empty()) message += path + ": " + d.code + ": " + d.message;
        else message += "diagnostic: " + d.code + ": " + d.message;
    }
    if (rejected.request_id) message += "\n  request ID: " + *rejected.request_id;
    return CliError::api_with_hint(std::move(message), std::string(QUERY_INVALID_HINT));
}

CliError add_query_invalid_hint(CliError error) {
    if (error.kind() != CliError::Kind::Api || error.message().find("code: query_invalid") == std::string::npos) {
        return error;
    }
    return std::move(error).with_hint(std::string(QUERY_INVALID_HINT));
}

Status run(const Args& command, const CommandContext& context) {
    // The group's option, given before or after the subcommand, goes to the body.
    auto with_version = [&command](auto args) {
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
