/*
 * Turns Kelt records into rows of text cells and writes the rows either as plain lines or as an
 * aligned table with a header. The row functions fix the order and number of cells, so the headers
 * a caller passes must match them position by position. Rows can be rendered to one string, or
 * made one at a time by index and sent piece by piece to a sink, which avoids holding them all.
 * Functions that decode raw lists on the way return a Result, so an element that can't be decoded
 * becomes an error instead of a cell missing unnoticed.
 */
#include "commands/shared/kelt/table_rows.h"

#include "json/json.h"
#include "json/kept_strings.h"
#include "util/display_text.h"
#include "util/text_table.h"

namespace vlx::shared::kelt {

namespace {

// The table for people, its header set.
TextTable human_table(const Headers& headers) {
    // Column names come from the service too: one line each.
    Headers shown;
    shown.reserve(headers.size());
    for (const std::string& header : headers) shown.push_back(safe_display_text(header));
    return TextTable(std::move(shown), {.separator = std::string(TABLE_SEPARATOR),
                                        .keep_controls = KeptControls::LineFeedAndTab,
                                        .fill_last = true,
                                        .measure_lines = false,
                                        .header_sets_columns = true});
}

}  // namespace

// Plain output never shows the headers; they matter only to the table for people.
std::string render_table(const Headers& headers, const Rows& rows, OutputMode mode) {
    std::string out;
    if (mode == OutputMode::Plain) {
        for (const Row& row : rows) append_plain_line(out, row);
        return out;
    }
    TextTable table = human_table(headers);
    for (const Row& row : rows) table.add_row(row);
    return table.render();
}

// Asks for the rows by index while writing, so the caller need not build them all first. The sink
// picks the same output call for a mode as write_rendered does, which keeps both ways of printing
// alike.
Status print_table_rows(StdoutLock& out, const Headers& headers, std::size_t count, const RowAt& row, OutputMode mode,
                        const RowAt* measured) {
    return write_table_rows(
        headers, count, row, mode,
        [&out, mode](std::string_view piece) {
            if (mode == OutputMode::Plain) return out.write_exact(Exact::PlainLines, piece);
            return out.write_all(piece);
        },
        measured);
}

// Runs a streaming writer into a string. Appending reports success each time, and the writer's own
// status is dropped, so a writer that stops early yields the text gathered until then.
std::string collected(const std::function<Status(const TextSink&)>& write) {
    std::string out;
    (void)write([&out](std::string_view piece) -> Status {
        out += piece;
        return {};
    });
    return out;
}

Status write_table_rows(const Headers& headers, std::size_t count, const RowAt& row, OutputMode mode,
                        const std::function<Status(std::string_view)>& sink, const RowAt* measured) {
    // Only the aligned table takes `measured`; plain lines have no column widths to work out, so
    // there it is ignored.
    if (mode != OutputMode::Plain) return human_table(headers).write_rows_to(count, row, sink, measured);
    return write_lines_to(
        count,
        [&row](std::string& out, std::size_t i) -> Status {
            // A row that can't be made returns its error before anything is appended, so no half
            // line is left in the buffer.
            VLX_TRY_ASSIGN(Row cells, row(i));
            append_plain_line(out, cells);
            return {};
        },
        sink);
}

Status print_table(StdoutLock& out, const Headers& headers, const Rows& rows, OutputMode mode) {
    return write_rendered(out, render_table(headers, rows, mode), mode);
}

// The mode must be the one the text was rendered with, as it alone decides how the bytes are
// written.
Status write_rendered(StdoutLock& out, const std::string& text, OutputMode mode) {
    if (mode == OutputMode::Plain) return out.write_exact(Exact::PlainLines, text);
    return out.write_all(text);
}

namespace {

// Changes ASCII letters only, whatever the locale; the bytes of other UTF-8 characters pass
// through untouched.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

template <class E>
std::string name(E value) {
    return std::string(json::name_of(value));
}

// A missing option gives an empty cell, so a change with only a current or only a desired side
// still fills its row.
std::string option_text(const std::optional<CreateSelectOption>& option) {
    if (!option) return {};
    return option->name + " \u2014 " + option->title;
}

}  // namespace

std::string_view mutability_text(ColumnMutability mutability) {
    return mutability == ColumnMutability::ReadOnly ? "read-only" : "read-write";
}

Result<std::string> join_index_types(const json::RawList<IndexType>& types, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < types.size(); ++i) {
        // Elements are decoded one at a time, and the first that fails ends the join with its
        // error instead of a shortened list.
        VLX_TRY_ASSIGN(IndexType type, types.at(i));
        if (i > 0) out += separator;
        out += json::name_of(type);
    }
    return out;
}

