// `vlx apps new`: a new app project from one of the app templates of the
// cookbook repository on the code host, taken from the archive of a branch
// (main, or VELLIX_COOKBOOK_BRANCH).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/apps/args.h"
#include "commands/context.h"
#include "error.h"
#include "project/worker_templates.h"

namespace vlx::apps {

inline constexpr std::string_view kDefaultAppTemplate = "apps-default";

// Why a `--template` value cannot name an app template directory (empty, or
// holding "/", "\" or ".."), or none when it can.
std::optional<std::string> app_template_name_problem(std::string_view name);

// Whether a branch name holds a character Git refuses in refs: controls
// (also DEL and the C1 controls) or invalid UTF-8, space, ~ ^ : ? * [ and backslash.
bool has_forbidden_ref_char(std::string_view branch);

// "refs/heads/<branch>" for VELLIX_COOKBOOK_BRANCH (none: main), or the
// error for a name Git would not accept as a branch.
Result<std::string> cookbook_branch_ref(const std::optional<std::string>& branch);

// Where the template comes from: the archive of `ref` (each "/"-separated
// part percent-encoded) and the directory apps/templates/<template>.
Result<TemplateLocation> cookbook_app_template_source(const std::optional<std::string>& template_name,
                                                      std::string_view ref);

Status run_new(const NewArgs& args, const CommandContext& ctx);

}  // namespace vlx::apps
