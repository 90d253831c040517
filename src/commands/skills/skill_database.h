// Skills databases: a data source whose properties include a Description (rich text) and,
// normally, a Files property. The public API does not say what a database is for, so it is
// recognised by its properties: by the marker IDs a skills database gives them, else by the
// names "Description" and "Files" with their types. Also the readers that pick a skill's title,
// description and attachments out of a page. Pages and data sources are read as their records
// (records/pages.h, records/data_sources.h); "first" means first in the byte order of the keys.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "public_api/client.h"
#include "records/data_sources.h"
#include "records/pages.h"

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
std::optional<SkillPropertyRef> find_property(const json::RawMap<json::RawValue>& properties, std::string_view marker,
                                              std::string_view name, std::string_view type);

// The skills properties of a data source, when it is a skills database: a Description and a
// Files property, or a Description that carries the marker ID.
std::optional<SkillPropertyIds> detect_skill_property_ids(const DataSourceSchema& data_source);

// The data source's title as plain text; "Untitled" when it has none.
std::string data_source_title(const DataSourceSchema& data_source);

// The text of the first property of type "title".
std::string skill_page_title(const PageWithProperties& page);

// The skill description of a page: the text of its Description property.
std::string skill_page_description(const PageWithProperties& page, const SkillPropertyIds& ids);

// The entries of the page's files property `files_name`, in order.
std::vector<SkillPageFile> skill_page_files(const PageWithProperties& page, std::string_view files_name);
SkillPageFile read_skill_page_file(const PageFileEntry& entry);

// Checks that the page lies in a skills database (fetching its data source) and returns that
// database's skills properties.
Result<SkillPropertyIds> check_skill_page(const PublicApiClient& client, const PageWithProperties& page,
                                          std::string_view page_id);

}  // namespace vlx::skills
