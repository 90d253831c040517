#include "commands/datasources/args_common.h"

namespace vlx::datasources {

void append_kelt_env_rows(cli::HelpBlock& block) {
    block.section("Environment Variables:")
        .env_rows(28, {{"VELLIX_API_BASE_URL", "Base URL for public API requests (default varies by --env)"},
                       {"VELLIX_API_DOCS_BASE_URL", "Base URL for OpenAPI lookups used to resolve the latest version"},
                       {"VELLIX_API_TOKEN", "Override the token used for authentication"},
                       {"VELLIX_API_VERSION", "Vellix-Version header to send (same as --vellix-version)"},
                       {"VELLIX_CLI_EXPERIMENTS",
                        "Experiments to enable; set to kelt to enable this alpha (overrides user config)"},
                       {"VELLIX_ENV", "Environment to target: local, dev, stg, prod (same as --env)"},
                       {"VELLIX_HOME", "Override the CLI state root for cache and config"},
                       {"XDG_CACHE_HOME", "XDG base directory for cached OpenAPI specs (fallback)"},
                       {"XDG_CONFIG_HOME", "XDG base directory for config/auth state (fallback)"}});
}

}  // namespace vlx::datasources
