// `vlx skills upload`.
#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "commands/shared/ids/ids.h"
#include "commands/shared/pages/page_answers.h"
#include "commands/skills/api.h"
#include "commands/skills/skill_database.h"
#include "commands/skills/skill_md.h"
#include "commands/skills/skill_properties.h"
#include "commands/skills/skills.h"
#include "output.h"
#include "status.h"
#include "util/display_text.h"

namespace vlx::skills {

using Json = nlohmann::json;

namespace {

// The page to upload to: --page, else the front matter's `vellix_page_id` read as an ID or link.
Result<std::string> resolve_upload_page_id(const std::optional<std::string>& page, const SkillMd& skill) {
    // With --page given, the front matter is not looked at, so an invalid `vellix_page_id` there
    // cannot block the upload.
    if (page) return *page;
    if (!skill.vellix_page_id) {
        return CliError::other("SKILL.md has no `vellix_page_id` and no --page was given.",
                               "Pass --page <page-id-or-url>, or download the skill with `vlx skills download` "
                               "first (it records the page ID in the frontmatter).");
    }
    // A blank value never gets this far, because parse_skill_md treats it as absent.
    auto parsed = shared::ids::parse_skill_page_arg(*skill.vellix_page_id);
    if (!parsed) {
        return CliError::other("Invalid `vellix_page_id` in SKILL.md: " + parsed.message(),
                               "Fix or remove the `vellix_page_id` frontmatter line, or pass --page explicitly.");
    }
    return std::move(parsed).value();
}

Json replace_content_request(const std::string& markdown, bool allow_deleting_content) {
    return {{"replace_content", {{"allow_deleting_content", allow_deleting_content}, {"new_str", markdown}}},
            {"type", "replace_content"}};
}

}  // namespace

// Runs the local checks first, then looks up the page and its database, and only then sends
// changes. The page is changed by two separate requests, content before properties, with nothing
// to undo the first if the second fails.
Status run_upload(const UploadArgs& args, const CommandContext& scope) {
    const std::filesystem::path directory = args.directory.value_or(".");
    VLX_TRY(require_skill_directory(directory));
    VLX_TRY_ASSIGN(SkillMd skill, read_skill_md(directory));
    VLX_TRY(validate_skill_md(skill, directory));
    VLX_TRY_ASSIGN(std::string page_id, resolve_upload_page_id(args.page, skill));

    VLX_TRY_ASSIGN(PublicApiSession api, scope.public_api(args.vellix_version));
    const PublicApiClient& client = api.client;
    VLX_TRY_ASSIGN(PageWithProperties page, skills::get_page(client, page_id));
    VLX_TRY_ASSIGN(SkillPropertyIds ids, check_skill_page(client, page, page_id));

    const std::string title = skill_page_title(page);
    // The title is turned into a skill name before comparing, so a page titled "PDF Tools" matches
    // the local name `pdf-tools` without a warning.
    if (skill_name_from_title(title) != skill.name) {
        print_warning("Local skill name `" + skill.name + "` does not match the page title `" +
                      safe_display_text(title) +
                      "`. Upload does not rename pages; rename the page in Vellix to change the skill name.");
    }

    // Must come before the first PATCH: packing or uploading the files can fail, and at this point
    // the page is still untouched.
    VLX_TRY_ASSIGN(Json properties, build_skill_properties(client, skill.description, directory, ids));
    VLX_TRY(fetch_public_answer<json::RawValue>(client, "PATCH", shared::pages::page_path(page_id, "/markdown"),
                                                replace_content_request(skill.body, args.allow_deleting_content),
                                                "Failed to parse the update page content response"));
    auto updated = fetch_public_answer<json::RawValue>(client, "PATCH", shared::pages::page_path(page_id),
                                                       Json{{"properties", std::move(properties)}},
                                                       "Failed to parse the update page properties response");
    if (!updated) {
        // The content is already replaced by now, so the hint says which half is missing. Running
        // the command again sends both halves anew.
        return std::move(updated).error().with_hint("The page content was already updated, but the description and "
                                                    "files were not. Re-run `vlx skills upload` to retry.");
    }

    // An unset optional compares unequal to any string, so a SKILL.md without a page ID gets one
    // here. The comparison is textual: a recorded link to the same page also differs from its ID
    // and is replaced. Without --page the file is left alone.
    if (args.page && skill.vellix_page_id != page_id) {
        if (Status recorded = write_skill_md_page_id(directory / SKILL_MD_FILE_NAME, page_id); !recorded) {
            // Only a warning, since the page has been fully updated by this point and the command
            // has done its main work.
            print_warning("Uploaded to page " + page_id +
                          ", but failed to record it in SKILL.md: " + recorded.error().message());
        }
    }

    switch (args.output.mode()) {
        // Prints the answer to the properties request; the answer to the content request is not
        // kept.
        case OutputMode::Json: return print_json(updated.value(), "Failed to serialize the upload response");
        case OutputMode::Plain: return write_stdout_exact(Exact::PlainLines, page_id + "\n");
        case OutputMode::Human: print_success("Uploaded skill \"" + skill.name + "\" to page " + page_id); return {};
    }
    return {};
}

}  // namespace vlx::skills
