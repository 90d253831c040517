// The pieces of `vlx skills download` that stand on their own: naming attachments on disk and
// moving the finished skill directory into place.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"
#include "util/temp_file.h"

namespace vlx::skills {

// The file name an attachment is written under: the part after its last "/" or "\", trimmed;
// none for an empty name, ".", ".." and SKILL.md in any letter case.
std::optional<std::string> attachment_file_name(std::string_view name);

CliError skill_directory_exists_error(const std::filesystem::path& target);

// Moves the finished `staging` directory to `target`. An existing target is refused unless
// `force`; then it is first moved into a backup directory beside it, put back if the move
// fails, and deleted once the new copy is in place. The final move never replaces anything that
// appeared at the target meanwhile.
Status install_skill_directory(TempDir staging, const std::filesystem::path& target, bool force);

}  // namespace vlx::skills