std::string join(std::span<const std::string> texts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += separator;
        out += texts[i];
    }
    return out;
}

std::string join(const json::RawList<std::string>& texts, std::string_view separator) {
    std::string out;
    json::KeptStrings each(texts);
    std::string_view text;
    // The reader gives no index, so a flag marks the first text. Testing whether the output is
    // empty would not do: the texts "" and "a" must give ",a", and the output is still empty after
    // the first.
    for (bool first = true; each.next(text); first = false) {
        if (!first) out += separator;
        out += text;
    }
    return out;
}

// Direction and null placement are added only when present: title "Due" with the names "desc" and
// "last" gives "Due DESC NULLS LAST", and without them just "Due".
std::string format_index_column(const TableIndexColumn& column) {
    std::string out = column.title;
    if (column.sort_direction) out += " " + upper(json::name_of(*column.sort_direction));
    if (column.nulls_position) out += " NULLS " + upper(json::name_of(*column.nulls_position));
    return out;
}

Result<std::string> format_usage_counts(const CountMap& counts) {
    std::string out;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        VLX_TRY_ASSIGN(std::uint64_t count, counts.at(i));
        // Testing the output is enough here, as each entry adds at least "=" and a number. Keys
        // "a" with 3 and "b" with 1 give "a=3,b=1".
        if (!out.empty()) out += ',';
        out += counts.key(i) + "=" + std::to_string(count);
    }
    return out;
}

// The bracket stays open until the return so that the related collection can go inside it: "owner
// — Owner (relation, read-write, related collection: c1)", or without an ID "owner — Owner
// (relation, read-write)". No column gives an empty cell.
std::string describe_column(const std::optional<DesiredColumn>& column) {
    if (!column) return {};
    std::string out = column->name + " \u2014 " + column->title + " (" + name(column->type) + ", " +
                      std::string(mutability_text(column->mutability));
    if (column->config.id) out += ", related collection: " + *column->config.id;
    return out + ")";
}

// Appends to the rows already there and does not clear them, so several lists can be gathered in
// one table.
void table_summary_rows(std::span<const TableSummary> tables, Rows& rows) {
    for (const TableSummary& t : tables) rows.push_back(table_summary_row(t));
}

// An unknown row estimate is an empty cell here, while catalog_item_row shows "-" for it; either
// way it stays distinct from a known count of "0".
Row table_summary_row(const TableSummary& t) {
    return {t.id,           t.name,
            t.title,        t.physical_name,
            name(t.status), t.row_count_estimate ? std::to_string(*t.row_count_estimate) : std::string(),
            t.updated_at};
}

Row unique_constraint_row(const UniqueConstraint& c) { return {c.id, name(c.status), join(c.column_ids, ",")}; }

Row unique_constraint_change_row(const TableUniqueConstraintPlanChange& c) { return {c.action, join(c.columns, ",")}; }

Row plan_column_change_row(const TableSchemaPlanChange& c) {
    return {c.action, describe_column(c.current), describe_column(c.desired)};
}

Row plan_select_option_change_row(const TableSelectOptionPlanChange& c) {
    return {c.action, c.column_name, option_text(c.current), option_text(c.desired)};
}

Row schema_column_row(const SchemaColumn& c) {
    return {c.id,           c.name,
            c.title,        c.physical_name,
            name(c.type),   std::string(mutability_text(c.mutability)),
            name(c.status), c.config.id.value_or("")};
}

Result<Row> optimization_column_row(const OptimizationColumn& c) {
    VLX_TRY_ASSIGN(std::string types, join_index_types(c.compatible_index_types, ","));
    return Row{c.id, c.title, name(c.type), std::move(types)};
}

// One index column that fails to decode fails the whole row, so an index is never shown with part
// of its columns. They are joined with a comma and a space, in the order of the index.
Result<Row> table_index_row(const TableIndex& index) {
    std::string columns;
    for (std::size_t i = 0; i < index.columns.size(); ++i) {
        VLX_TRY_ASSIGN(TableIndexColumn column, index.columns.at(i));
        if (i > 0) columns += ", ";
        columns += format_index_column(column);
    }
    return Row{index.id,
               std::move(columns),
               name(index.index_type),
               index.summary_status,
               name(index.physical_state),
               index.error_code.value_or(""),
               index.updated_at};
}

Result<Row> optimization_usage_row(const OptimizationColumnUsage& u) {
    VLX_TRY_ASSIGN(std::string filters, format_usage_counts(u.filters));
    VLX_TRY_ASSIGN(std::string sorts, format_usage_counts(u.sorts));
    // The views are shown only as a number; their IDs don't appear in the row.
    return Row{u.column_id, std::move(filters), std::move(sorts), std::to_string(u.view_ids.size())};
}

