/*
 * Builds the environment-variable sections of help pages from the shared rows, either as finished
 * text or as a section added to a block the caller is composing. Two rows name a default URL and
 * so are put together at run time.
 */
#include "commands/shared/arguments/env_help.h"

#include "public_api/openapi_cache.h"

namespace vlx::shared::arguments {

EnvRow api_docs_base_url_row() {
    // A row holds only string views, so the text is static to outlive the call; a local string
    // would leave the returned row dangling.
    static const std::string text =
        "Base URL for OpenAPI/docs lookups (default: " + std::string(DEFAULT_API_DOCS_BASE_URL) + ")";
    return {"VELLIX_API_DOCS_BASE_URL", text};
}

EnvRow api_ls_docs_base_url_row() {
    static const std::string text =
        "Base URL for OpenAPI lookups (default: " + std::string(DEFAULT_API_DOCS_BASE_URL) + ")";
    return {"VELLIX_API_DOCS_BASE_URL", text};
}

std::string env_block_of(std::initializer_list<EnvRow> rows, std::size_t width) {
    return cli::HelpBlock().heading(ENV_HEADING).env_rows(width, rows).str();
}

std::string api_env_block() {
    return env_block_of(
        {API_BASE_URL_NON_LOGIN_ROW, API_TOKEN_ROW, ENV_ROW, KEYRING_ROW, WORKERS_CONFIG_FILE_ROW, WORKSPACE_ID_ROW});
}

cli::HelpBlock& add_public_api_env(cli::HelpBlock& block) {
    return block.section(ENV_HEADING)
        .env_rows(28, {API_BASE_URL_ROW, API_DOCS_BASE_URL_ROW, API_TOKEN_OVERRIDE_ROW, API_VERSION_ROW,
                       ENV_OTHER_COMMANDS_ROW, HOME_ROW, XDG_CACHE_HOME_ROW, XDG_CONFIG_HOME_ROW});
}

// Returns the same block, so calls can be chained. The longest name here,
// `VELLIX_WORKERS_CONFIG_FILE`, has 26 characters, so a width of 28 leaves two spaces before its
// description.
cli::HelpBlock& add_kelt_env(cli::HelpBlock& block) {
    return block.section(ENV_HEADING)
        .env_rows(28, {API_BASE_URL_KELT_ROW, API_TOKEN_ROW, API_VERSION_OVERRIDE_ROW, CLI_EXPERIMENTS_KELT_ROW,
                       ENV_ROW, KEYRING_ROW, WORKERS_CONFIG_FILE_ROW, WORKSPACE_ID_ROW});
}

}  // namespace vlx::shared::arguments
