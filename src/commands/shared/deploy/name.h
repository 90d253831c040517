// The `--name` rule of a deploy: a name is given only to what is created.
#pragma once

#include <optional>
#include <string>

#include "commands/shared/deploy/deploy.h"
#include "config/workers_local_config.h"
#include "error.h"

namespace vlx::shared::deploy {

// Refuses `--name` when the configuration records the worker to update.
Status check_deploy_name_for_update(const std::optional<WorkersLocalConfig>& config,
                                    const std::optional<std::string>& name, DeployKind kind);

}  // namespace vlx::shared::deploy
