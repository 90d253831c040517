#include "commands/skills/skill_database.h"

#include "commands/shared/output/rich_text.h"
#include "commands/skills/api.h"

namespace vlx::skills {

namespace {

using Json = nlohmann::json;

// The member `key` of an object; nullptr when `value` is no object or lacks it.
const Json* member(const Json& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

const std::string* string_member(const Json& value, std::string_view key) {
    const Json* m = member(value, key);
    return m != nullptr && m->is_string() ? &m->get_ref<const std::string&>() : nullptr;
}

SkillPropertyRef property_ref(const std::string& key, const Json& property) {
    const std::string* id = string_member(property, "id");
    return {key, id != nullptr ? *id : key};
}

}  // namespace

std::optional<SkillPropertyRef> find_property(const Json& properties, std::string_view marker, std::string_view name,
                                              std::string_view type) {
    if (!properties.is_object()) return std::nullopt;
    for (const auto& [key, property] : properties.items()) {
        const std::string* id = string_member(property, "id");
        if (id != nullptr && *id == marker) return property_ref(key, property);
    }
    if (const Json* named = member(properties, name)) {
        const std::string* named_type = string_member(*named, "type");
        if (named_type != nullptr && *named_type == type) return property_ref(std::string(name), *named);
    }
    return std::nullopt;
}

std::optional<SkillPropertyIds> detect_skill_property_ids(const Json& data_source) {
    const Json* properties = member(data_source, "properties");
    if (properties == nullptr || !properties->is_object()) return std::nullopt;
    auto description = find_property(*properties, DESCRIPTION_MARKER, "Description", "rich_text");
    if (!description) return std::nullopt;
    auto files = find_property(*properties, FILES_MARKER, "Files", "files");
    if (!files && description->id != DESCRIPTION_MARKER) return std::nullopt;
    return SkillPropertyIds{std::move(*description), std::move(files)};
}

std::string data_source_title(const Json& data_source) {
    const Json* title = member(data_source, "title");
    std::string text =
        title != nullptr && title->is_array() ? shared::output::rich_text_plain_text(*title) : std::string();
    return text.empty() ? "Untitled" : text;
}

std::string skill_page_title(const Json& page) {
    const Json* properties = member(page, "properties");
    if (properties == nullptr || !properties->is_object()) return {};
    for (const auto& [key, property] : properties->items()) {
        const std::string* type = string_member(property, "type");
        if (type == nullptr || *type != "title") continue;
        const Json* title = member(property, "title");
        return title != nullptr && title->is_array() ? shared::output::rich_text_plain_text(*title) : std::string();
    }
    return {};
}

std::string rich_text_value_text(const Json* value) {
    return value != nullptr && value->is_array() ? shared::output::rich_text_plain_text(*value) : std::string();
}

std::string skill_page_description(const Json& page, const SkillPropertyIds& ids) {
    const Json* properties = member(page, "properties");
    const Json* property = properties != nullptr ? member(*properties, ids.description.name) : nullptr;
    return rich_text_value_text(property != nullptr ? member(*property, "rich_text") : nullptr);
}

SkillPageFile read_skill_page_file(const Json& entry) {
    SkillPageFile file;
    const std::string* kind = string_member(entry, "type");
    if (kind != nullptr) {
        if (const Json* holder = member(entry, *kind)) {
            if (const std::string* url = string_member(*holder, "url")) file.url = *url;
        }
    }
    const std::string* name = string_member(entry, "name");
    file.name = name != nullptr ? *name : "file";
    file.external = kind != nullptr && *kind == "external";
    return file;
}

std::vector<SkillPageFile> skill_page_files(const Json& page, std::string_view files_name) {
    std::vector<SkillPageFile> files;
    const Json* properties = member(page, "properties");
    const Json* property = properties != nullptr ? member(*properties, files_name) : nullptr;
    const Json* list = property != nullptr ? member(*property, "files") : nullptr;
    if (list == nullptr || !list->is_array()) return files;
    files.reserve(list->size());
    for (const Json& entry : *list) files.push_back(read_skill_page_file(entry));
    return files;
}

Result<SkillPropertyIds> check_skill_page(const PublicApiClient& client, const Json& page, std::string_view page_id) {
    const Json* parent = member(page, "parent");
    const std::string* data_source_id = parent != nullptr ? string_member(*parent, "data_source_id") : nullptr;
    if (data_source_id == nullptr) {
        return CliError::other("Page `" + std::string(page_id) + "` is not in a database, so it is not a skill.",
                               "Skills are pages in a skills database (Description and Files properties).");
    }
    VLX_TRY_ASSIGN(Json data_source, skills::get_data_source(client, *data_source_id));
    auto ids = detect_skill_property_ids(data_source);
    if (!ids) {
        return CliError::other("Page `" + std::string(page_id) + "` is in `" + data_source_title(data_source) +
                                   "`, which is not a skills database.",
                               "A skills database has Description (text) and Files (file) properties.");
    }
    return std::move(*ids);
}

}  // namespace vlx::skills
