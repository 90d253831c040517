// `vlx skills`: move skills between a workspace's skills databases and local skill directories.
#pragma once

#include "commands/shared/data_sources/data_source_ids.h"
#include "commands/skills/args.h"
#include "error.h"

namespace vlx::skills {

// Runs the chosen subcommand: download, upload or create.
Status run(const Args& args, const CommandContext& scope);

// `vlx skills create <db> [directory]`: a new skill page in a skills database; the page's ID is
// recorded in SKILL.md.
Status run_create(const CreateArgs& args, const CommandContext& scope);

// `vlx skills upload [directory] [--page]`: replaces the content, Description and Files of the
// skill's existing page.
Status run_upload(const UploadArgs& args, const CommandContext& scope);

// `vlx skills download <page> [directory] [--force]`: rebuilds the skill directory from its page.
Status run_download(const DownloadArgs& args, const CommandContext& scope);

// "`<directory>` is not a directory." unless the path (links followed) is a directory.
Status require_skill_directory(const std::filesystem::path& directory);

}  // namespace vlx::skills
