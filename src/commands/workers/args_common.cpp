#include "commands/workers/args_common.h"

#include "cli/help.h"

namespace vlx::workers {

std::string env_block() {
    return cli::HelpBlock()
        .heading("Environment Variables:")
        .env_rows(28, {{"VELLIX_API_TOKEN", "API token for authentication (overrides keychain)"},
                       {"VELLIX_BASE_URL", "Base URL for workers requests (default varies by --env)"},
                       {"VELLIX_ENV", "Environment to target: local, dev, stg, prod (same as --env)"},
                       {"VELLIX_KEYRING",
                        "Set to 0 to store auth in ~/.config/vellix/auth.json (owner-only) instead of the OS keychain"},
                       {"VELLIX_WORKERS_CONFIG_FILE", "Path to workers.json config file (same as --workers-config-file)"},
                       {"VELLIX_WORKSPACE_ID", "Workspace ID to operate on (overrides config default)"}})
        .str();
}

std::string api_env_block() {
    return cli::HelpBlock()
        .heading("Environment Variables:")
        .env_rows(28, {{"VELLIX_API_BASE_URL", "Base URL for non-login API requests (default varies by --env)"},
                       {"VELLIX_API_TOKEN", "API token for authentication (overrides keychain)"},
                       {"VELLIX_ENV", "Environment to target: local, dev, stg, prod (same as --env)"},
                       {"VELLIX_KEYRING",
                        "Set to 0 to store auth in ~/.config/vellix/auth.json (owner-only) instead of the OS keychain"},
                       {"VELLIX_WORKERS_CONFIG_FILE", "Path to workers.json config file (same as --workers-config-file)"},
                       {"VELLIX_WORKSPACE_ID", "Workspace ID to operate on (overrides config default)"}})
        .str();
}

}  // namespace vlx::workers
