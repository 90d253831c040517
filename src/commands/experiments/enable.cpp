/*
 * Adds an experiment name to the global configuration, with the name checked before the
 * configuration is locked or read.
 */
#include "commands/experiments/enable.h"

#include <algorithm>

#include "commands/shared/experiments/gate.h"
#include "config/global_config.h"
#include "status.h"

namespace vlx::experiments {

Status run_enable(const EnableArgs& args, const CommandContext&) {
    const std::string& name = args.name;
    VLX_TRY(shared::experiments::validate_name(name));
    VLX_TRY_ASSIGN(auto lock, lock_config_files());
    // Loaded only once the lock is held, so the list searched below is the one saved back.
    VLX_TRY_ASSIGN(auto config, GlobalConfig::load());
    auto& list = config.experiments;
    if (std::find(list.begin(), list.end(), name) == list.end()) {
        list.emplace_back(name);
        VLX_TRY(config.save());
    }
    print_success("Experiment \"" + name + "\" enabled");
    return {};
}

}  // namespace vlx::experiments
