// The property values of a skill page besides its title: the Description from SKILL.md, and the
// Files property pointing at a fresh upload of the skill's other files as `skill-files.zip`.
#pragma once

#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/skills/skill_database.h"
#include "error.h"
#include "public_api/client.h"

namespace vlx::skills {

// The Description value: one text element holding the whole description.
nlohmann::json skill_description_value(std::string_view description);

// The `properties` object of a skill page, keyed by the property IDs: the Description, and,
// when the database has a Files property, the uploaded archive of the skill's other files (an
// empty list when there are none, which clears an earlier attachment). Without a Files property
// nothing is uploaded and a warning counts the files left behind. Sends no page request.
Result<nlohmann::json> build_skill_properties(const PublicApiClient& client, std::string_view description,
                                              const std::filesystem::path& directory, const SkillPropertyIds& ids);

}  // namespace vlx::skills