// Stops at the first match, so entries after it are not decoded and can't cause an error. The
// answer covers the whole list and is what column_optimization_index_row takes as has_sort_key.
Result<bool> has_sort_key_index(const json::RawList<ColumnOptimizationIndex>& indexes) {
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        VLX_TRY_ASSIGN(ColumnOptimizationIndex index, indexes.at(i));
        if (index.target == "option_sort_key") return true;
    }
    return false;
}

// The order of the tests matters. The target comes first, so a sort key index reads "Sorting"
// whatever its access method, and "gin" comes before the flag. What remains depends on its
// neighbours: beside a sort key index it is described as serving equality only, and alone as
// serving filters and sorting both.
Row column_optimization_index_row(const ColumnOptimizationIndex& index, bool has_sort_key) {
    std::string coverage;
    if (index.target == "option_sort_key") {
        coverage = "Sorting";
    } else if (index.access_method == "gin") {
        coverage = "Membership filters";
    } else if (has_sort_key) {
        coverage = "Equality filters";
    } else {
        coverage = "Scalar filters and sorting";
    }
    return {index.id.value_or(""), std::move(coverage), index.status};
}

void job_rows(std::span<const JobRecord> jobs, Rows& rows) {
    for (const JobRecord& job : jobs) rows.push_back(job_row(job));
}

Row job_row(const JobRecord& job) {
    std::string attempts = "-";
    // Two attempts of at most five read "2/5", and "2" when no maximum is known. Without an
    // attempt count the cell is "-", even if a maximum is set.
    if (job.attempts) {
        attempts = std::to_string(*job.attempts);
        if (job.max_attempts) attempts += "/" + std::to_string(*job.max_attempts);
    }
    // An error takes the place of the label whenever it is present, even if its text is empty;
    // with neither, the cell is empty.
    std::string detail = job.error ? *job.error : job.label.value_or("");
    return {job.id,
            job.kind,
            job.status,
            std::move(attempts),
            job.target_id.value_or("-"),
            job.pg_sqlstate.value_or("-"),
            std::move(detail)};
}

Row query_column_row(const QueryColumn& c) { return {c.id, c.name, c.title, c.physical_name, name(c.type)}; }

Row sql_view_column_row(const SqlViewColumn& c) { return {c.name, c.pg_type, c.kelt_type}; }

void sql_view_list_rows(std::span<const CatalogItemSummary> items, Rows& rows) {
    for (const auto& item : items) rows.push_back(sql_view_list_row(item));
}

Row sql_view_list_row(const CatalogItemSummary& item) {
    return {item.name, item.physical_name, item.status, std::to_string(item.generation), item.id};
}

void catalog_item_rows(std::span<const CatalogItemSummary> items, Rows& rows) {
    for (const auto& item : items) rows.push_back(catalog_item_row(item));
}

Row catalog_item_row(const CatalogItemSummary& item) {
    return {item.kind,          item.name,
            item.physical_name, item.row_count_estimate ? std::to_string(*item.row_count_estimate) : std::string("-"),
            item.status,        item.id};
}

// Keys keep the order of the capabilities, and repeats are not removed.
std::vector<std::string> collect_webhook_keys(std::span<const Capability> capabilities) {
    std::vector<std::string> keys;
    for (const Capability& capability : capabilities) {
        if (capability.tag == "webhook") keys.push_back(capability.key);
    }
    return keys;
}

// All or nothing: the first element that is no boolean sets `error` and discards what was
// collected. On success `error` is left as it was, so callers must go by the returned value. An
// empty input gives an empty list, not none.
std::optional<std::vector<nlohmann::json>> collect_json_booleans(std::span<const nlohmann::json> elements,
                                                                 std::string& error) {
    std::vector<nlohmann::json> out;
    out.reserve(elements.size());
    for (const nlohmann::json& element : elements) {
        if (!element.is_boolean()) {
            error = "expected a JSON array of booleans";
            return std::nullopt;
        }
        out.push_back(element);
    }
    return out;
}

std::vector<std::string> json_values_as_text(std::span<const nlohmann::json> values) {
    std::vector<std::string> out;
    out.reserve(values.size());
    for (const nlohmann::json& value : values) {
        // Strings lose their JSON quotes and other values stay compact JSON, so the string "5" and
        // the number 5 both come out as 5, and null comes out as the word null.
        out.push_back(value.is_string() ? value.get<std::string>() : json::write_value(value, json::Layout::Compact));
    }
    return out;
}

}  // namespace vlx::shared::kelt
