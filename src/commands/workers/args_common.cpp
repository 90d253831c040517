#include "commands/workers/args_common.h"

#include "commands/shared/arguments/env_help.h"

namespace vlx::workers {

std::string env_block() {
    return env_block_of(
        {API_TOKEN_ROW, BASE_URL_WORKERS_ROW, ENV_ROW, KEYRING_ROW, WORKERS_CONFIG_FILE_ROW, WORKSPACE_ID_ROW});
}

}  // namespace vlx::workers
