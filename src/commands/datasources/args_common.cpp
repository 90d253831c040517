/*
 * Adds the environment heading and a fixed set of rows to the help block the caller passes in; the
 * row texts are shared constants, so their wording is changed there and not here.
 */
#include "commands/datasources/args_common.h"

#include "commands/shared/arguments/env_help.h"

namespace vlx::datasources {

void append_kelt_env_rows(cli::HelpBlock& block) {
    block.section(shared::arguments::ENV_HEADING)
        .env_rows(28,
                  {shared::arguments::API_BASE_URL_ROW, shared::arguments::API_DOCS_BASE_URL_ROW,
                   shared::arguments::API_TOKEN_OVERRIDE_ROW, shared::arguments::API_VERSION_ROW,
                   shared::arguments::CLI_EXPERIMENTS_KELT_ROW, shared::arguments::ENV_ROW, shared::arguments::HOME_ROW,
                   shared::arguments::XDG_CACHE_HOME_ROW, shared::arguments::XDG_CONFIG_HOME_ROW});
}

}  // namespace vlx::datasources
