#include "commands/datasources/args_common.h"

#include "commands/shared/arguments/env_help.h"

namespace vlx::datasources {

void append_kelt_env_rows(cli::HelpBlock& block) {
    block.section(ENV_HEADING)
        .env_rows(28, {API_BASE_URL_ROW, API_DOCS_BASE_URL_ROW, API_TOKEN_OVERRIDE_ROW, API_VERSION_ROW,
                       CLI_EXPERIMENTS_KELT_ROW, ENV_ROW, HOME_ROW, XDG_CACHE_HOME_ROW, XDG_CONFIG_HOME_ROW});
}

}  // namespace vlx::datasources
