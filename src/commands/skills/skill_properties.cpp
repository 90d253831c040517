/*
 * Builds the JSON property values for a skill page from its description and the other files in its
 * directory. The files are collected, packed into one archive in a temporary directory and
 * uploaded, and the returned upload ID goes into the Files value. The page itself is not changed
 * here; the caller sends the returned object.
 */
#include "commands/skills/skill_properties.h"

#include "commands/skills/api.h"
#include "commands/skills/skill_archive.h"
#include "status.h"
#include "util/temp_file.h"

namespace vlx::skills {

using Json = nlohmann::json;

Json skill_description_value(std::string_view description) {
    Json element = {{"text", {{"content", std::string(description)}}}, {"type", "text"}};
    // Json::array is spelled out because a bare braced list around a single element can be read as
    // that element instead of a list holding it.
    return {{"rich_text", Json::array({std::move(element)})}};
}

Result<Json> build_skill_properties(const PublicApiClient& client, std::string_view description,
                                    const std::filesystem::path& directory, const SkillPropertyIds& ids) {
    Json properties = Json::object();
    properties[ids.description.id] = skill_description_value(description);
    // Collected even when there is no Files property, because the warning needs the count. A
    // failure here therefore ends the call in that case too.
    VLX_TRY_ASSIGN(std::vector<SkillArchiveFile> files, collect_skill_files(directory));
    if (!ids.files) {
        if (!files.empty()) {
            print_warning("Skipping " + std::to_string(files.size()) +
                          " file(s): the skills database has no files property.");
        }
        return properties;
    }
    if (files.empty()) {
        properties[ids.files->id] = {{"files", Json::array()}};
        return properties;
    }
    // Stays in scope until the function returns, so the archive's directory outlasts the upload
    // that reads from it.
    auto scratch = TempDir::create(".tmp");
    if (!scratch) {
        return CliError::io("Failed to create a temporary directory for the attachment archive",
                            scratch.error().cause());
    }
    const std::filesystem::path archive = scratch->path() / SKILL_FILES_ARCHIVE_NAME;
    VLX_TRY(write_skill_archive(files, archive));
    auto upload_id = skills::upload_file(client, archive);
    if (!upload_id) {
        return std::move(upload_id).error().with_hint("The failure occurred while uploading `skill-files.zip`.");
    }
    Json entry = {{"file_upload", {{"id", upload_id.value()}}},
                  {"name", std::string(SKILL_FILES_ARCHIVE_NAME)},
                  {"type", "file_upload"}};
    properties[ids.files->id] = {{"files", Json::array({std::move(entry)})}};
    return properties;
}

}  // namespace vlx::skills
