/*
 * Does the work on SKILL.md that touches the file system: reading it from a skill directory,
 * checking a parsed skill against the naming and content rules, and recording a page ID in the
 * file. Reading and recording load the text here and leave its interpretation to parse_skill_md
 * and with_skill_md_page_id. Parsing demands only a name, so a skill that was read successfully
 * can still fail validate_skill_md.
 */
#include "commands/skills/skill_md.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/paths.h"
#include "status.h"
#include "util/atomic_file.h"
#include "util/file_read.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace vlx::skills {

namespace fs = std::filesystem;

namespace {

// Counted in characters, not bytes. The error message in validate_skill_md spells the number out,
// so change both together.
constexpr std::size_t kMaxDescriptionLength = 1024;

std::string spec_suffix(std::string_view before, std::string_view after) {
    return std::string(before) + std::string(AGENT_SKILLS_SPEC_URL) + std::string(after);
}

CliError name_error(std::string message) {
    return CliError::other(std::move(message),
                           spec_suffix("Skill names must be 1-64 characters of lowercase letters, digits, and hyphens, "
                                       "without leading, trailing, or consecutive hyphens (",
                                       ")."));
}

}  // namespace

Result<SkillMd> read_skill_md(const fs::path& directory) {
    const fs::path path = directory / SKILL_MD_FILE_NAME;
    struct stat st {};
    // stat follows links, so a link to a regular file is accepted. A missing file, a directory of
    // that name and a path that cannot be examined all get the same message.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return CliError::other("No SKILL.md found in `" + display_path(directory) + "`.",
                               spec_suffix("A skill directory must contain a SKILL.md file. See ", "."));
    }
    VLX_TRY_ASSIGN(std::string text, read_utf8_file(path));
    return parse_skill_md(text);
}

// Stops at the first broken rule, so one run reports one error. The order matters: the length
// check rules out an empty name before front() and back() are called on it.
Status validate_skill_md(const SkillMd& skill, const fs::path& directory) {
    const std::string& name = skill.name;
    const std::size_t length = utf8_char_count(name);
    if (length < 1 || length > SKILL_NAME_MAX_LENGTH) {
        return name_error("Skill name `" + name + "` must be 1-64 characters, but is " + std::to_string(length) +
                          " characters.");
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') continue;
        // Every byte before i was plain ASCII, so i is the start of a character and the message
        // can quote it whole, even when it is several bytes long.
        return name_error("Skill name `" + name + "` contains `" + std::string(utf8_first_char(name.substr(i))) +
                          "`, which is not allowed.");
    }
    if (name.front() == '-' || name.back() == '-') {
        return name_error("Skill name `" + name + "` must not start or end with a hyphen.");
    }
    if (name.find("--") != std::string::npos) {
        return name_error("Skill name `" + name + "` must not contain consecutive hyphens.");
    }
    if (trim_unicode_whitespace(skill.description).empty()) {
        return CliError::other("Skill description is empty.",
                               spec_suffix("Add a non-empty `description:` to the SKILL.md frontmatter describing "
                                           "what the skill does and when to use it (",
                                           ")."));
    }
    // Counts the description as written, so surrounding whitespace that the blank test ignored
    // does use up the limit.
    const std::size_t description_length = utf8_char_count(skill.description);
    if (description_length > kMaxDescriptionLength) {
        return CliError::other(
            "Skill description is " + std::to_string(description_length) + " characters, but the maximum is 1024.",
            spec_suffix("Shorten the `description:` in the SKILL.md frontmatter (", ")."));
    }
    if (trim_unicode_whitespace(skill.body).empty()) {
        return CliError::other("SKILL.md has no content below the frontmatter.",
                               "Add the skill instructions after the closing `---` line.");
    }
    std::error_code ec;
    // Resolving the path turns "." and links into the real directory name, so running inside
    // pdf-tools compares "pdf-tools", not ".". When the path cannot be resolved, or is the root
    // and has no last part, the comparison is skipped, as it would only give a warning.
    fs::path canonical = fs::canonical(directory, ec);
    if (!ec && canonical.has_filename()) {
        std::string last = utf8_lossy(canonical.filename().string());
        if (last != name) {
            print_warning("Directory `" + last + "` does not match the skill name `" + name +
                          "`; the agentskills spec expects them to match.");
        }
    }
    return {};
}

// The new text is complete before the write begins, so a file that cannot be read or has no front
// matter block is left as it was.
Status write_skill_md_page_id(const fs::path& path, std::string_view page_id) {
    VLX_TRY_ASSIGN(std::string text, read_utf8_file(path));
    VLX_TRY_ASSIGN(std::string updated, with_skill_md_page_id(text, page_id));
    OsStatus written = write_file_atomically(path, updated, {.keep_existing_mode = true});
    if (!written) return CliError::io("Failed to write " + display_path(path), written.cause());
    return {};
}

}  // namespace vlx::skills
