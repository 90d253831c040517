// The "Environment Variables:" blocks that close long help pages: every row
// written once here, grouped by variable, and the blocks that several command
// groups show alike. A block used by one group is composed from these rows
// where it is used.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "cli/help.h"

namespace vlx::shared::arguments {

inline constexpr std::string_view ENV_HEADING = "Environment Variables:";

// A variable and what it does for the command.
using EnvRow = std::pair<std::string_view, std::string_view>;

// Terminal output.
inline constexpr EnvRow FORCE_HYPERLINK_ROW{"FORCE_HYPERLINK",
                                            "Set to 1 to emit terminal hyperlinks, or 0 to disable them"};
inline constexpr EnvRow NO_COLOR_ROW{"NO_COLOR", "Disable color and automatic terminal hyperlinks"};
inline constexpr EnvRow NO_HYPERLINK_ROW{"NO_HYPERLINK", "Set to 1 to disable terminal hyperlinks unless forced"};
inline constexpr EnvRow EDITOR_ROW{"EDITOR", "Editor opened for interactive Markdown editing (fallback: vi)"};
inline constexpr EnvRow VISUAL_ROW{"VISUAL", "Preferred editor (checked before $EDITOR)"};

// VELLIX_API_BASE_URL
inline constexpr EnvRow API_BASE_URL_ROW{"VELLIX_API_BASE_URL",
                                         "Base URL for public API requests (default varies by --env)"};
inline constexpr EnvRow API_BASE_URL_NON_LOGIN_ROW{"VELLIX_API_BASE_URL",
                                                   "Base URL for non-login API requests (default varies by --env)"};
inline constexpr EnvRow API_BASE_URL_API_HOST_ROW{"VELLIX_API_BASE_URL",
                                                  "Base URL for separate API-host requests (default varies by --env)"};
inline constexpr EnvRow API_BASE_URL_KELT_ROW{"VELLIX_API_BASE_URL",
                                              "Base URL for Kelt requests (default varies by --env)"};
// The wording of the `vlx kelt` page itself.
inline constexpr EnvRow API_BASE_URL_KELT_GROUP_ROW{"VELLIX_API_BASE_URL",
                                                    "Base URL for KELT requests (default varies by --env)"};

// VELLIX_API_DOCS_BASE_URL
inline constexpr EnvRow API_DOCS_BASE_URL_ROW{"VELLIX_API_DOCS_BASE_URL",
                                              "Base URL for OpenAPI lookups used to resolve the latest version"};
// The wordings of `vlx api` and `vlx api ls`, which name the default.
EnvRow api_docs_base_url_row();
EnvRow api_ls_docs_base_url_row();

// VELLIX_API_TOKEN
inline constexpr EnvRow API_TOKEN_ROW{"VELLIX_API_TOKEN", "API token for authentication (overrides keychain)"};
inline constexpr EnvRow API_TOKEN_OVERRIDE_ROW{"VELLIX_API_TOKEN", "Override the token used for authentication"};
inline constexpr EnvRow API_TOKEN_ROTATE_ROW{"VELLIX_API_TOKEN", "Current token to rotate when --token-file isn't set"};
inline constexpr EnvRow API_TOKEN_PAGES_ROW{
    "VELLIX_API_TOKEN", "Public API integration token for authentication (required today for `vlx pages`)"};

// VELLIX_API_VERSION
inline constexpr EnvRow API_VERSION_ROW{"VELLIX_API_VERSION",
                                        "Vellix-Version header to send (same as --vellix-version)"};
inline constexpr EnvRow API_VERSION_OVERRIDE_ROW{"VELLIX_API_VERSION",
                                                 "Override the Vellix-Version header (same as --vellix-version)"};

// VELLIX_BASE_URL
inline constexpr EnvRow BASE_URL_LOGIN_ROW{"VELLIX_BASE_URL", "Base URL for login requests (default varies by --env)"};
inline constexpr EnvRow BASE_URL_WORKERS_ROW{"VELLIX_BASE_URL",
                                             "Base URL for workers requests (default varies by --env)"};
inline constexpr EnvRow BASE_URL_LOGIN_WORKERS_ROW{"VELLIX_BASE_URL",
                                                   "Base URL for login and workers requests (default varies by --env)"};

// VELLIX_ENV
inline constexpr EnvRow ENV_ROW{"VELLIX_ENV", "Environment to target: local, dev, stg, prod (same as --env)"};
inline constexpr EnvRow ENV_SAVED_TOKENS_ROW{"VELLIX_ENV",
                                             "Environment to target for saved workspace tokens (same as --env)"};
inline constexpr EnvRow ENV_OTHER_COMMANDS_ROW{"VELLIX_ENV",
                                               "Environment to target for other CLI commands (same as --env)"};

// VELLIX_HOME
inline constexpr EnvRow HOME_ROW{"VELLIX_HOME", "Override the CLI state root for cache and config"};
inline constexpr EnvRow HOME_AUTH_ROW{"VELLIX_HOME", "Override the CLI state root for config/auth state"};
inline constexpr EnvRow HOME_WORKSPACES_ROW{"VELLIX_HOME",
                                            "Override the CLI state root for config and cached workspaces"};
inline constexpr EnvRow HOME_CONFIG_DIR_ROW{"VELLIX_HOME", "Override config directory path"};
inline constexpr EnvRow HOME_API_ROW{"VELLIX_HOME",
                                     "Override the CLI state root (`vlx api` cache uses VELLIX_HOME/cache)"};
inline constexpr EnvRow HOME_API_LS_ROW{"VELLIX_HOME",
                                        "Override the CLI state root (`vlx api ls` cache uses VELLIX_HOME/cache)"};

// VELLIX_WORKSPACE_ID
inline constexpr EnvRow WORKSPACE_ID_ROW{"VELLIX_WORKSPACE_ID",
                                         "Workspace ID to operate on (overrides config default)"};
inline constexpr EnvRow WORKSPACE_ID_LINK_ROW{"VELLIX_WORKSPACE_ID",
                                              "Workspace ID to link (overridden by --workspace-id)"};
inline constexpr EnvRow WORKSPACE_ID_OTHER_COMMANDS_ROW{"VELLIX_WORKSPACE_ID",
                                                        "Workspace ID override used by other CLI commands"};

// XDG_CONFIG_HOME
inline constexpr EnvRow XDG_CONFIG_HOME_ROW{"XDG_CONFIG_HOME", "XDG base directory for config/auth state (fallback)"};
inline constexpr EnvRow XDG_CONFIG_HOME_WORKSPACES_ROW{
    "XDG_CONFIG_HOME", "XDG base directory for config and cached workspaces (fallback)"};
inline constexpr EnvRow XDG_CONFIG_HOME_CONFIG_ROW{"XDG_CONFIG_HOME", "XDG base directory for config (fallback)"};

// Variables with one wording.
inline constexpr EnvRow APPS_CONFIG_FILE_ROW{"VELLIX_APPS_CONFIG_FILE",
                                             "Path to app.json config file (same as --apps-config-file)"};
inline constexpr EnvRow CLI_EXPERIMENTS_KELT_ROW{
    "VELLIX_CLI_EXPERIMENTS", "Experiments to enable; set to kelt to enable this alpha (overrides user config)"};
inline constexpr EnvRow CLIENT_ID_ROW{"VELLIX_CLIENT_ID", "The connection's client ID (same as --client-id)"};
inline constexpr EnvRow COOKBOOK_BRANCH_ROW{"VELLIX_COOKBOOK_BRANCH",
                                            "vellix-cookbook branch containing the app template (default: main)"};
inline constexpr EnvRow KEY_ID_ROW{"VELLIX_KEY_ID", "Signing key ID (same as --key-id)"};
inline constexpr EnvRow KEYRING_ROW{
    "VELLIX_KEYRING", "Set to 0 to store auth in ~/.config/vellix/auth.json (owner-only) instead of the OS keychain"};
inline constexpr EnvRow PRIVATE_KEY_PATH_ROW{"VELLIX_PRIVATE_KEY_PATH",
                                             "Path to the PEM private key (same as --private-key)"};
inline constexpr EnvRow WORKERS_CONFIG_FILE_ROW{"VELLIX_WORKERS_CONFIG_FILE",
                                                "Path to workers.json config file (same as --workers-config-file)"};
inline constexpr EnvRow XDG_CACHE_HOME_ROW{"XDG_CACHE_HOME", "XDG base directory for cached OpenAPI specs (fallback)"};

// The heading then `rows`, each name padded to `width`.
std::string env_block_of(std::initializer_list<EnvRow> rows, std::size_t width = 28);

// The block of the commands that sign in and call the API host: auth, tools and
// the workers commands that reach it.
std::string api_env_block();

// Add the heading and the rows of the commands that call the public API only
// (files, datasources, skills, custom block samples) as a further section.
cli::HelpBlock& add_public_api_env(cli::HelpBlock& block);

// Add the heading and the rows every Kelt command reads as a further section.
cli::HelpBlock& add_kelt_env(cli::HelpBlock& block);

}  // namespace vlx::shared::arguments
