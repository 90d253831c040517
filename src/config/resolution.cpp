/*
 * Settles the workspace and token for a command by asking each source in turn and stopping at the
 * first that answers. A source with nothing to offer lets the search go on, while one that fails
 * to load ends it with its error. The workspace is found first, since saved tokens are looked up
 * by its ID; a token from the environment needs no such lookup. The warnings at the end follow the
 * same precedence but swallow errors, as they only inform.
 */
#include "config/resolution.h"

#include "config/global_config.h"
#include "config/token_store.h"
#include "config/workers_local_config.h"
#include "config/workspaces.h"
#include "status.h"
#include "util/env.h"

namespace vlx {

namespace {

constexpr std::string_view kSandboxNote =
    "The seatbelt sandbox policy is active, which may be blocking keychain access. This command may work if run "
    "outside the sandbox. Alternatively, the user can log in with `VELLIX_KEYRING=0 vlx login` and set "
    "VELLIX_KEYRING=0 via shell_environment_policy in their Codex config. See: "
    "https://github.com/openai/codex/blob/main/docs/config.md#shell_environment_policy";

// The project file's workspace, when the file exists and names a non-empty one.
Result<std::optional<std::string>> project_workspace(const ProjectConfig& project) {
    VLX_TRY_ASSIGN(auto config, project.load());
    // An empty ID counts as none, so resolve_workspace goes on to the global default instead of
    // returning an empty workspace. A load error has already been passed on by the line above.
    if (config && config->workspace_id && !config->workspace_id->empty()) return config->workspace_id;
    return std::optional<std::string>();
}

}  // namespace

std::string missing_credentials_hint(std::string_view hint) {
    // Both values must match exactly: CODEX_CI=true, for one, gets the plain hint.
    if (env_raw("CODEX_CI") == "1" && env_raw("CODEX_SANDBOX") == "seatbelt") {
        return std::string(hint) + "\n" + std::string(kSandboxNote);
    }
    return std::string(hint);
}

Result<ResolvedWorkspace> resolve_workspace(Environment environment, const ProjectConfig& project) {
    // Returning here leaves the project file and config.json unopened, so a broken one cannot fail
    // a command whose workspace comes from the variable.
    if (auto id = env_setting("VELLIX_WORKSPACE_ID")) return ResolvedWorkspace{*id, WorkspaceSource::Env};
    VLX_TRY_ASSIGN(auto from_project, project_workspace(project));
    if (from_project) return ResolvedWorkspace{*from_project, WorkspaceSource::WorkersConfig};
    VLX_TRY_ASSIGN(auto config, GlobalConfig::load());
    // Defaults are kept per environment under its as_str() text, so one chosen for another
    // environment is not picked up here.
    auto found = config.default_workspace_ids.find(std::string(environment.as_str()));
    if (found != config.default_workspace_ids.end()) {
        return ResolvedWorkspace{found->second, WorkspaceSource::GlobalDefault};
    }
    return CliError::auth("No workspace selected.",
                          missing_credentials_hint("Run `vlx login` first, or set VELLIX_WORKSPACE_ID."));
}

Result<std::string> resolve_workspace_id(Environment environment, const ProjectConfig& project) {
    VLX_TRY_ASSIGN(auto workspace, resolve_workspace(environment, project));
    return std::move(workspace.id);
}

Result<std::string> saved_token_for_workspace(std::string_view workspace_id) {
    // The variable's token is returned whatever workspace_id is, and before the store is touched,
    // so a locked keychain does not matter while it is set.
    VLX_TRY_ASSIGN(auto from_env, env_api_token());
    if (from_env) return std::move(*from_env);
    VLX_TRY_ASSIGN(auto token, load_token(workspace_id));
    if (token) return std::move(*token);
    return CliError::auth("No auth token found for the current workspace.",
                          missing_credentials_hint("Run `vlx login` first, or set VELLIX_API_TOKEN."));
}

Result<std::string> resolve_api_token(Environment environment, const ProjectConfig& project) {
    // Asked before the workspace is resolved, so a token from the environment works even when no
    // workspace is selected. Moving this below resolve_workspace would turn that case into "No
    // workspace selected.".
    VLX_TRY_ASSIGN(auto from_env, env_api_token());
    if (from_env) return std::move(*from_env);
    VLX_TRY_ASSIGN(auto workspace, resolve_workspace(environment, project));
    return saved_token_for_workspace(workspace.id);
}

Result<ApiCredentials> resolve_api_credentials(Environment environment, const ProjectConfig& project,
                                               const std::optional<std::string>& workspace_id) {
    std::string base_url = internal_api_base_url(environment);
    std::string id;
    if (workspace_id) {
        // The caller's ID is taken as given and skips resolution, so neither VELLIX_WORKSPACE_ID
        // nor the project file can replace it.
        id = *workspace_id;
    } else {
        VLX_TRY_ASSIGN(auto workspace, resolve_workspace(environment, project));
        id = std::move(workspace.id);
    }
    // Has to come before the return, which moves `id` away.
    VLX_TRY_ASSIGN(auto token, saved_token_for_workspace(id));
    return ApiCredentials{std::move(base_url), std::move(id), std::move(token)};
}

std::string workspace_display_name(Environment environment, std::string_view workspace_id) {
    // Without a usable list the ID alone is returned, so a message can still be printed. An entry
    // "ws1" named "Team" gives "Team (ws1)"; with an empty name it gives "ws1".
    auto entries = cached_workspaces_for_environment(environment);
    if (entries) {
        for (const auto& entry : *entries) {
            if (entry.id == workspace_id && !entry.name.empty()) {
                return entry.name + " (" + std::string(workspace_id) + ")";
            }
        }
    }
    return std::string(workspace_id);
}

void warn_env_token_precedence() {
    // Tests only that the variable is set, not that its token passes the check in env_api_token.
    if (env_setting("VELLIX_API_TOKEN")) {
        print_warning("VELLIX_API_TOKEN is set and takes precedence over saved credentials.");
    }
}

void warn_if_workspace_overridden(Environment environment, const ProjectConfig& project,
                                  std::string_view workspace_id) {
    if (auto other = env_setting("VELLIX_WORKSPACE_ID")) {
        // Returns without looking at the project file, even if that names another workspace: the
        // variable outranks it, so commands will use the new default's workspace anyway.
        if (*other == workspace_id) return;
        std::string other_name = workspace_display_name(environment, *other);
        print_warning("Default workspace set to " + workspace_display_name(environment, workspace_id) +
                      ", but VELLIX_WORKSPACE_ID is set to " + other_name + ". Commands will use " + other_name +
                      " until the variable is unset.");
        return;
    }
    auto from_project = project_workspace(project);
    // The order of the tests matters: the result must hold a value before the optional inside is
    // read, and the optional before the ID. A project file that fails to load gives no warning
    // here; resolve_workspace reports that error when it gets to the file.
    if (!from_project || !*from_project || **from_project == workspace_id) return;
    std::string file = project.path() ? project.path()->string() : std::string("workers.json");
    std::string other_name = workspace_display_name(environment, **from_project);
    print_warning("Default workspace set to " + workspace_display_name(environment, workspace_id) + ", but " + file +
                  " selects " + other_name + ". Commands in this project will use " + other_name + " until " + file +
                  " is updated or removed.");
}

}  // namespace vlx
