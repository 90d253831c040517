// What `workers deploy` and `apps deploy` print around a deploy: the workspace line before it, and
// after it the summary of the finished deploy and the page where an app is installed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/shared/deploy/deploy.h"
#include "config/environment.h"
#include "error.h"
#include "output.h"
#include "records/capabilities.h"

namespace vlx::shared::deploy {

// "Deploying to workspace: <name>" on standard error (the workspace's name as
// remembered for the environment, else its ID); nothing when the workspace was
// just picked interactively.
void print_deploy_workspace(Environment environment, std::string_view workspace_id,
                            const std::optional<std::string>& picked);

// The page where a person installs an app into a workspace:
// "<base>/apps/<app id>/install", with "?spaceId=<workspace id>" when one is
// given (the ID encoded as a path segment, the workspace as a query value).
std::string app_install_url(std::string_view base_url, std::string_view app_id,
                            const std::optional<std::string>& workspace_id);

struct DeployResult {
    std::string worker_id;
    std::string base_url;
    std::vector<Capability> previous_capabilities;
    std::vector<Capability> capabilities;
    std::vector<DatabaseLink> previous_database_links;
    std::vector<DatabaseLink> database_links;
    std::vector<DeployWarning> warnings;
    bool is_app = false;
    bool is_update = false;
};

// Databases grouped by URL (ascending), each with its sync keys (ascending, repeats kept).
std::vector<std::pair<std::string, std::vector<std::string>>> group_database_links_by_url(
    const std::vector<DatabaseLink>& links);

// The human summary: what changed, where the worker lives, what to do next.
void print_deploy_summary_text(StyledStream& out, const DeployResult& result);

// The summary in the output mode (JSON document, plain lines, or the human
// text on standard error), then the service's warnings.
Status print_deploy_summary(const DeployResult& result, OutputMode mode);

}  // namespace vlx::shared::deploy
