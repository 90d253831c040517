/*
 * Builds the environment section that many workers commands append to their long help. A row added
 * here appears in each of them, whereas `customblocks make` keeps its own longer list.
 */
#include "commands/workers/args_common.h"

#include "commands/shared/arguments/env_help.h"

namespace vlx::workers {

std::string env_block() {
    return shared::arguments::env_block_of({shared::arguments::API_TOKEN_ROW, shared::arguments::BASE_URL_WORKERS_ROW,
                                            shared::arguments::ENV_ROW, shared::arguments::KEYRING_ROW,
                                            shared::arguments::WORKERS_CONFIG_FILE_ROW,
                                            shared::arguments::WORKSPACE_ID_ROW});
}

}  // namespace vlx::workers
