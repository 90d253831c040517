// Skills databases: a data source whose properties include a Description (rich text) and,
// normally, a Files property. The public API does not say what a database is for, so it is
// recognised by its properties: by the marker IDs a skills database gives them, else by the
// names "Description" and "Files" with their types. Also the readers that pick a skill's title,
// description and attachments out of a page. Pages and data sources stay JSON values; "first"
// means first in the byte order of the keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.h"
#include "public_api/client.h"

namespace vlx::skills {

inline constexpr std::string_view DESCRIPTION_MARKER = "vellix://skills/description_property";
inline constexpr std::string_view FILES_MARKER = "vellix://skills/files_property";

// One property of a skills database: its key in `properties`, and its `id` (the key when the
// property has no string `id`).
struct SkillPropertyRef {
    std::string name;
    std::string id;
    bool operator==(const SkillPropertyRef&) const = default;
};

struct SkillPropertyIds {
    SkillPropertyRef description;
    std::optional<SkillPropertyRef> files;
    bool operator==(const SkillPropertyIds&) const = default;
};

// One entry of a page's Files value.
struct SkillPageFile {
    std::string name;                // "file" when the entry has none
    std::optional<std::string> url;  // the download address of a stored or external file
    bool external = false;
    bool operator==(const SkillPageFile&) const = default;
};

// The property whose `id` is `marker` (first in key order), else the one named `name` with the
// type `type`.
std::optional<SkillPropertyRef> find_property(const nlohmann::json& properties, std::string_view marker,
                                              std::string_view name, std::string_view type);

// The skills properties of a data source, when it is a skills database: a Description and a
// Files property, or a Description that carries the marker ID.
std::optional<SkillPropertyIds> detect_skill_property_ids(const nlohmann::json& data_source);

// The data source's title as plain text; "Untitled" when it has none.
std::string data_source_title(const nlohmann::json& data_source);

// The text of the first property of type "title".
std::string skill_page_title(const nlohmann::json& page);

// The plain text of a rich-text array; empty for anything else.
std::string rich_text_value_text(const nlohmann::json* value);

// The skill description of a page: the text of its Description property.
std::string skill_page_description(const nlohmann::json& page, const SkillPropertyIds& ids);

// The entries of the page's files property `files_name`, in order.
std::vector<SkillPageFile> skill_page_files(const nlohmann::json& page, std::string_view files_name);
SkillPageFile read_skill_page_file(const nlohmann::json& entry);

// Checks that the page lies in a skills database (fetching its data source) and returns that
// database's skills properties.
Result<SkillPropertyIds> check_skill_page(const PublicApiClient& client, const nlohmann::json& page,
                                          std::string_view page_id);

}  // namespace vlx::skills
