#include "commands/experiments/experiments.h"

#include <algorithm>

#include "config/global_config.h"
#include "status.h"
#include "util/overloaded.h"

namespace vlx::experiments {

Status run_enable(const EnableArgs& args, const CommandContext&) {
    const std::string& name = args.name;
    VLX_TRY(shared::experiments::validate_name(name));
    VLX_TRY_ASSIGN(auto lock, lock_config_files());
    VLX_TRY_ASSIGN(auto config, GlobalConfig::load());
    auto& list = config.experiments;
    if (std::find(list.begin(), list.end(), name) == list.end()) {
        list.emplace_back(name);
        VLX_TRY(config.save());
    }
    print_success("Experiment \"" + name + "\" enabled");
    return {};
}

Status run_disable(const DisableArgs& args, const CommandContext&) {
    const std::string& name = args.name;
    VLX_TRY(shared::experiments::validate_name(name));
    VLX_TRY_ASSIGN(auto lock, lock_config_files());
    VLX_TRY_ASSIGN(auto config, GlobalConfig::load());
    std::erase(config.experiments, name);
    VLX_TRY(config.save());
    print_success("Experiment \"" + name + "\" disabled");
    return {};
}

Status run(const Args& args, const CommandContext& ctx) {
    return std::visit(Overloaded{
                          [&](const EnableArgs& chosen) { return run_enable(chosen, ctx); },
                          [&](const DisableArgs& chosen) { return run_disable(chosen, ctx); },
                      },
                      args.command);
}

}  // namespace vlx::experiments
