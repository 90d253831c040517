// `vlx skills create`.
#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "commands/skills/api.h"
#include "commands/skills/skill_database.h"
#include "commands/skills/skill_md.h"
#include "commands/skills/skill_properties.h"
#include "commands/skills/skills.h"
#include "output.h"
#include "public_api/response.h"
#include "records/pages.h"
#include "status.h"
#include "util/display_text.h"

namespace vlx::skills {

using Json = nlohmann::json;

namespace {

// For "demo" this gives {"title": [{"text": {"content": "demo"}, "type": "text"}]}. Json::array is
// spelled out because plain braces around a single JSON value can be taken as that value instead
// of a list of one.
Json title_value(const std::string& name) {
    Json element = {{"text", {{"content", name}}}, {"type", "text"}};
    return {{"title", Json::array({std::move(element)})}};
}

}  // namespace

Status run_create(const CreateArgs& args, const CommandContext& scope) {
    const std::filesystem::path directory = args.directory.value_or(".");
    // The local checks come before the session is opened, so a bad directory or SKILL.md fails
    // without a request.
    VLX_TRY(require_skill_directory(directory));
    VLX_TRY_ASSIGN(SkillMd skill, read_skill_md(directory));
    VLX_TRY(validate_skill_md(skill, directory));
    // Guards against duplicates: a successful run records the page ID in SKILL.md, and a second
    // run then stops here.
    if (skill.vellix_page_id) {
        return CliError::other("SKILL.md is already linked to page `" + *skill.vellix_page_id + "`.",
                               "Use `vlx skills upload` to update the existing skill, or remove the `vellix_page_id` "
                               "line from the frontmatter to create a new page.");
    }

    VLX_TRY_ASSIGN(PublicApiSession api, scope.public_api(args.vellix_version));
    const PublicApiClient& client = api.client;
    VLX_TRY_ASSIGN(std::string data_source_id,
                   shared::data_sources::resolve_database_data_source_id(args.vellix_version, args.db, scope));
    VLX_TRY_ASSIGN(DataSourceSchema data_source, skills::get_data_source(client, data_source_id));
    // The title of the database, not of the skill, made fit for display; it is used in messages
    // and not sent back.
    const std::string title = safe_display_text(data_source_title(data_source));
    auto ids = detect_skill_property_ids(data_source);
    if (!ids) {
        return CliError::other("`" + title + "` is not a skills database.",
                               "A skills database has Description (text) and Files (file) properties. Pass a link to "
                               "a skills database.");
    }

    // Must follow the check above, as `ids` is dereferenced here; a database of the wrong kind is
    // thus refused before the properties are built.
    VLX_TRY_ASSIGN(Json properties, build_skill_properties(client, skill.description, directory, *ids));
    properties["title"] = title_value(skill.name);
    // The parent is the data source resolved above, not the database as the user named it.
    // `properties` is moved from and must not be used afterwards.
    Json body = {{"markdown", skill.body},
                 {"parent", {{"data_source_id", data_source_id}}},
                 {"properties", std::move(properties)}};
    constexpr std::string_view context = "Failed to parse the create page response";
    // Kept raw so that JSON output can print the service's whole answer, while the next step
    // decodes only the ID from it.
    VLX_TRY_ASSIGN(json::RawValue answer,
                   fetch_public_answer<json::RawValue>(client, "POST", "/v1/pages", std::move(body), context));
    VLX_TRY_ASSIGN(PageAnswerId created, decode_public_answer<PageAnswerId>(answer, context));
    if (!created.id) return CliError::api("Create page response did not include an `id`.");
    const std::string page_id = std::move(*created.id);
    // Only for messages; SKILL.md and plain output get the ID as the service gave it.
    const std::string shown_id = safe_display_text(page_id);

    const std::filesystem::path skill_md_path = directory / SKILL_MD_FILE_NAME;
    // The page exists by now, so a failure must say so and name the ID: without that line in
    // SKILL.md, the check for a linked page would not stop a retry.
    if (Status recorded = write_skill_md_page_id(skill_md_path, page_id); !recorded) {
        return CliError::other("Created skill page " + shown_id + ", but failed to update " +
                                   display_path(skill_md_path) + ": " + recorded.error().message(),
                               "Add `vellix_page_id: " + shown_id +
                                   "` to the SKILL.md frontmatter manually; retrying `vlx skills create` would "
                                   "create a duplicate page.");
    }

    // Output comes after the ID is recorded, so a failed print still leaves SKILL.md linked to its
    // page.
    switch (args.output.mode()) {
        case OutputMode::Json: return print_json(answer, "Failed to serialize the create response");
        case OutputMode::Plain: return write_stdout_exact(Exact::PlainLines, page_id + "\n");
        case OutputMode::Human:
            print_success("Created skill \"" + skill.name + "\" in " + title + " (page " + shown_id + ")");
            return {};
    }
    // Reached only if the mode is none of the three cases.
    return {};
}

}  // namespace vlx::skills
