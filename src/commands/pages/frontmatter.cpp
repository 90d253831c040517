#include "commands/pages/frontmatter.h"

#include <nlohmann/json.hpp>

#include "commands/shared/output/rich_text.h"
#include "json/member.h"
#include "util/yaml_reader.h"

namespace vlx::pages {

namespace {

using Json = nlohmann::json;

FrontmatterValue text_value(std::string text) { return FrontmatterValue{std::move(text)}; }

FrontmatterValue array_value(FrontmatterValue::Array items) { return FrontmatterValue{std::move(items)}; }

// The value under the key `key` converted, or null when it is missing.
FrontmatterValue converted_or_null(const Json& object, std::string_view key) {
    const Json* value = json_member(object, key);
    return value != nullptr ? FrontmatterValue::from_json(*value) : FrontmatterValue{};
}

FrontmatterValue::Array collect_texts(const Json& elements, std::string_view key) {
    FrontmatterValue::Array out;
    if (!elements.is_array()) return out;
    for (const auto& element : elements) {
        if (const std::string* text = json_string_member(element, key)) out.push_back(text_value(*text));
    }
    return out;
}

FrontmatterValue user_display_value(const Json& user) {
    if (const std::string* name = json_string_member(user, "name")) return text_value(*name);
    if (const std::string* id = json_string_member(user, "id")) return text_value(*id);
    return {};
}

FrontmatterValue file_display_value(const Json& file) {
    if (const std::string* name = json_string_member(file, "name")) return text_value(*name);
    if (const std::string* type = json_string_member(file, "type")) {
        const Json* inner = json_member(file, *type);
        if (inner != nullptr && inner->is_object()) {
            if (const std::string* url = json_string_member(*inner, "url")) return text_value(*url);
        }
    }
    return {};
}

FrontmatterValue::Array map_elements(const Json* elements, FrontmatterValue (*fn)(const Json&)) {
    FrontmatterValue::Array out;
    if (elements == nullptr || !elements->is_array()) return out;
    for (const auto& element : *elements) out.push_back(fn(element));
    return out;
}

// A rollup's value: the elements of an array rollup each read as a property, the inner value of
// the others.
FrontmatterValue simplify_typed_value(const Json& rollup) {
    const std::string* type = json_string_member(rollup, "type");
    if (type == nullptr) return FrontmatterValue::from_json(rollup);
    if (*type == "array") return array_value(map_elements(json_member(rollup, "array"), page_property_value));
    if (*type == "date" || *type == "number" || *type == "incomplete" || *type == "unsupported") {
        return converted_or_null(rollup, *type);
    }
    const Json* inner = json_member(rollup, *type);
    return FrontmatterValue::from_json(inner != nullptr ? *inner : rollup);
}

// The length of a line end at `at` ("\n" or "\r\n"), else 0.
std::size_t line_end_at(std::string_view text, std::size_t at) {
    if (text.substr(at, 1) == "\n") return 1;
    if (text.substr(at, 2) == "\r\n") return 2;
    return 0;
}

bool is_plain_value_type(std::string_view type) {
    for (std::string_view known : {"url", "date", "email", "place", "number", "button", "checkbox", "unique_id",
                                   "phone_number", "created_time", "verification", "last_edited_time"}) {
        if (type == known) return true;
    }
    return false;
}

}  // namespace

void FrontmatterMap::write_yaml(yaml::Writer& writer) const {
    writer.begin_mapping();
    for (const auto& [name, value] : pairs) {
        writer.key(name);
        value.write_yaml(writer);
        if (!writer.error().empty()) return;
    }
    writer.end_mapping();
}

void FrontmatterValue::write_yaml(yaml::Writer& writer) const {
    struct Visitor {
        yaml::Writer& w;
        void operator()(std::monostate) const { w.null_value(); }
        void operator()(bool b) const { w.bool_value(b); }
        void operator()(const Number& n) const {
            if (const auto* u = std::get_if<std::uint64_t>(&n)) w.uint_value(*u);
            else if (const auto* i = std::get_if<std::int64_t>(&n)) w.int_value(*i);
            else w.float_value(std::get<double>(n));
        }
        void operator()(const std::string& s) const { w.text(s); }
        void operator()(const Array& items) const {
            w.begin_sequence();
            for (const auto& item : items) {
                item.write_yaml(w);
                if (!w.error().empty()) return;
            }
            w.end_sequence();
        }
        void operator()(const FrontmatterMap& map) const { map.write_yaml(w); }
    };
    std::visit(Visitor{writer}, value);
}

FrontmatterValue FrontmatterValue::from_json(const Json& value) {
    switch (value.type()) {
        case Json::value_t::boolean: return FrontmatterValue{value.get<bool>()};
        case Json::value_t::number_unsigned: return FrontmatterValue{Number{value.get<std::uint64_t>()}};
        case Json::value_t::number_integer: return FrontmatterValue{Number{value.get<std::int64_t>()}};
        case Json::value_t::number_float: return FrontmatterValue{Number{value.get<double>()}};
        case Json::value_t::string: return text_value(value.get<std::string>());
        case Json::value_t::array: {
            Array items;
            items.reserve(value.size());
            for (const auto& item : value) items.push_back(from_json(item));
            return array_value(std::move(items));
        }
        case Json::value_t::object: {
            FrontmatterMap map;
            for (const auto& [key, item] : value.items()) map.pairs.emplace_back(key, from_json(item));
            return FrontmatterValue{std::move(map)};
        }
        default: return {};
    }
}

FrontmatterValue page_property_value(const Json& property) {
    const std::string* type_text = json_string_member(property, "type");
    if (type_text == nullptr) return FrontmatterValue::from_json(property);
    const std::string& type = *type_text;
    const Json* typed = json_member(property, type);

    if (type == "title" || type == "rich_text") {
        return text_value(typed != nullptr ? shared::output::rich_text_plain_text(*typed) : std::string());
    }
    if (type == "select" || type == "status") {
        if (typed != nullptr) {
            if (const std::string* name = json_string_member(*typed, "name")) return text_value(*name);
        }
        return {};
    }
    if (type == "multi_select")
        return array_value(typed != nullptr ? collect_texts(*typed, "name") : FrontmatterValue::Array{});
    if (type == "people") return array_value(map_elements(typed, user_display_value));
    if (type == "files") return array_value(map_elements(typed, file_display_value));
    if (type == "relation") {
        FrontmatterValue::Array ids = typed != nullptr ? collect_texts(*typed, "id") : FrontmatterValue::Array{};
        const Json* has_more = json_member(property, "has_more");
        if (has_more != nullptr && has_more->is_boolean() && has_more->get<bool>()) {
            FrontmatterMap map;
            map.pairs.emplace_back("items", array_value(std::move(ids)));
            map.pairs.emplace_back("has_more", FrontmatterValue{true});
            return FrontmatterValue{std::move(map)};
        }
        return array_value(std::move(ids));
    }
    if (type == "created_by" || type == "last_edited_by")
        return typed != nullptr ? user_display_value(*typed) : FrontmatterValue{};
    if (type == "formula") {
        if (typed == nullptr) return {};
        if (const std::string* inner_type = json_string_member(*typed, "type")) {
            if (const Json* inner = json_member(*typed, *inner_type)) return FrontmatterValue::from_json(*inner);
        }
        return FrontmatterValue::from_json(*typed);
    }
    if (type == "rollup") return typed != nullptr ? simplify_typed_value(*typed) : FrontmatterValue{};
    if (is_plain_value_type(type)) return typed != nullptr ? FrontmatterValue::from_json(*typed) : FrontmatterValue{};
    return FrontmatterValue::from_json(typed != nullptr ? *typed : property);
}

MarkdownInput split_frontmatter(std::string_view text) {
    MarkdownInput whole{std::string(text), std::nullopt};
    if (text.substr(0, 3) != "---") return whole;
    std::size_t open_end = line_end_at(text, 3);
    if (open_end == 0) return whole;
    std::size_t yaml_start = 3 + open_end;

    std::size_t pos = yaml_start;
    std::optional<std::size_t> close_start;
    std::size_t close_end = 0;
    while (pos < text.size()) {
        std::size_t newline = text.find('\n', pos);
        std::size_t line_end = newline == std::string_view::npos ? text.size() : newline + 1;
        std::string_view line = text.substr(pos, line_end - pos);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        if (line == "---") {
            close_start = pos;
            close_end = line_end;
            break;
        }
        pos = line_end;
    }
    if (!close_start) return whole;

    Result<yaml::Value> parsed = yaml::parse(text.substr(yaml_start, *close_start - yaml_start));
    if (!parsed) return whole;
    const yaml::Value& doc = parsed.value();
    if (doc.kind != yaml::Value::Kind::Mapping && doc.kind != yaml::Value::Kind::Null) return whole;

    MarkdownInput input;
    if (const yaml::Value* title = doc.find("title"); title != nullptr && title->kind == yaml::Value::Kind::String) {
        input.title = title->text;
    }
    std::size_t body_start = close_end + line_end_at(text, close_end);
    input.body = std::string(text.substr(std::min(body_start, text.size())));
    return input;
}

Result<std::string> page_properties_frontmatter(const Json& page) {
    const Json* properties = json_member(page, "properties");
    if (properties == nullptr || !properties->is_object()) {
        return CliError::api("Page response did not include `properties`.");
    }
    FrontmatterMap map;
    for (const auto& [name, property] : properties->items())
        map.pairs.emplace_back(name, page_property_value(property));

    yaml::Writer writer;
    map.write_yaml(writer);
    Result<std::string> written = writer.finish();
    if (!written) return CliError::api("Failed to serialize page properties to YAML: " + written.error().message());
    std::string text = std::move(written).value();
    if (text.starts_with("---\n")) text.erase(0, 4);
    // The writer ends the document with exactly one line feed, except after a block that keeps
    // its final line feeds: those belong to the last value and stay.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return "---\n" + text + "\n---\n\n";
}

}  // namespace vlx::pages
