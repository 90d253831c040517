// `vlx workers deploy`: creates the worker the first time (and records it in
// workers.json) or updates the one workers.json names, uploads the project
// (its source, or a locally built bundle), echoes the service's build, has the
// service read the worker's capabilities, and prints the summary.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "commands/shared/deploy/summary.h"
#include "commands/workers/args.h"
#include "commands/workers/setup.h"
#include "config/resolution.h"
#include "error.h"

namespace vlx::workers {

// The deploy itself; none when the user declined the confirmation.
Result<std::optional<shared::deploy::DeployResult>> deploy(const DeployArgs& args, const CommandContext& ctx);

// The command: the deploy, then its summary in the output mode of --json / --plain.
Status run_deploy(const DeployArgs& args, const CommandContext& ctx);

}  // namespace vlx::workers
