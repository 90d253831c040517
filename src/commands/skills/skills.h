// `vlx skills`: move skills between a workspace's skills databases and local skill directories.
#pragma once

#include "commands/datasources/data_source_ids.h"
#include "commands/skills/args.h"
#include "error.h"

namespace vlx {

// Runs the chosen subcommand: download, upload or create.
Status run_skills_command(const SkillsArgs& args, const CommandContext& scope);

// `vlx skills create <db> [directory]`: a new skill page in a skills database; the page's ID is
// recorded in SKILL.md.
Status run_skills_create(const SkillsCreateArgs& args, const CommandContext& scope);

// `vlx skills upload [directory] [--page]`: replaces the content, Description and Files of the
// skill's existing page.
Status run_skills_upload(const SkillsUploadArgs& args, const CommandContext& scope);

// `vlx skills download <page> [directory] [--force]`: rebuilds the skill directory from its page.
Status run_skills_download(const SkillsDownloadArgs& args, const CommandContext& scope);

// "`<directory>` is not a directory." unless the path (links followed) is a directory.
Status require_skill_directory(const std::filesystem::path& directory);

}  // namespace vlx
