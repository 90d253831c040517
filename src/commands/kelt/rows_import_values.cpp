// One CSV record into one row operation: each cell converted to the JSON value its column's
// type takes.
#include <algorithm>
#include <set>

#include "commands/kelt/rows_import.h"
#include "json/reader.h"
#include "util/date_parse.h"

namespace vlx::rows_import {

namespace {

using kelt::ColumnType;
using Json = nlohmann::json;

constexpr std::string_view kCanonicalUuid = "expected a canonical non-nil UUID";
constexpr std::string_view kRelationUuid = "expected a lowercase hyphenated non-nil UUID";

// The cell's value, or the error text.
using Value = std::variant<Json, std::string>;

// The alternative is chosen by index, because Json can itself be made from a string and the error
// could be mistaken for a value.
Value error(std::string_view text) { return Value(std::in_place_index<1>, std::string(text)); }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A JSON number literal and nothing else, read by the program's JSON reader: a number beyond
// the binary64 range is refused, never taken as infinity.
Value parse_number_cell(std::string_view cell) {
    constexpr std::string_view message = "expected a JSON number";
    // Turns away a plus sign, a bare decimal point, leading blanks and words before the reader is
    // asked. The end check below then refuses a number with something after it, such as 12x.
    if (cell.empty() || !(cell[0] == '-' || (cell[0] >= '0' && cell[0] <= '9'))) return error(message);
    json::TextReader reader(cell);
    json::Number number;
    if (!reader.parse_number(number) || !reader.at_end()) return error(message);
    // Integers stay integers, so a large 64-bit value is not rounded on its way through a double.
    switch (number.kind) {
        case json::Number::Kind::U64: return Json(number.u);
        case json::Number::Kind::I64: return Json(number.i);
        case json::Number::Kind::F64: return Json(number.f);
    }
    return error(message);
}

// The comparison is exact, including case and blanks.
bool is_option(const kelt::SchemaColumn& column, std::string_view name) {
    return std::any_of(column.select_options.begin(), column.select_options.end(),
                       [&](const kelt::SelectOption& o) { return o.name == name; });
}

// Lifts a converter's result into a cell value: index 0 becomes a JSON string, index 1 stays an
// error text.
Value from_converted(Converted converted) {
    if (converted.index() == 0) return Json(std::get<0>(std::move(converted)));
    return error(std::get<1>(converted));
}

// Parses the cell as JSON and checks each element against the column's type. The first bad element
// refuses the whole cell, so no partial array gets through.
Value convert_array(std::string_view cell, const ImportColumn& plan_column) {
    const kelt::SchemaColumn& column = *plan_column.column;
    Result<Json> parsed = json::parse_value(cell);
    if (!parsed) return error("invalid JSON array: " + parsed.error().message());
    if (!parsed->is_array()) return error("expected a JSON array");
    Json out = Json::array();
    // Stops at the first element that is no string or does not convert. On success it returns a
    // copy of the array it filled, so the outer one still holds the elements afterwards; the
    // relation case relies on that.
    auto each_string = [&](std::string_view kind_message, auto&& convert) -> Value {
        for (const Json& element : *parsed) {
            if (!element.is_string()) return error(kind_message);
            Value converted = convert(element.get_ref<const std::string&>());
            if (converted.index() == 1) return converted;
            out.push_back(std::get<0>(std::move(converted)));
        }
        return out;
    };
    auto keep = [](const std::string& s) -> Value { return Json(s); };
    switch (column.type) {
        case ColumnType::MultiSelect:
            return each_string("expected a JSON array of strings", [&](const std::string& s) -> Value {
                // Options are checked one by one, so a single unknown name refuses the cell.
                if (!is_option(column, s)) return error("unknown select option " + s);
                return Json(s);
            });
        case ColumnType::ArrayText: return each_string("expected a JSON array of strings", keep);
        case ColumnType::ArrayNumber:
        case ColumnType::ArrayCheckbox: {
            // These elements need no conversion, so after the type check the parsed array is
            // returned as it is.
            bool numbers = column.type == ColumnType::ArrayNumber;
            for (const Json& element : *parsed) {
                if (numbers ? !element.is_number() : !element.is_boolean()) {
                    return error(numbers ? "expected a JSON array of numbers" : "expected a JSON array of booleans");
                }
            }
            return std::move(parsed).value();
        }
        case ColumnType::ArrayDate:
            return each_string("expected a JSON array of date strings", [&](const std::string& s) {
                return from_converted(parse_date(s, plan_column.format));
            });
        case ColumnType::ArrayTimestamp:
            return each_string("expected a JSON array of timestamp strings", [&](const std::string& s) {
                return from_converted(parse_timestamp(s, plan_column.format));
            });
        case ColumnType::ArrayPerson:
            return each_string("expected a JSON array of UUID strings",
                               [](const std::string& s) { return from_converted(canonical_uuid(s)); });
        case ColumnType::ArrayRelation: {
            Value converted = each_string("expected a JSON array of UUID strings", [](const std::string& s) {
                return from_converted(relation_uuid(s));
            });
            if (converted.index() == 1) return converted;
            std::set<std::string> seen;
            // Looks for repeats among the converted elements. Since relation_uuid admits only the
            // lowercase form, equal text is the same UUID and differing case cannot hide a repeat.
            for (const Json& element : out) {
                const auto& uuid = element.get_ref<const std::string&>();
                if (!seen.insert(uuid).second) return error("relation array contains duplicate UUID " + uuid);
            }
            return converted;
        }
        default: break;
    }
    // Reached when the column has none of the array types above, even if the cell did hold an
    // array.
    return error("expected a JSON array");
}

// Handles the empty cell first, then converts by column type; types not named in the second switch
// are read as arrays. The import plan supplies the date format where one is set.
Value convert_cell(std::string_view cell, const ImportColumn& plan_column) {
    const kelt::SchemaColumn& column = *plan_column.column;
    if (cell.empty()) {
        // An empty cell is an empty string for text and select, without a look at the options, and
        // null for the next six types. A checkbox or an array has no empty form and is refused.
        switch (column.type) {
            case ColumnType::Text:
            case ColumnType::Select: return Json("");
            case ColumnType::Number:
            case ColumnType::Date:
            case ColumnType::Timestamp:
            case ColumnType::Person:
            case ColumnType::Relation:
            case ColumnType::Json: return Json(nullptr);
            default: return error("empty values are not allowed for this type");
        }
    }
    switch (column.type) {
        case ColumnType::Text: return Json(std::string(cell));
        case ColumnType::Number: return parse_number_cell(cell);
        case ColumnType::Checkbox:
            // Only these two spellings count; TRUE, yes and 1 are refused.
            if (cell == "true") return Json(true);
            if (cell == "false") return Json(false);
            return error("expected true or false");
        case ColumnType::Date: return from_converted(parse_date(cell, plan_column.format));
        case ColumnType::Timestamp: return from_converted(parse_timestamp(cell, plan_column.format));
        case ColumnType::Select:
            if (!is_option(column, cell)) return error("unknown select option " + std::string(cell));
            return Json(std::string(cell));
        case ColumnType::Person: return from_converted(canonical_uuid(cell));
        case ColumnType::Relation: return from_converted(relation_uuid(cell));
        case ColumnType::Json: {
            // Any JSON value will do here, including the literal null, which row_operation then
            // refuses if the column is part of the key.
            Result<Json> parsed = json::parse_value(cell);
            if (!parsed) return error("invalid JSON: " + parsed.error().message());
            return std::move(parsed).value();
        }
        default: return convert_array(cell, plan_column);
    }
}

}  // namespace

// The format governs reading only; the result is always written by format_date. Without a format
// the text must be year, month and day joined by hyphens.
Converted parse_date(std::string_view text, const std::optional<std::string>& format) {
    auto parsed = parse_date_with(text, format ? std::string_view(*format) : std::string_view("%Y-%m-%d"));
    if (auto* e = std::get_if<DateTimeError>(&parsed)) {
        return Converted(std::in_place_index<1>, "invalid date: " + std::string(date_time_error_text(*e)));
    }
    return Converted(std::in_place_index<0>, format_date(std::get<CivilDate>(parsed)));
}

Converted parse_timestamp(std::string_view text, const std::optional<std::string>& format) {
    // The result type needs some value before the branches, and both of them replace it.
    DateTimeResult<Instant> parsed = DateTimeError::Invalid;
    std::string_view prefix;
    if (format) {
        parsed = parse_zoned_date_time_with(text, *format);
        // A text that does not parse with a zone is tried again as UTC, so formats with and
        // without an offset both work. If both attempts fail, the error reported is the second
        // one's.
        if (parsed.index() == 1) parsed = parse_utc_date_time_with(text, *format);
        prefix = "invalid timestamp: ";
    } else {
        parsed = parse_rfc3339(text);
        prefix = "invalid RFC 3339 timestamp: ";
    }
    if (auto* e = std::get_if<DateTimeError>(&parsed)) {
        return Converted(std::in_place_index<1>, std::string(prefix) + std::string(date_time_error_text(*e)));
    }
    // A time that parsed may still have no RFC 3339 form, which is reported as out of range with
    // the prefix of the branch taken.
    std::optional<std::string> text_out = format_rfc3339_utc(std::get<Instant>(parsed));
    if (!text_out) {
        return Converted(std::in_place_index<1>,
                         std::string(prefix) + std::string(date_time_error_text(DateTimeError::OutOfRange)));
    }
    return Converted(std::in_place_index<0>, std::move(*text_out));
}

// Accepts 36 characters with hyphens at positions 8, 13, 18 and 23 and hex digits elsewhere, and
// lowers the letters A to F. The version digits are not looked at. Every refusal carries the same
// text.
Converted canonical_uuid(std::string_view text) {
    auto refuse = [] { return Converted(std::in_place_index<1>, std::string(kCanonicalUuid)); };
    if (text.size() != 36) return refuse();
    bool nil = true;
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        char c = out[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return refuse();
            continue;
        }
        if (!is_hex(c)) return refuse();
        // One digit other than zero is enough; a UUID made up of zeros alone is refused after the
        // loop.
        if (c != '0') nil = false;
        if (c >= 'A' && c <= 'F') out[i] = static_cast<char>(c - 'A' + 'a');
    }
    if (nil) return refuse();
    return Converted(std::in_place_index<0>, std::move(out));
}

