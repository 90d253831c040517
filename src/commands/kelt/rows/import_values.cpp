// One CSV record into one row operation: each cell converted to the JSON value its column's
// type takes; as a RowOperation, or as the operation's JSON text and its canonical key.
#include <algorithm>
#include <numeric>
#include <set>

#include "commands/kelt/rows/import.h"
#include "json/reader.h"
#include "json/writer.h"
#include "util/date_parse.h"

namespace vlx::kelt::rows {

namespace {

using Json = nlohmann::json;

// Also the answer for the nil UUID, whose digits are all zero.
constexpr std::string_view kCanonicalUuid = "expected a canonical non-nil UUID";
// Worded differently from the text above because relation_uuid refuses capital digits, where
// canonical_uuid lowers them.
constexpr std::string_view kRelationUuid = "expected a lowercase hyphenated non-nil UUID";

// The cell's value, or the error text.
using Value = ValueOrMessage<Json>;

Value error(std::string_view text) { return Value::failure(std::string(text)); }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A JSON number literal and nothing else, read by the program's JSON reader: a number beyond
// the binary64 range is refused, never taken as infinity.
bool parse_number_cell(std::string_view cell, json::Number& number) {
    // Only a minus sign or a digit may start the number, so " 5" and "+5" are refused before the
    // reader sees them. at_end then refuses text left over after the number, as in "12abc".
    if (cell.empty() || !(cell[0] == '-' || (cell[0] >= '0' && cell[0] <= '9'))) return false;
    json::TextReader reader(cell);
    return reader.parse_number(number) && reader.at_end();
}

// Compares whole names exactly, so an option that differs only in case is unknown.
bool is_option(const ImportColumn& plan_column, std::string_view name) {
    return std::any_of(plan_column.options.begin(), plan_column.options.end(),
                       [&](const std::string& option) { return option == name; });
}

// Lets the converters that yield strings feed the places that need a JSON value, passing a
// failure's message on unchanged.
Value from_converted(ValueOrMessage<std::string> converted) {
    if (converted) return Json(std::move(converted).value());
    return error(converted.message());
}

// Parses the cell as JSON text, such as ["a","b"], and checks each element against the column's
// type. One bad element refuses the whole cell. An empty array passes for every array type handled
// below.
Value convert_array(std::string_view cell, const ImportColumn& plan_column) {
    const kelt::SchemaColumn& column = *plan_column.column;
    Result<Json> parsed = json::parse_value(cell);
    if (!parsed) return error("invalid JSON array: " + parsed.error().message());
    if (!parsed->is_array()) return error("expected a JSON array");
    Json out = Json::array();
    // Appends each converted element to the shared `out` and stops at the first failure. A
    // non-string element gives `kind_message`; a string the converter refuses gives the
    // converter's own message.
    auto each_string = [&](std::string_view kind_message, auto&& convert) -> Value {
        for (const Json& element : *parsed) {
            if (!element.is_string()) return error(kind_message);
            Value converted = convert(element.get_ref<const std::string&>());
            if (!converted) return converted;
            out.push_back(std::move(converted).value());
        }
        // `out` is captured by reference, so this returns a copy and leaves the original filled
        // for the duplicate check of the relation case.
        return out;
    };
    auto keep = [](const std::string& s) -> Value { return Json(s); };
    switch (column.type) {
        case ColumnType::MultiSelect:
            return each_string("expected a JSON array of strings", [&](const std::string& s) -> Value {
                if (!is_option(plan_column, s)) return error("unknown select option " + s);
                return Json(s);
            });
        case ColumnType::ArrayText: return each_string("expected a JSON array of strings", keep);
        case ColumnType::ArrayNumber:
        case ColumnType::ArrayCheckbox: {
            // Numbers and booleans need a type check but no conversion, so the parsed array itself
            // is returned and `out` stays unused.
            bool numbers = column.type == ColumnType::ArrayNumber;
            for (const Json& element : *parsed) {
                if (numbers ? !element.is_number() : !element.is_boolean()) {
                    return error(numbers ? "expected a JSON array of numbers" : "expected a JSON array of booleans");
                }
            }
            return std::move(parsed).value();
        }
        case ColumnType::ArrayDate:
            return each_string("expected a JSON array of date strings",
                               [&](const std::string& s) { return from_converted(parse_date(s, plan_column.format)); });
        case ColumnType::ArrayTimestamp:
            return each_string("expected a JSON array of timestamp strings", [&](const std::string& s) {
                return from_converted(parse_timestamp(s, plan_column.format));
            });
        case ColumnType::ArrayPerson:
            // Capital digits are lowered here, not refused, and repeated ids are allowed, unlike
            // in the relation case.
            return each_string("expected a JSON array of UUID strings",
                               [](const std::string& s) { return from_converted(canonical_uuid(s)); });
        case ColumnType::ArrayRelation: {
            Value converted = each_string("expected a JSON array of UUID strings",
                                          [](const std::string& s) { return from_converted(relation_uuid(s)); });
            if (!converted) return converted;
            // Plain string comparison is enough to find duplicates, because relation_uuid lets
            // through only one spelling of each UUID.
            std::set<std::string> seen;
            for (const Json& element : out) {
                const auto& uuid = element.get_ref<const std::string&>();
                if (!seen.insert(uuid).second) return error("relation array contains duplicate UUID " + uuid);
            }
            return converted;
        }
        default: break;
    }
    // convert_cell sends every type it does not name to this function, so a type unknown here as
    // well ends in a refusal.
    return error("expected a JSON array");
}

// Converts one cell into `out`; false with `error` set when the column's type refuses it.
bool convert_cell(std::string_view cell, const ImportColumn& plan_column, CellValue& out, std::string& error) {
    using Kind = CellValue::Kind;
    const kelt::SchemaColumn& column = *plan_column.column;
    // Inside this function `error` is the caller's string, which hides the error() helper above.
    // Returning false lets a case set the message and leave in one statement.
    auto refuse = [&](std::string_view text) {
        error = text;
        return false;
    };
    auto text = [&](std::string_view value) {
        out.kind = Kind::String;
        out.string = value;
        return true;
    };
    auto converted = [&](ValueOrMessage<std::string> value) {
        if (!value) return refuse(value.message());
        // The string is moved into the cell before text() takes it, because `value` is gone once
        // this lambda returns.
        out.owned = std::move(value).value();
        return text(out.owned);
    };
    auto parsed = [&](Value value) {
        if (!value) return refuse(value.message());
        out.kind = Kind::Value;
        out.value = std::move(value).value();
        return true;
    };
    // The cell is reused from one column to the next, so the previous kind has to be cleared. The
    // empty-cell cases that return true without setting a kind rely on this to mean null.
    out.kind = Kind::Null;
    // An empty cell becomes "" for text and select columns, without a look at the options, and
    // null for the types listed next. Checkbox and array columns refuse it. A field missing from a
    // short record arrives here as empty too.
    if (cell.empty()) {
        switch (column.type) {
            case ColumnType::Text:
            case ColumnType::Select: return text("");
            case ColumnType::Number:
            case ColumnType::Date:
            case ColumnType::Timestamp:
            case ColumnType::Person:
            case ColumnType::Relation:
            case ColumnType::Json: return true;
            default: return refuse("empty values are not allowed for this type");
        }
    }
    switch (column.type) {
        case ColumnType::Text: return text(cell);
        case ColumnType::Number:
            // The reader may have written to out.number even when the cell is refused, so the kind
            // is set only after success.
            if (!parse_number_cell(cell, out.number)) return refuse("expected a JSON number");
            out.kind = Kind::Number;
            return true;
        case ColumnType::Checkbox:
            // Only these two lower-case words are taken; "TRUE", "1" and "yes" are refused.
            if (cell != "true" && cell != "false") return refuse("expected true or false");
            out.kind = Kind::Boolean;
            out.boolean = cell == "true";
            return true;
        case ColumnType::Date: return converted(parse_date(cell, plan_column.format));
        case ColumnType::Timestamp: return converted(parse_timestamp(cell, plan_column.format));
        case ColumnType::Select:
            if (!is_option(plan_column, cell)) return refuse("unknown select option " + std::string(cell));
            return text(cell);
        case ColumnType::Person: return converted(canonical_uuid(cell));
        case ColumnType::Relation: return converted(relation_uuid(cell));
        case ColumnType::Json: {
            Result<Json> value = json::parse_value(cell);
            if (!value) return refuse("invalid JSON: " + value.error().message());
            return parsed(std::move(value).value());
        }
        default: return parsed(convert_array(cell, plan_column));
    }
}

// Works on the converted value, not the cell's text, because a JSON column can turn the non-empty
// cells null and "" into empty values. Zero, false and an empty array count as values.
bool is_empty_key(const CellValue& cell) {
    using Kind = CellValue::Kind;
    switch (cell.kind) {
        case Kind::Null: return true;
        case Kind::String: return cell.string.empty();
        case Kind::Value:
            return cell.value.is_null() || (cell.value.is_string() && cell.value.get_ref<const std::string&>().empty());
        default: return false;
    }
}

// Brings the three number kinds to one type for the canonical key, so that 1 and 1.0 lead to the
// same key text although they are parsed as different kinds.
double as_double(const json::Number& number) {
    switch (number.kind) {
        case json::Number::Kind::U64: return static_cast<double>(number.u);
        case json::Number::Kind::I64: return static_cast<double>(number.i);
        case json::Number::Kind::F64: break;
    }
    return number.f;
}

// Moves a parsed value out of the cell, so cell.value must not be read afterwards. This is why the
// cell is taken by non-const reference.
Json to_json(CellValue& cell) {
    using Kind = CellValue::Kind;
    switch (cell.kind) {
        case Kind::Null: break;
        case Kind::Boolean: return Json(cell.boolean);
        case Kind::Number:
            switch (cell.number.kind) {
                case json::Number::Kind::U64: return Json(cell.number.u);
                case json::Number::Kind::I64: return Json(cell.number.i);
                case json::Number::Kind::F64: return Json(cell.number.f);
            }
            break;
        case Kind::String: return Json(std::string(cell.string));
        case Kind::Value: return std::move(cell.value);
    }
    return Json(nullptr);
}

// The compact JSON text of the cell's value, as the JSON writer writes it.
void append_value(std::string& out, const CellValue& cell) {
    using Kind = CellValue::Kind;
    // The writer adds to the end of `out` and keeps what is there. OperationWriter::write relies
    // on this when it takes the length before and after as the value's bounds.
    json::Writer writer(json::Layout::Compact, out);
    switch (cell.kind) {
        case Kind::Null: writer.null(); return;
        case Kind::Boolean: writer.boolean(cell.boolean); return;
        case Kind::Number:
            switch (cell.number.kind) {
                case json::Number::Kind::U64: writer.u64(cell.number.u); return;
                case json::Number::Kind::I64: writer.i64(cell.number.i); return;
                case json::Number::Kind::F64: writer.f64(cell.number.f); return;
            }
            return;
        case Kind::String: writer.string(cell.string); return;
        case Kind::Value: writer.value(cell.value); return;
    }
}

// Converts the record's cells in plan order, handing each accepted one to `take` with its
// position in the plan; the first refused cell ends the record.
template <typename Take>
Status convert_record(const CsvRecord& record, const ImportPlan& plan, std::uint64_t index, CellValue& cell,
                      Take&& take) {
    std::string error;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const ImportColumn& column = plan[i];
        // A record shorter than the header row yields an empty cell instead of a read past its
        // end. Fields beyond the plan's headers are ignored.
        std::string_view text = column.header_index < record.size() ? record[column.header_index] : std::string_view();
        if (!convert_cell(text, column, cell, error)) {
            // The header is row 1, so an index of 0 is reported as row 2. The count is of records;
            // a quoted field that spans lines does not add to it.
            return CliError::plain_message("CSV row " + std::to_string(index + 2) + ", column " + column.column->name +
                                           ": " + error);
        }
        // Checked after the conversion, so that a key column also refuses a cell whose text is not
        // empty but whose value is.
        if (column.is_key && is_empty_key(cell)) {
            return CliError::api("CSV row " + std::to_string(index + 2) + " has an empty unique-key value for " +
                                 column.column->name + ".");
        }
        // The next column overwrites the cell, so `take` must copy or move what it needs before it
        // returns. It has already run for the earlier columns when a later cell is refused, so the
        // caller has to drop its partial result.
        take(i, cell);
    }
    return {};
}

}  // namespace

