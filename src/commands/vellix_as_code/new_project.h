// `vlx vellix-as-code new`: a project from the as-code template, with git and
// the dependencies set up on request.
#pragma once

#include <filesystem>
#include <string>

#include "commands/context.h"
#include "commands/vellix_as_code/args.h"
#include "error.h"
#include "project/package_manager.h"
#include "project/scaffold.h"

namespace vlx::vellix_as_code {

Status run_new(const NewArgs& args, const CommandContext& ctx);

// VELLIX_VAC_TEMPLATE_URL when set, else the template repository's main-branch archive.
std::string template_url();

// Unpacks the template into `target` (created when missing), checks it, runs
// git init and the install as asked, and returns the project's package manager.
Result<PackageManager> set_up_project(const std::filesystem::path& archive, const std::filesystem::path& target,
                                      const GitChoice& git, bool install);

}  // namespace vlx::vellix_as_code
