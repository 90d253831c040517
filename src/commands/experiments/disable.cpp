/*
 * Removes an experiment name from the global configuration, refusing an invalid name before any
 * lock is taken.
 */
#include "commands/experiments/disable.h"

#include "commands/shared/experiments/gate.h"
#include "config/global_config.h"
#include "status.h"

namespace vlx::experiments {

Status run_disable(const DisableArgs& args, const CommandContext&) {
    const std::string& name = args.name;
    VLX_TRY(shared::experiments::validate_name(name));
    // Held until the function returns, so load, erase and save run under one lock.
    VLX_TRY_ASSIGN(auto lock, lock_config_files());
    VLX_TRY_ASSIGN(auto config, GlobalConfig::load());
    std::erase(config.experiments, name);
    VLX_TRY(config.save());
    print_success("Experiment \"" + name + "\" disabled");
    return {};
}

}  // namespace vlx::experiments