ValueOrMessage<std::string> parse_date(std::string_view text, const std::optional<std::string>& format) {
    // Most cells are already in the output form: read those directly.
    auto digits = [&](std::size_t from, std::size_t count) {
        unsigned value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        }
        return static_cast<int>(value);
    };
    // Skipped when a format is given, since the same text can then mean another day: under
    // %Y-%d-%m, "2024-01-02" is 1 February. A text that fails here goes on to the full parser,
    // which also words the error.
    if (!format && text.size() == 10 && text[4] == '-' && text[7] == '-') {
        int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
        // The signs are tested before the casts, because -1 would turn into a huge unsigned month
        // or day.
        if (year >= 0 && month >= 0 && day >= 0 &&
            is_valid_date(CivilDate{year, static_cast<unsigned>(month), static_cast<unsigned>(day)})) {
            return std::string(text);
        }
    }
    auto parsed = parse_date_with(text, format ? std::string_view(*format) : std::string_view("%Y-%m-%d"));
    if (auto* e = std::get_if<DateTimeError>(&parsed)) {
        return ValueOrMessage<std::string>::failure("invalid date: " + std::string(date_time_error_text(*e)));
    }
    return format_date(std::get<CivilDate>(parsed));
}

// Whatever offset the input has, the result is written in UTC: "2024-05-01T12:00:00+02:00" becomes
// the instant 10:00 UTC of that day.
ValueOrMessage<std::string> parse_timestamp(std::string_view text, const std::optional<std::string>& format) {
    DateTimeResult<Instant> parsed = DateTimeError::Invalid;
    std::string_view prefix;
    if (format) {
        parsed = parse_zoned_date_time_with(text, *format);
        // The same format is tried a second time with the UTC parser when the zoned one fails. If
        // both fail, the error reported is the second one's.
        if (parsed.index() == 1) parsed = parse_utc_date_time_with(text, *format);
        prefix = "invalid timestamp: ";
    } else {
        parsed = parse_rfc3339(text);
        prefix = "invalid RFC 3339 timestamp: ";
    }
    using R = ValueOrMessage<std::string>;
    if (auto* e = std::get_if<DateTimeError>(&parsed)) {
        return R::failure(std::string(prefix) + std::string(date_time_error_text(*e)));
    }
    // An instant can parse and still have no RFC 3339 text; that is reported as out of range.
    std::optional<std::string> text_out = format_rfc3339_utc(std::get<Instant>(parsed));
    if (!text_out) {
        return R::failure(std::string(prefix) + std::string(date_time_error_text(DateTimeError::OutOfRange)));
    }
    return std::move(*text_out);
}

