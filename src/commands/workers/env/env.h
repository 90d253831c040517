// `vlx workers env` and `vlx apps env`: a worker's environment variables on
// the service (list, set, unset) and their exchange with a local .env file
// (pull, push).
#pragma once

#include <string_view>

#include "commands/workers/env/args.h"
#include "commands/workers/setup.h"
#include "error.h"

namespace vlx::workers::env {

// What differs between the two command groups that share these commands.
struct Target {
    // "worker" or "app": what the variables belong to, in messages.
    std::string_view noun;
    // How a missing or invalid worker ID is explained.
    const shared::workers::WorkerIdHints* hints;
};

inline constexpr Target WORKERS_TARGET{"worker", &shared::workers::WORKERS_ID_HINTS};
inline constexpr Target APPS_TARGET{"app", &shared::workers::APPS_ID_HINTS};

// Runs one env subcommand. The worker ID comes from the subcommand's argument,
// else from the project file at `ctx.project_config` (workers.json or app.json).
Status run(Args& command, const CommandContext& ctx, const Target& target);

}  // namespace vlx::workers::env
