#include "commands/experiments/experiments.h"

#include <algorithm>

#include "config/global_config.h"
#include "status.h"
#include "util/overloaded.h"

namespace vlx::experiments {

Status enable(std::string_view name) {
    VLX_TRY(validate_name(name));
    VLX_TRY_ASSIGN(auto config, GlobalConfig::load());
    auto& list = config.experiments;
    if (std::find(list.begin(), list.end(), name) == list.end()) {
        list.emplace_back(name);
        VLX_TRY(config.save());
    }
    print_success("Experiment \"" + std::string(name) + "\" enabled");
    return {};
}

Status disable(std::string_view name) {
    VLX_TRY(validate_name(name));
    VLX_TRY_ASSIGN(auto config, GlobalConfig::load());
    std::erase(config.experiments, name);
    VLX_TRY(config.save());
    print_success("Experiment \"" + std::string(name) + "\" disabled");
    return {};
}

Status run(const Args& args) {
    return std::visit(Overloaded{
                          [](const EnableArgs& chosen) { return enable(chosen.name); },
                          [](const DisableArgs& chosen) { return disable(chosen.name); },
                      },
                      args.command);
}

}  // namespace vlx::experiments
