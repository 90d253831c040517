// `vlx vellix-as-code new`: a project from the as-code template, with git and
// the dependencies set up on request.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "commands/context.h"
#include "commands/vellix_as_code/args.h"
#include "error.h"
#include "project/package_manager.h"
#include "project/scaffold.h"

namespace vlx::vellix_as_code {

Status run_new(const NewArgs& args, const CommandContext& ctx);

// VELLIX_VAC_TEMPLATE_URL when set, else the template repository's main-branch archive.
std::string template_url();

// Unpacks the template into the directory (created when missing, all or nothing): once the
// archive has passed and before anything reaches the directory, conflicts are confirmed, git
// and the install chosen and the tree checked. Then runs git init and the install as asked.
// Answers the project's package manager and whether it installed, or none when the user
// cancelled.
Result<std::optional<std::pair<PackageManager, bool>>> set_up_project(const std::filesystem::path& archive,
                                                                      const ProjectDirectory& dir, const NewArgs& args);

}  // namespace vlx::vellix_as_code
