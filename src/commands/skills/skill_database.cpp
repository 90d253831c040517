/*
 * Decides whether a page belongs to a skills database and reads the title, description and
 * attached files out of such a page. check_skill_page fetches the data source above the page and
 * passes its schema to detect_skill_property_ids, which looks up the properties with
 * find_property. The property names found there are the keys under which skill_page_description
 * and skill_page_files look up values in the page. Properties are held as JSON text and parsed one
 * at a time when they are needed.
 */
#include "commands/skills/skill_database.h"

#include "commands/shared/printing/compact_walk.h"
#include "commands/skills/api.h"
#include "json/skim.h"

namespace vlx::skills {

namespace {

// A property without an id gets its key as id, so a reference always has both.
SkillPropertyRef property_ref(const std::string& key, const DataSourcePropertySchema& property) {
    return {key, property.id.value_or(key)};
}

// A property value read from its kept text; every value reads (one of another shape has none of
// its members).
PagePropertyValue property_value(std::string_view text) {
    auto read = json::deserialize<PagePropertyValue>(text, json::Reading::Answer);
    return read ? std::move(read).value() : PagePropertyValue{};
}

// An unreadable schema becomes a default one instead of an error, so a single odd property does
// not stop find_property from checking the others.
DataSourcePropertySchema property_schema(std::string_view text) {
    auto read = json::deserialize<DataSourcePropertySchema>(text, json::Reading::Answer);
    return read ? std::move(read).value() : DataSourcePropertySchema{};
}

// The plain text of the rich-text list `member` of a property value kept as text (what its
// PagePropertyValue would join), walked one element at a time.
std::string rich_text_member(std::string_view property, std::string_view member) {
    if (!property.starts_with('{')) return {};
    const std::string_view path[] = {member};
    const json::SkimResult found = json::skim_member(property, path);
    if (found.status != json::SkimStatus::Found) return {};
    std::string text;
    // The texts are joined without a separator: elements with "Hello " and "world" give "Hello
    // world".
    shared::printing::each_compact_element(found.value, [&text](std::string_view element) {
        // Every element reads: one that is no object has no text.
        auto read = json::deserialize<RichTextElement>(element, json::Reading::Answer);
        if (read && read->plain_text) text += *read->plain_text;
    });
    return text;
}

// The property `name` of the page, when the page has it.
std::optional<PagePropertyValue> page_property(const PageWithProperties& page, std::string_view name) {
    if (!page.properties) return std::nullopt;
    std::optional<std::size_t> found = page.properties->find(name);
    if (!found) return std::nullopt;
    return property_value(page.properties->compact(*found));
}

}  // namespace

// Looks for the marker id first and falls back to the name only when no property carries it. A
// marked property therefore still counts after being renamed, and it wins over another one that
// has the expected name. The type is checked only in the fallback, since a name alone could belong
// to a property of a different kind.
std::optional<SkillPropertyRef> find_property(const json::RawMap<json::RawValue>& properties, std::string_view marker,
                                              std::string_view name, std::string_view type) {
    for (std::size_t i = 0; i < properties.size(); ++i) {
        DataSourcePropertySchema property = property_schema(properties.compact(i));
        if (property.id == marker) return property_ref(properties.key(i), property);
    }
    if (std::optional<std::size_t> named = properties.find(name)) {
        DataSourcePropertySchema property = property_schema(properties.compact(*named));
        if (property.type == type) return property_ref(properties.key(*named), property);
    }
    return std::nullopt;
}

std::optional<SkillPropertyIds> detect_skill_property_ids(const DataSourceSchema& data_source) {
    if (!data_source.properties) return std::nullopt;
    auto description = find_property(*data_source.properties, DESCRIPTION_MARKER, "Description", "rich_text");
    if (!description) return std::nullopt;
    auto files = find_property(*data_source.properties, FILES_MARKER, "Files", "files");
    // The files property may be missing only if the description was recognised by its marker. A
    // database with nothing but a text property called Description would otherwise pass as a
    // skills database. Users of the result must therefore expect `files` to be empty.
    if (!files && description->id != DESCRIPTION_MARKER) return std::nullopt;
    return SkillPropertyIds{std::move(*description), std::move(files)};
}

std::string data_source_title(const DataSourceSchema& data_source) {
    std::string text = data_source.title ? plain_text_of(*data_source.title) : std::string();
    return text.empty() ? "Untitled" : text;
}

// Finds the title by its type, not its name, because the title property of a database can be
// called anything.
std::string skill_page_title(const PageWithProperties& page) {
    if (!page.properties) return {};
    std::string type;
    for (std::size_t i = 0; i < page.properties->size(); ++i) {
        const std::string_view property = page.properties->compact(i);
        // `type` is reused between rounds; when the member cannot be read, the short circuit skips
        // the comparison, so a value left from an earlier property is not looked at.
        if (!shared::printing::compact_string_member(property, "type", type) || type != "title") continue;
        return rich_text_member(property, "title");
    }
    return {};
}

std::string skill_page_description(const PageWithProperties& page, const SkillPropertyIds& ids) {
    if (!page.properties) return {};
    std::optional<std::size_t> found = page.properties->find(ids.description.name);
    return found ? rich_text_member(page.properties->compact(*found), "rich_text") : std::string();
}

// An entry of another type, or one lacking the member its type names, still gives a file, but
// without a url. A missing name becomes "file".
SkillPageFile read_skill_page_file(const PageFileEntry& entry) {
    SkillPageFile file;
    // The address is in the member named by the entry's type.
    const std::optional<PageFileLocation>* holder = nullptr;
    if (entry.type == "file") holder = &entry.file;
    else if (entry.type == "external") holder = &entry.external;
    else if (entry.type == "file_upload") holder = &entry.file_upload;
    if (holder != nullptr && *holder) file.url = (*holder)->url;
    file.name = entry.name.value_or("file");
    file.external = entry.type == "external";
    return file;
}

// A page without the property gives the same empty list as a page with no files attached.
std::vector<SkillPageFile> skill_page_files(const PageWithProperties& page, std::string_view files_name) {
    std::vector<SkillPageFile> files;
    std::optional<PagePropertyValue> property = page_property(page, files_name);
    if (!property || !property->files) return files;
    files.reserve(property->files->size());
    for (std::size_t i = 0; i < property->files->size(); ++i) {
        // Each entry was read as its record: it reads again.
        Result<PageFileEntry> entry = property->files->at(i);
        // An unreadable entry is replaced by a placeholder without a url, not dropped, so the
        // result has as many items as the property, in the same order.
        files.push_back(entry ? read_skill_page_file(*entry) : SkillPageFile{"file", std::nullopt, false});
    }
    return files;
}

// `page_id` serves only the error messages; the lookup goes by the page's parent. A page outside a
// data source is refused before any request is made, and a failed request is returned as its own
// error, distinct from the two "not a skill" answers.
Result<SkillPropertyIds> check_skill_page(const PublicApiClient& client, const PageWithProperties& page,
                                          std::string_view page_id) {
    if (!page.parent || !page.parent->data_source_id) {
        return CliError::other("Page `" + std::string(page_id) + "` is not in a database, so it is not a skill.",
                               "Skills are pages in a skills database (Description and Files properties).");
    }
    VLX_TRY_ASSIGN(DataSourceSchema data_source, skills::get_data_source(client, *page.parent->data_source_id));
    auto ids = detect_skill_property_ids(data_source);
    if (!ids) {
        return CliError::other("Page `" + std::string(page_id) + "` is in `" + data_source_title(data_source) +
                                   "`, which is not a skills database.",
                               "A skills database has Description (text) and Files (file) properties.");
    }
    return std::move(*ids);
}

}  // namespace vlx::skills
