#include "commands/datasources/query_rows.h"

#include <algorithm>

#include "json/json.h"
#include "json/member.h"

namespace vlx::datasources {

namespace {

constexpr std::string_view kCheckMark = "\u2713";
constexpr std::string_view kArrow = " \u2192 ";

std::string string_or_empty(const nlohmann::json* value) {
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// A value written as compact JSON; empty when missing or null.
std::string compact_or_empty(const nlohmann::json* value) {
    if (value == nullptr || value->is_null()) return {};
    return json::write_value(*value, json::Layout::Compact);
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

std::string rich_text(const nlohmann::json* value) {
    std::string out;
    if (value == nullptr || !value->is_array()) return out;
    for (const auto& element : *value) {
        if (const std::string* text = json_string_member(element, "plain_text")) out += *text;
    }
    return out;
}

std::string date_text(const nlohmann::json* value) {
    if (value == nullptr || !value->is_object()) return {};
    std::string start = string_or_empty(json_member(*value, "start"));
    const std::string* end = json_string_member(*value, "end");
    if (end != nullptr && !end->empty()) return start + std::string(kArrow) + *end;
    return start;
}

std::string formula_text(const nlohmann::json* value) {
    if (value == nullptr) return {};
    const std::string* type = json_string_member(*value, "type");
    if (type == nullptr) return {};
    if (*type == "string") return string_or_empty(json_member(*value, "string"));
    if (*type == "number") return compact_or_empty(json_member(*value, "number"));
    if (*type == "boolean") {
        const nlohmann::json* b = json_member(*value, "boolean");
        return b != nullptr && b->is_boolean() && b->get<bool>() ? std::string(kCheckMark) : std::string();
    }
    if (*type == "date") {
        const nlohmann::json* date = json_member(*value, "date");
        return date != nullptr ? string_or_empty(json_member(*date, "start")) : std::string();
    }
    return {};
}

std::string unique_id_text(const nlohmann::json* value) {
    if (value == nullptr) return {};
    std::string number = compact_or_empty(json_member(*value, "number"));
    const std::string* prefix = json_string_member(*value, "prefix");
    if (prefix != nullptr && !prefix->empty()) return *prefix + "-" + number;
    return number;
}

}  // namespace

std::optional<std::string> user_display_name(const nlohmann::json& user) {
    if (const std::string* name = json_string_member(user, "name"); name != nullptr && !name->empty()) return *name;
    if (const nlohmann::json* person = json_member(user, "person")) {
        if (const std::string* email = json_string_member(*person, "email"); email != nullptr && !email->empty()) {
            return *email;
        }
    }
    if (const std::string* id = json_string_member(user, "id"); id != nullptr && !id->empty()) return *id;
    return std::nullopt;
}

std::vector<std::string> collect_user_display_names(const nlohmann::json& users) {
    std::vector<std::string> names;
    if (!users.is_array()) return names;
    for (const auto& user : users) {
        if (auto name = user_display_name(user)) names.push_back(std::move(*name));
    }
    return names;
}

std::vector<std::string> collect_names(const nlohmann::json& values) {
    std::vector<std::string> names;
    if (!values.is_array()) return names;
    for (const auto& value : values) {
        if (const std::string* name = json_string_member(value, "name")) names.push_back(*name);
    }
    return names;
}

std::string property_cell_text(const nlohmann::json& property) {
    const std::string* type_ptr = json_string_member(property, "type");
    if (type_ptr == nullptr) return {};
    const std::string& type = *type_ptr;
    const nlohmann::json* value = json_member(property, type);
    if (type == "title" || type == "rich_text") return rich_text(value);
    if (type == "number") return compact_or_empty(value);
    if (type == "select" || type == "status") {
        return value != nullptr ? string_or_empty(json_member(*value, "name")) : std::string();
    }
    if (type == "multi_select" || type == "files") {
        return value != nullptr ? join(collect_names(*value), ", ") : std::string();
    }
    if (type == "date") return date_text(value);
    if (type == "people") return value != nullptr ? join(collect_user_display_names(*value), ", ") : std::string();
    if (type == "checkbox") {
        return value != nullptr && value->is_boolean() && value->get<bool>() ? std::string(kCheckMark) : std::string();
    }
    if (type == "url" || type == "email" || type == "phone_number" || type == "created_time" ||
        type == "last_edited_time") {
        return string_or_empty(value);
    }
    if (type == "formula") return formula_text(value);
    if (type == "relation") {
        if (value == nullptr || !value->is_array() || value->empty()) return {};
        return std::to_string(value->size()) + " related";
    }
    if (type == "unique_id") return unique_id_text(value);
    if (type == "created_by" || type == "last_edited_by") {
        if (value == nullptr) return {};
        return user_display_name(*value).value_or(std::string());
    }
    return {};
}

std::vector<std::string> collect_property_names(std::span<const nlohmann::json> pages) {
    std::vector<std::string> names;
    for (const auto& page : pages) {
        const nlohmann::json* properties = json_member(page, "properties");
        if (properties == nullptr || !properties->is_object()) continue;
        for (const auto& [name, value] : properties->items()) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::vector<std::string> render_page_row(const nlohmann::json& page, std::span<const std::string> names) {
    std::vector<std::string> row;
    row.reserve(names.size() + 1);
    row.push_back(string_or_empty(json_member(page, "id")));
    const nlohmann::json* properties = json_member(page, "properties");
    if (properties != nullptr && !properties->is_object()) properties = nullptr;
    for (const std::string& name : names) {
        const nlohmann::json* property = properties != nullptr ? json_member(*properties, name) : nullptr;
        row.push_back(property != nullptr ? property_cell_text(*property) : std::string());
    }
    return row;
}

// ---------------------------------------------------------------------------
// QueryRows

std::uint32_t QueryRows::name_index(const std::string& name) {
    auto [it, inserted] = index_.try_emplace(name, static_cast<std::uint32_t>(names_.size()));
    if (inserted) names_.push_back(name);
    return it->second;
}

void QueryRows::add_page(const nlohmann::json& page) {
    Page row;
    row.id = string_or_empty(json_member(page, "id"));
    const nlohmann::json* properties = json_member(page, "properties");
    if (properties != nullptr && properties->is_object()) {
        row.property_count = properties->size();
        row.cells.reserve(properties->size());
        for (const auto& [name, property] : properties->items()) {
            row.cells.emplace_back(name_index(name), property_cell_text(property));
        }
    }
    pages_.push_back(std::move(row));
}

void QueryRows::truncate(std::size_t count) {
    if (pages_.size() > count) pages_.resize(count);
}

std::vector<std::optional<std::size_t>> QueryRows::property_counts() const {
    std::vector<std::optional<std::size_t>> counts;
    counts.reserve(pages_.size());
    for (const Page& page : pages_) counts.push_back(page.property_count);
    return counts;
}

namespace {

// The stored names that the pages carry, as indexes sorted by name.
template <class Pages>
std::vector<std::uint32_t> used_names_sorted(const Pages& pages, const std::vector<std::string>& names) {
    std::vector<bool> used(names.size(), false);
    for (const auto& page : pages) {
        for (const auto& cell : page.cells) used[cell.first] = true;
    }
    std::vector<std::uint32_t> order;
    for (std::uint32_t i = 0; i < names.size(); ++i) {
        if (used[i]) order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&names](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
    return order;
}

}  // namespace

std::vector<std::string> QueryRows::columns() const {
    std::vector<std::string> columns{"ID"};
    for (std::uint32_t i : used_names_sorted(pages_, names_)) columns.push_back(names_[i]);
    return columns;
}

std::vector<std::uint32_t> QueryRows::column_positions() const {
    std::vector<std::uint32_t> column_of(names_.size(), 0);
    auto order = used_names_sorted(pages_, names_);
    for (std::size_t position = 0; position < order.size(); ++position) {
        column_of[order[position]] = static_cast<std::uint32_t>(position + 1);
    }
    return column_of;
}

}  // namespace vlx::datasources
