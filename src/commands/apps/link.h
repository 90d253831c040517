// `vlx apps link`: binds the working directory to an app that already exists
// by creating the app project file. No request is sent and no token is needed.
#pragma once

#include <optional>
#include <string>

#include "commands/apps/args.h"
#include "commands/context.h"
#include "config/environment.h"
#include "config/resolution.h"
#include "error.h"

namespace vlx::apps {

// The workspace of the app: `--workspace-id` when given; else
// VELLIX_WORKSPACE_ID (checked to be a workspace ID); else the one signed-in
// workspace of the environment, or the one picked at a terminal when there are
// several.
Result<std::string> select_link_workspace(Environment environment, const std::optional<std::string>& workspace_id);

// The new project file's text: version, environment, workspaceId and appId,
// pretty, without a final line feed.
Result<std::string> linked_app_config_text(Environment environment, const std::string& workspace_id,
                                           const std::string& app_id);

// Selects the workspace and publishes the project file at `config_path`
// complete or not at all, never replacing a file already there.
Status run_link(const LinkArgs& args, const CommandContext& ctx);

}  // namespace vlx::apps
