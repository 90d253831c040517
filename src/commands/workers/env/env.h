// `vlx workers env` and `vlx apps env`: a worker's environment variables on
// the service (list, set, unset) and their exchange with a local .env file
// (pull, push).
#pragma once

#include <string_view>

#include "commands/workers/env/args.h"
#include "commands/workers/setup.h"
#include "error.h"

namespace vlx {

// What differs between the two command groups that share these commands.
struct EnvTarget {
    // "worker" or "app": what the variables belong to, in messages.
    std::string_view noun;
    // How a missing or invalid worker ID is explained.
    const WorkerIdHints* hints;
};

inline constexpr EnvTarget WORKERS_ENV_TARGET{"worker", &WORKERS_ID_HINTS};
inline constexpr EnvTarget APPS_ENV_TARGET{"app", &APPS_ID_HINTS};

// Runs one env subcommand. The worker ID comes from the subcommand's argument,
// else from the project file at `ctx.project_config` (workers.json or app.json).
Status run_workers_env_command(EnvCommand& command, const CommandContext& ctx, const EnvTarget& target);

}  // namespace vlx
