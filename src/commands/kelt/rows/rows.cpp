#include "commands/kelt/rows/rows.h"

#include <unistd.h>

#include <set>

#include "commands/kelt/read_input.h"
#include "commands/kelt/rows/import.h"
#include "commands/shared/kelt/table_rows.h"
#include "records/kelt/views.h"
#include "util/overloaded.h"
#include "util/text_table.h"
#include "util/whitespace.h"

namespace vlx::kelt::rows {

namespace {

std::string clean(std::string_view text) { return plain_field(text); }

bool same_columns(const std::vector<QueryColumn>& a, const std::vector<QueryColumn>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].name != b[i].name || a[i].title != b[i].title ||
            a[i].physical_name != b[i].physical_name || a[i].type != b[i].type) {
            return false;
        }
    }
    return true;
}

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

std::string cells_json(const kelt::QueryRow& row) {
    nlohmann::json cells = nlohmann::json::object();
    for (const auto& [key, value] : row.cells) cells[key] = value;
    return json::write_value(cells, json::Layout::Compact);
}

}  // namespace

std::uint64_t requested_row_count(const QueryArgs& args) {
    if (args.all) return ALL_LIMIT;
    return args.limit.value_or(DEFAULT_LIMIT);
}

Result<nlohmann::json> read_json_file(const std::filesystem::path& path, std::string_view label, bool require_object) {
    Result<std::string> text = kelt::read_text_file(path);
    if (!text) {
        return CliError::io("Failed to read " + std::string(label) + " " + path.string(),
                            make_cause(text.error().message()));
    }
    Result<nlohmann::json> value = json::parse_value(*text);
    if (!value) {
        return CliError::json("Failed to parse " + std::string(label) + " JSON", make_cause(value.error().message()));
    }
    if (require_object && !value->is_object()) {
        return CliError::api(std::string(label) + " must contain a JSON object.");
    }
    return value;
}

Result<BuiltQuery> build_query_input(const QueryArgs& args, std::uint64_t requested) {
    BuiltQuery built;
    std::optional<nlohmann::json> query;
    if (args.query) {
        Result<nlohmann::json> value = json::parse_value(*args.query);
        if (!value) return CliError::json("Failed to parse --query JSON", make_cause(value.error().message()));
        if (!value->is_object()) return CliError::api("--query must be a JSON object.");
        query = std::move(value).value();
    } else if (args.query_file) {
        VLX_TRY_ASSIGN(nlohmann::json value, read_json_file(*args.query_file, "--query-file", true));
        query = std::move(value);
    } else if (args.filter_file || args.sort_file) {
        nlohmann::json object = nlohmann::json::object();
        if (args.filter_file) {
            VLX_TRY_ASSIGN(nlohmann::json filter, read_json_file(*args.filter_file, "--filter-file", false));
            object["filter"] = std::move(filter);
        }
        if (args.sort_file) {
            VLX_TRY_ASSIGN(nlohmann::json sorts, read_json_file(*args.sort_file, "--sort-file", false));
            if (!sorts.is_array()) return CliError::api("--sort-file must contain a JSON array.");
            object["sorts"] = std::move(sorts);
        }
        query = std::move(object);
    }
    if (query) {
        auto sorts = query->find("sorts");
        if (sorts != query->end()) {
            if (!sorts->is_array()) return CliError::api("--query sorts must be a JSON array.");
            built.sorted = !sorts->empty();
        }
    }
    if (args.cursor) {
        if (trim_unicode_whitespace(*args.cursor).empty()) return CliError::api("Query cursor cannot be empty.");
        if (built.sorted) return CliError::api("Cursor pagination cannot be used with explicit sorts.");
    }
    if (args.offset && !built.sorted && !args.view_id) return CliError::api("Offset pagination requires a sort.");

    built.input.query = std::move(query);
    built.input.columns = args.columns;
    built.input.limit = std::min(requested, PAGE_SIZE);
    built.input.cursor = args.cursor;
    built.input.offset = args.offset;
    return built;
}

Result<QueryResponse> collect_pages(const PageSource& source, BuiltQuery query, std::uint64_t requested, bool all) {
    std::set<std::string> used_cursors;
    std::set<std::uint64_t> used_offsets;
    if (query.input.cursor) used_cursors.insert(*query.input.cursor);
    if (query.input.offset) used_offsets.insert(*query.input.offset);
    std::optional<QueryResponse> merged;
    std::uint64_t requests = 0;
    while (true) {
        if (requests >= PAGE_BOUND) {
            return CliError::api("Kelt row query exceeded the " + std::to_string(PAGE_BOUND) + "-page safety bound.");
        }
        ++requests;
        Result<QueryResult> answer = source(query.input);
        if (!answer) return add_query_invalid_hint(std::move(answer).error());
        if (const auto* rejected = std::get_if<QueryRejected>(&answer->value)) return query_rejected_error(*rejected);
        QueryResponse& page = std::get<QueryResponse>(answer->value);
        if (!merged) {
            if (page.rows.size() > requested) return CliError::api("Kelt returned more rows than requested.");
            page.limit = requested;
            merged = std::move(page);
        } else {
            if (page.rows.size() > requested - merged->rows.size()) {
                return CliError::api("Kelt returned more rows than requested.");
            }
            if (!same_columns(page.columns, merged->columns)) {
                return CliError::api("Kelt changed column metadata while paginating the query.");
            }
            for (auto& row : page.rows) merged->rows.push_back(std::move(row));
            merged->next_cursor = std::move(page.next_cursor);
            merged->next_offset = page.next_offset;
            merged->has_more = page.has_more;
        }
        if (!merged->has_more || merged->rows.size() == requested) break;

        bool by_offset = merged->next_offset.has_value();
        if (query.sorted && !by_offset) return CliError::api("Kelt returned hasMore without a continuation offset.");
        if (!by_offset && (!merged->next_cursor || merged->next_cursor->empty())) {
            return CliError::api("Kelt returned hasMore without a continuation cursor.");
        }
        if (by_offset) {
            if (!used_offsets.insert(*merged->next_offset).second) {
                return CliError::api("Kelt returned a repeated query offset.");
            }
            query.input.offset = merged->next_offset;
        } else {
            if (!used_cursors.insert(*merged->next_cursor).second) {
                return CliError::api("Kelt returned a repeated query cursor.");
            }
            query.input.cursor = merged->next_cursor;
        }
        query.input.limit = std::min(PAGE_SIZE, requested - merged->rows.size());
    }
    if (all && merged->has_more) {
        return CliError::api("Kelt row query exceeded the " + std::to_string(ALL_LIMIT) + "-row --all safety bound.");
    }
    return std::move(*merged);
}