// Holds the text to the canonical form instead of bringing it there: any uppercase digit makes the
// two differ and is refused, where canonical_uuid would have lowered it.
Converted relation_uuid(std::string_view text) {
    Converted canonical = canonical_uuid(text);
    if (canonical.index() == 1 || std::get<0>(canonical) != text) {
        return Converted(std::in_place_index<1>, std::string(kRelationUuid));
    }
    return canonical;
}

// Walks the plan, not the record, so cells without a planned column are ignored. The first cell
// that does not convert ends the row with an error naming its row and column.
Result<RowOperation> row_operation(const CsvRecord& record, const ImportPlan& plan, std::uint64_t index) {
    RowOperation operation;
    std::string row = std::to_string(index + 2);
    for (const ImportColumn& column : plan) {
        // A record shorter than the header gives an empty cell, which then follows the rules for
        // empty cells of its column's type.
        std::string_view cell = column.header_index < record.size() ? record[column.header_index] : std::string_view();
        Value value = convert_cell(cell, column);
        if (value.index() == 1) {
            return CliError::plain_message("CSV row " + row + ", column " + column.column->name + ": " +
                                           std::get<1>(value));
        }
        Json& converted = std::get<0>(value);
        if (column.is_key) {
            // A key must identify a row, so null and the empty string are refused here even though
            // convert_cell allows them. Zero and false are valid keys.
            if (converted.is_null() || (converted.is_string() && converted.get_ref<const std::string&>().empty())) {
                return CliError::api("CSV row " + row + " has an empty unique-key value for " + column.column->name +
                                     ".");
            }
            operation.key[column.column->name] = std::move(converted);
        } else {
            // A column goes either into the key or into the values, never into both.
            operation.values[column.column->name] = std::move(converted);
        }
    }
    return operation;
}

}  // namespace vlx::rows_import
