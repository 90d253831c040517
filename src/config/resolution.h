// Which workspace and token a command uses: from the environment variables,
// the project file (workers.json) and the saved configuration, in that
// order; the sign-in errors with their hints; workspace names for messages;
// and the warnings login prints when something overrides its choice.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/environment.h"
#include "config/workers_local_config.h"
#include "error.h"

namespace vlx {

// Where a command's workspace came from.
enum class WorkspaceSource { Env, WorkersConfig, GlobalDefault };

struct ResolvedWorkspace {
    std::string id;
    WorkspaceSource source;
};

// What the internal RPC client needs.
struct ApiCredentials {
    std::string base_url;
    std::string workspace_id;
    std::string token;
};

// VELLIX_WORKSPACE_ID, else the project file's non-empty workspaceId, else the
// environment's default in config.json; otherwise the Auth error
// "No workspace selected.". A project file that cannot be read or parsed is
// an error here.
Result<ResolvedWorkspace> resolve_workspace(Environment environment, const ProjectConfig& project);
Result<std::string> resolve_workspace_id(Environment environment, const ProjectConfig& project);

// VELLIX_API_TOKEN, else the token saved for the workspace; otherwise the Auth
// error "No auth token found for the current workspace.".
Result<std::string> saved_token_for_workspace(std::string_view workspace_id);

// VELLIX_API_TOKEN without resolving anything, else the saved token of the
// resolved workspace.
Result<std::string> resolve_api_token(Environment environment, const ProjectConfig& project);

// The internal base URL, the caller's workspace (or the resolved one, even
// with VELLIX_API_TOKEN set) and its token.
Result<ApiCredentials> resolve_api_credentials(Environment environment, const ProjectConfig& project,
                                               const std::optional<std::string>& workspace_id);

// The hint, followed on a second line by a note on the sandbox of an outside
// coding agent when that sandbox is active (CODEX_CI=1, CODEX_SANDBOX=seatbelt).
std::string missing_credentials_hint(std::string_view hint);

// "<name> (<id>)" when the workspace is remembered with a non-empty name for
// the environment, else the ID. Never fails.
std::string workspace_display_name(Environment environment, std::string_view workspace_id);

// The warning that VELLIX_API_TOKEN overrides saved credentials, when it is set.
void warn_env_token_precedence();

// The warning that VELLIX_WORKSPACE_ID or the project file selects another
// workspace than the new default `workspace_id`.
void warn_if_workspace_overridden(Environment environment, const ProjectConfig& project, std::string_view workspace_id);

}  // namespace vlx