std::string cell_text(const nlohmann::json* cell) {
    if (cell == nullptr || cell->is_null()) return "";
    if (cell->is_string()) return clean(cell->get_ref<const std::string&>());
    return clean(json::write_value(*cell, json::Layout::Compact));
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
            std::string cells[] = {"row", row.id, cells_json(row)};
            append_plain_line(text, cells);
        }
        return out.write_exact(text);  // exact: --plain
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

Status print_row(StdoutLock& out, const kelt::GetRowOutput& row, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, row, "Failed to serialize Kelt row");
    QueryResponse response;
    response.columns = row.columns;
    response.rows.push_back(row.row);
    response.limit = 1;
    return print_query_response(out, response, mode);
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

Status run_query(const QueryArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api(args.vellix_version));
    const PublicApiClient& client = api.client;
    std::uint64_t requested = requested_row_count(args);
    VLX_TRY_ASSIGN(BuiltQuery built, build_query_input(args, requested));
    PageSource source;
    if (args.view_id) {
        source = [&](const QueryRowsInput& request) {
            return shared::kelt::query_view_rows(client, {request, *args.view_id});
        };
    } else {
        source = [&](const QueryRowsInput& request) {
            return shared::kelt::query_rows(client, {request, args.table_id.value_or("")});
        };
    }
    VLX_TRY_ASSIGN(QueryResponse merged, collect_pages(source, std::move(built), requested, args.all));
    OutputMode mode = args.output.mode();
    if (!args.output.json && !args.output.plain && mode == OutputMode::Human && merged.rows.empty()) {
        write_stderr("No rows found in this Kelt table.\n");
    }
    {
        StdoutLock out;
        VLX_TRY(print_query_response(out, merged, mode));
    }
    if (mode != OutputMode::Json && merged.has_more) {
        if (merged.next_offset) {
            write_stderr("More rows available. Use --offset " + std::to_string(*merged.next_offset) +
                         " to continue.\n");
        } else if (merged.next_cursor) {
            write_stderr("More rows available. Use --cursor " + HumanText::one_line(*merged.next_cursor) +
                         " to continue.\n");
        }
    }
    return {};
}

Status run_get(const GetArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api(args.vellix_version));
    const PublicApiClient& client = api.client;
    QueryRowsInput request;
    request.query = nlohmann::json{{"rowIds", nlohmann::json::array({args.row_id})}};
    request.limit = 2;
    Result<QueryResult> answer = [&]() -> Result<QueryResult> {
        if (!args.view_id) return shared::kelt::query_rows(client, {request, args.table_id});
        VLX_TRY_ASSIGN(kelt::ViewGetResponse view, shared::kelt::get_view(client, {*args.view_id}));
        if (view.view.table_id != args.table_id) {
            return CliError::api("Kelt view " + *args.view_id + " does not belong to table " + args.table_id + ".");
        }
        return shared::kelt::query_view_rows(client, {request, *args.view_id});
    }();
    if (!answer) return add_query_invalid_hint(std::move(answer).error());
    if (const auto* rejected = std::get_if<QueryRejected>(&answer->value)) return query_rejected_error(*rejected);
    QueryResponse& page = std::get<QueryResponse>(answer->value);
    if (page.has_more || page.rows.size() > 1) return CliError::api("Kelt row lookup returned more than one row.");
    if (page.rows.empty()) return CliError::api("Kelt row was not found.");
    kelt::GetRowOutput output{std::move(page.columns), std::move(page.rows.front())};
    StdoutLock out;
    return print_row(out, output, args.output.mode());
}

Status run(const Args& command, const CommandContext& context) {
    // The group's option, given before or after the subcommand, goes to the body.
    auto with_version = [&command](auto args) {
        args.vellix_version = command.vellix_version;
        return args;
    };
    return std::visit(Overloaded{
                          [&](const GetArgs& args) { return run_get(with_version(args), context); },
                          [&](const QueryArgs& args) { return run_query(with_version(args), context); },
                          [&](const ImportArgs& args) { return run_import(with_version(args), context); },
                      },
                      command.command);
}

}  // namespace vlx::kelt::rows
