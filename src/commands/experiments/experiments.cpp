#include "commands/experiments/experiments.h"

#include <algorithm>
#include <optional>

#include "commands/shared/ids.h"
#include "config/global_config.h"
#include "status.h"
#include "util/env.h"

namespace vlx {

Status validate_experiment_name(std::string_view name) {
    for (auto known : KNOWN_EXPERIMENTS) {
        if (known == name) return {};
    }
    std::string hint = "Known experiments: ";
    for (std::size_t i = 0; i < KNOWN_EXPERIMENTS.size(); ++i) {
        if (i > 0) hint += ", ";
        hint += KNOWN_EXPERIMENTS[i];
    }
    return CliError::other("Unknown experiment: " + std::string(name), std::move(hint));
}

namespace {

// The names of VELLIX_CLI_EXPERIMENTS: split at ",", trimmed, empty pieces
// dropped. None when the variable is unset or not valid UTF-8.
EnabledExperiments names_from_environment() {
    EnabledExperiments names;
    std::optional<std::string> value = env_text("VELLIX_CLI_EXPERIMENTS");
    if (!value) return names;
    std::string_view rest = *value;
    while (true) {
        std::size_t comma = rest.find(',');
        std::string_view piece = ids::trim_white_space(rest.substr(0, comma));
        if (!piece.empty()) names.emplace(piece);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return names;
}

}  // namespace

Result<EnabledExperiments> load_enabled_experiments() {
    EnabledExperiments names = names_from_environment();
    if (names.empty()) return load_config_experiments();
    for (const auto& name : names) {
        VLX_TRY(validate_experiment_name(name));
    }
    return names;
}

Result<EnabledExperiments> load_config_experiments() {
    VLX_TRY_ASSIGN(auto config, GlobalConfig::load());
    return EnabledExperiments(config.experiments.begin(), config.experiments.end());
}

Status enable_experiment(std::string_view name) {
    VLX_TRY(validate_experiment_name(name));
    VLX_TRY_ASSIGN(auto config, GlobalConfig::load());
    auto& list = config.experiments;
    if (std::find(list.begin(), list.end(), name) == list.end()) {
        list.emplace_back(name);
        VLX_TRY(config.save());
    }
    print_success("Experiment \"" + std::string(name) + "\" enabled");
    return {};
}

Status disable_experiment(std::string_view name) {
    VLX_TRY(validate_experiment_name(name));
    VLX_TRY_ASSIGN(auto config, GlobalConfig::load());
    std::erase(config.experiments, name);
    VLX_TRY(config.save());
    print_success("Experiment \"" + std::string(name) + "\" disabled");
    return {};
}

std::string_view experiment_for_group(std::string_view group) {
    for (const auto& gate : EXPERIMENT_GATES) {
        if (gate.group == group) return gate.experiment;
    }
    return {};
}

}  // namespace vlx
