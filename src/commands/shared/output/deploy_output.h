// What `workers deploy` and `apps deploy` print and ask around a deploy: the
// workspace line, the `--name` rule for updates, the confirmation before a
// deploy that may release linked databases, the echo of the service's build
// stream, and the summary of the finished deploy.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/environment.h"
#include "config/workers_local_config.h"
#include "error.h"
#include "output.h"
#include "records/build_stream.h"
#include "records/capabilities.h"

namespace vlx::shared::output {

enum class DeployKind { Worker, App };

// One database that a sync capability of the worker writes to.
struct DatabaseLink {
    std::string key;
    std::string url;

    bool operator==(const DatabaseLink&) const = default;
};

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

// Refuses `--name` when the configuration records the worker to update.
Status check_deploy_name_for_update(const std::optional<WorkersLocalConfig>& config,
                                    const std::optional<std::string>& name, DeployKind kind);

// Asks on the terminal whether to go on with a deploy that may release the
// linked databases (default no); without a terminal, the error that asks for --yes.
Result<bool> confirm_release_linked_databases(const std::vector<DatabaseLink>& links, std::string_view worker_id,
                                              DeployKind kind);

// ---------------------------------------------------------------------------
// Build stream echo

template <class R>
struct BuildStreamContext {
    // The last result line of the stream, if any.
    std::optional<R> result;
    // "Worker" or "App": begins the message of a build error.
    std::string kind_label;
    // The hint of a build error.
    std::string failure_hint;
};

// Prints one log event: each non-blank line of its data, trimmed, after
// "[build:err]" (stream "stderr") or "[build:out]", dimmed.
void print_build_log_event(StyledStream& out, const BuildLogEvent& event);

// Handles one line of a build stream: blank and unreadable lines are skipped,
// log lines echoed, the result kept; an error line is echoed as
// "[build:error] <text>" and fails the build ("<kind> build failed: <text>").
Status handle_worker_build_stream_line(std::string_view line, StyledStream& out,
                                       BuildStreamContext<BuildResult>& context);
Status handle_app_build_stream_line(std::string_view line, StyledStream& out,
                                    BuildStreamContext<AppBuildResult>& context);

// The hint of a failed worker build.
inline constexpr std::string_view WORKER_BUILD_FAILURE_HINT =
    "Run `vlx workers runs list` to see recent runs, or `vlx workers runs logs <run-id>` to view logs.";

// ---------------------------------------------------------------------------
// Summary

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

}  // namespace vlx::shared::output