// Accepts 36 characters with hyphens at fixed places and hex digits elsewhere, at least one of
// them not zero, and returns them in lower case. The version and variant digits are not looked at.
ValueOrMessage<std::string> canonical_uuid(std::string_view text) {
    auto refuse = [] { return ValueOrMessage<std::string>::failure(std::string(kCanonicalUuid)); };
    if (text.size() != 36) return refuse();
    bool nil = true;
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        char c = out[i];
        // The groups have 8, 4, 4, 4 and 12 digits, which puts the hyphens at 8, 8+5=13, 18 and
        // 23.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return refuse();
            continue;
        }
        if (!is_hex(c)) return refuse();
        if (c != '0') nil = false;
        if (c >= 'A' && c <= 'F') out[i] = static_cast<char>(c - 'A' + 'a');
    }
    if (nil) return refuse();
    return out;
}

// The canonical form differs from the input only where capitals were lowered, so comparing the two
// refuses any capital digit. Every failure gets the relation's own message.
ValueOrMessage<std::string> relation_uuid(std::string_view text) {
    ValueOrMessage<std::string> canonical = canonical_uuid(text);
    if (!canonical || canonical.value() != text) {
        return ValueOrMessage<std::string>::failure(std::string(kRelationUuid));
    }
    return canonical;
}

