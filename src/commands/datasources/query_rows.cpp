#include "commands/datasources/query_rows.h"

#include <algorithm>

#include "commands/shared/printing/compact_walk.h"
#include "json/json.h"
#include "json/member.h"
#include "records/data_sources.h"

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
// KeptPages

void KeptPages::add(json::RawList<json::RawValue> results, std::size_t taken) {
    const std::size_t count = std::min(taken, results.size());
    if (count == 0) return;
    ends_.push_back(size() + count);
    lists_.push_back(std::move(results));
}

void KeptPages::truncate(std::size_t count) {
    while (!ends_.empty() && (ends_.size() >= 2 ? ends_[ends_.size() - 2] : 0) >= count) {
        ends_.pop_back();
        lists_.pop_back();
    }
    if (!ends_.empty() && ends_.back() > count) ends_.back() = count;
}

std::string_view KeptPages::at(std::size_t i) const {
    const std::size_t k = static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), i) - ends_.begin());
    return lists_[k].compact(i - (k == 0 ? 0 : ends_[k - 1]));
}

void KeptPages::clear() {
    std::vector<json::RawList<json::RawValue>>().swap(lists_);
    std::vector<std::size_t>().swap(ends_);
}

// ---------------------------------------------------------------------------
// QueryRows

namespace {

// A property as far as its cell needs it: `type` and the member it names, when the property is
// an object with a string `type`; null otherwise (its cell is empty). The rest is not built.
nlohmann::json cell_part(std::string_view property) {
    if (property.front() != '{') return nullptr;
    // The text is the module's own: each key once (of a repeated key the last value, as a map
    // would hold it), so one walk over the members finds both.
    std::string_view type_text;
    std::vector<std::pair<std::string_view, std::string_view>> members;
    shared::printing::each_compact_member(property, [&](std::string_view key, std::string_view value) {
        if (key == "\"type\"") type_text = value;
        members.emplace_back(key, value);
    });
    if (!type_text.starts_with('"')) return nullptr;
    Result<std::string> name = json::deserialize<std::string>(type_text);
    if (!name) return nullptr;
    nlohmann::json part = {{"type", *name}};
    // A type of a cell is written without escapes; a key with one names no such type.
    for (const auto& [key, value] : members) {
        if (key.substr(1, key.size() - 2) != *name) continue;
        if (auto typed = json::parse_value(value)) part[*name] = std::move(typed).value();
        break;
    }
    return part;
}

// The cell text of a property given as its compact text.
std::string property_text_cell(std::string_view property) { return property_cell_text(cell_part(property)); }

// The ID and properties of a page (given as its compact text) as a row reads them: the ID when it
// is a string (empty otherwise) into `id` when given, and each property of a `properties` object,
// its name decoded, to `property(name, name_in_page, value)`; `name_in_page` tells that the name
// is the page's own text, there as long as the page is. Gives the number of properties, none when
// the page has no `properties` object.
template <class F>
std::optional<std::size_t> walk_page(std::string_view page, std::string* id, F&& property) {
    std::string_view id_text;
    std::string_view properties;
    std::optional<QueriedPageParts> read;
    const bool object = page.starts_with('{');
    if (object) {
        // Compact text: each key once, written without escapes where it needs none.
        shared::printing::each_compact_member(page, [&](std::string_view key, std::string_view value) {
            if (key == "\"id\"") id_text = value;
            else if (key == "\"properties\"") properties = value;
        });
    } else {
        // Any other value is read as the record reads it (an array by position). The text is the
        // module's own and the record takes any value: it reads when its shape fits.
        Result<QueriedPageParts> parts = json::deserialize<QueriedPageParts>(page, json::Reading::Answer);
        if (!parts) return std::nullopt;
        read = std::move(parts).value();
        if (read->id) id_text = read->id->compact();
        if (read->properties) properties = read->properties->compact();
    }
    if (id != nullptr) {
        id->clear();
        if (id_text.starts_with('"')) {
            if (Result<std::string> text = json::deserialize<std::string>(id_text)) *id = std::move(text).value();
        }
    }
    if (!properties.starts_with('{')) return std::nullopt;
    std::size_t count = 0;
    std::string decoded;
    shared::printing::each_compact_member(properties, [&](std::string_view key, std::string_view value) {
        std::string_view name = key.substr(1, key.size() - 2);
        bool in_page = object;
        if (name.find('\\') != std::string_view::npos) {
            // The key is the module's own string: it reads.
            Result<std::string> text = json::deserialize<std::string>(key);
            if (!text) return;
            decoded = std::move(text).value();
            name = decoded;
            in_page = false;
        }
        ++count;
        property(name, in_page, value);
    });
    return count;
}

// Sorts the names and drops the repeated ones.
void sort_unique(std::vector<std::string_view>& names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

}  // namespace

void QueryRows::add_pages(json::RawList<json::RawValue> results, std::size_t taken) {
    pages_.add(std::move(results), taken);
    names_known_ = false;
}

void QueryRows::truncate(std::size_t count) {
    pages_.truncate(count);
    names_known_ = false;
}

std::optional<std::size_t> QueryRows::fewest_properties() const {
    names();
    return fewest_;
}

const std::vector<std::string_view>& QueryRows::names() const {
    if (names_known_) return names_;
    names_.clear();
    decoded_names_.clear();
    fewest_.reset();
    // The names of many pages are sorted together once they are twice as many as those already
    // sorted: what is held stays within twice the distinct names and the names of a page.
    std::size_t sorted = 0;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        const std::optional<std::size_t> count =
            walk_page(pages_.at(i), nullptr, [this](std::string_view name, bool in_page, std::string_view) {
                names_.push_back(in_page ? name : std::string_view(*decoded_names_.emplace(name).first));
            });
        if (count && (!fewest_ || *count < *fewest_)) fewest_ = count;
        if (names_.size() >= 2 * sorted + 4096) {
            sort_unique(names_);
            sorted = names_.size();
        }
    }
    sort_unique(names_);
    names_.shrink_to_fit();
    names_known_ = true;
    return names_;
}

std::vector<std::string> QueryRows::columns() const {
    std::vector<std::string> columns;
    columns.reserve(names().size() + 1);
    columns.emplace_back("ID");
    for (std::string_view name : names()) columns.emplace_back(name);
    return columns;
}

std::vector<std::string> QueryRows::row(std::size_t i) const {
    const std::vector<std::string_view>& all = names();
    std::vector<std::string> cells(all.size() + 1);
    walk_page(pages_.at(i), &cells[0], [&](std::string_view name, bool, std::string_view property) {
        const auto at = std::lower_bound(all.begin(), all.end(), name);
        if (at == all.end() || *at != name) return;
        cells[1 + static_cast<std::size_t>(at - all.begin())] = property_text_cell(property);
    });
    return cells;
}

}  // namespace vlx::datasources
