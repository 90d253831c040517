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

// A finished deploy; the capability lists and the warnings are kept as the answers' text.
struct DeployResult {
    std::string worker_id;
    std::string base_url;
    std::string workspace_id;  // where the webhook URLs lead
    json::RawList<Capability> previous_capabilities;
    json::RawList<Capability> capabilities;       // as fetched after the deploy
    std::optional<std::string> webhook_base_url;  // of the fetched capabilities' webhook URLs
    std::vector<DatabaseLink> previous_database_links;
    std::vector<DatabaseLink> database_links;
    json::RawList<DeployWarning> warnings;
    bool is_app = false;
    bool is_update = false;

    // Fetched capability i, its empty webhook URLs filled from its unique webhook IDs.
    Result<Capability> capability(std::size_t i) const;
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
