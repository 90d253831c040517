// SKILL.md: the file that names and describes a skill. Markdown opened by a YAML front matter
// block between two "---" lines:
//
//   ---
//   name: pdf-tools
//   description: Fill in and merge PDF forms.
//   vellix_page_id: 0f4c...            (the skill's page, once it has one)
//   ---
//
//   Instructions for the agent...
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace vlx::skills {

// The public Agent Skills specification, named in hints and the skills help.
inline constexpr std::string_view AGENT_SKILLS_SPEC_URL = "https://agentskills.io/specification";

// The file name inside a skill directory.
inline constexpr std::string_view SKILL_MD_FILE_NAME = "SKILL.md";

// The longest skill name, in bytes.
inline constexpr std::size_t SKILL_NAME_MAX_LENGTH = 64;

struct SkillMd {
    std::string name;         // as written (not trimmed)
    std::string description;  // as written; empty when absent
    std::string body;         // the Markdown below the front matter
    // Absent when the key is absent or blank.
    std::optional<std::string> vellix_page_id;
};

// Reads `<directory>/SKILL.md`. Fails when the file is missing, is not UTF-8, has no front
// matter block, its front matter is not a YAML mapping, or it names no skill.
Result<SkillMd> read_skill_md(const std::filesystem::path& directory);

// The same for the text of a SKILL.md.
Result<SkillMd> parse_skill_md(std::string_view text);

// Checks the name (1-64 of a-z, 0-9 and "-", no hyphen at either end or twice in a row), the
// description (not blank, at most 1024 characters) and the body (not blank). Warns when the
// directory's own name differs from the skill's.
Status validate_skill_md(const SkillMd& skill, const std::filesystem::path& directory);

// The text of a new SKILL.md: name, description and the page ID when there is one, then the
// body with one final line feed.
Result<std::string> render_skill_md(const SkillMd& skill);

// Sets the page ID of an existing SKILL.md: every `vellix_page_id` line of the front matter is
// dropped and one new line is put last in it; every other byte stays. The file is replaced
// atomically and keeps its mode.
Status write_skill_md_page_id(const std::filesystem::path& path, std::string_view page_id);

// The text of a SKILL.md with its page ID line set, as write_skill_md_page_id writes it.
Result<std::string> with_skill_md_page_id(std::string_view text, std::string_view page_id);

// The skill name a page title gives: lower case, every run of other characters one hyphen, at
// most 64 characters, no hyphen at either end; "untitled-skill" when nothing is left.
std::string skill_name_from_title(std::string_view title);

}  // namespace vlx::skills