// Builds the operation as JSON objects, with key columns in one and all others in the second. A
// null cell is stored as null under its name, not left out.
Result<RowOperation> row_operation(const CsvRecord& record, const ImportPlan& plan, std::uint64_t index) {
    RowOperation operation;
    CellValue cell;
    VLX_TRY(convert_record(record, plan, index, cell, [&](std::size_t i, CellValue& value) {
        Json& target = plan[i].is_key ? operation.key : operation.values;
        target[plan[i].column->name] = to_json(value);
    }));
    return operation;
}

// Prepares once what is the same for every row, the member order and the quoted names, so that
// write only has to join pieces. The slots and member texts are indexed by plan position, the two
// order lists by place in the output.
OperationWriter::OperationWriter(const ImportPlan& plan) : plan_(plan), slots_(plan.size()) {
    std::vector<std::size_t> order(plan.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts by column name, the order in which nlohmann's default objects keep their members, so
    // the text lists them as row_operation's objects do. Splitting the sorted list in two
    // afterwards keeps both parts sorted.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return plan[a].column->name < plan[b].column->name; });
    for (std::size_t i : order) (plan[i].is_key ? key_order_ : value_order_).push_back(i);
    // Each member's text up to its value: `"name":` in the operation, `["name",` in the key,
    // after a comma but for the first of its object.
    members_.resize(plan.size());
    key_members_.resize(plan.size());
    for (const std::vector<std::size_t>* object : {&key_order_, &value_order_}) {
        for (std::size_t n = 0; n < object->size(); ++n) {
            std::size_t i = (*object)[n];
            std::string name;
            json::append_quoted(name, plan[i].column->name);
            // For key columns "a" and "b" the operation's pieces are "a": and ,"b": while the
            // key's pieces are ["a", and ,["b", with the closing bracket added in write.
            members_[i] = (n > 0 ? "," : "") + name + ":";
            key_members_[i] = (n > 0 ? ",[" : "[") + name + ",";
        }
    }
}

// Works in two steps: the values are written to scratch_ in plan order, then copied into text_ and
// key_ in name order. A refused cell returns before the second step, so both still hold the
// previous row's text and must not be used.
Status OperationWriter::write(const CsvRecord& record, std::uint64_t index) {
    using Kind = CellValue::Kind;
    scratch_.clear();
    VLX_TRY(convert_record(record, plan_, index, cell_, [&](std::size_t i, CellValue& value) {
        Slot& slot = slots_[i];
        // The slots hold offsets, not pointers, because scratch_ may move its storage as it grows.
        slot.begin = scratch_.size();
        append_value(scratch_, value);
        slot.end = scratch_.size();
        if (!plan_[i].is_key) return;
        // The canonical value differs from the value only for numbers and parsed values.
        slot.key_begin = slot.begin;
        slot.key_end = slot.end;
        if (value.kind == Kind::Number) {
            // The canonical form is added to scratch_ behind the plain value with its own bounds,
            // so both can be used. A number goes into the key as a quoted string.
            slot.key_begin = scratch_.size();
            scratch_ += '"';
            append_number_key(scratch_, as_double(value.number));
            scratch_ += '"';
            slot.key_end = scratch_.size();
        } else if (value.kind == Kind::Value) {
            slot.key_begin = scratch_.size();
            // The value is already in scratch_, so this adds a second text that only the key uses.
            json::Writer(json::Layout::Compact, scratch_).value(canonical_key_value(value.value));
            slot.key_end = scratch_.size();
        }
    }));
    auto members = [&](const std::vector<std::size_t>& order) {
        for (std::size_t i : order) {
            text_ += members_[i];
            text_.append(scratch_, slots_[i].begin, slots_[i].end - slots_[i].begin);
        }
    };
    using namespace std::string_view_literals;
    // With key column "id" holding "A7" and value column "name" holding "Ann", the result is
    // {"key":{"id":"A7"},"type":"upsert","values":{"name":"Ann"}}.
    text_.assign("{\"key\":{"sv);
    members(key_order_);
    text_ += "},\"type\":\"upsert\",\"values\":{"sv;
    members(value_order_);
    text_ += "}}"sv;
    // The key is an array of name and value pairs, [["id","A7"]] in the same example. The pairs
    // are sorted by name, so the order of columns in the plan does not change it.
    key_.assign(1, '[');
    for (std::size_t i : key_order_) {
        key_ += key_members_[i];
        key_.append(scratch_, slots_[i].key_begin, slots_[i].key_end - slots_[i].key_begin);
        key_ += ']';
    }
    key_ += ']';
    return {};
}

}  // namespace vlx::kelt::rows
