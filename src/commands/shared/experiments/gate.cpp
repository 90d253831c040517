/*
 * Resolves which experiments are on and which experiment a command group needs. load_enabled takes
 * the environment variable's names first and turns to the configuration when there are none; the
 * two lists are never merged.
 */
#include "commands/shared/experiments/gate.h"

#include <optional>

#include "config/global_config.h"
#include "util/env.h"
#include "util/whitespace.h"

namespace vlx::shared::experiments {

Status validate_name(std::string_view name) {
    for (auto known : KNOWN) {
        if (known == name) return {};
    }
    std::string hint = "Known experiments: ";
    for (std::size_t i = 0; i < KNOWN.size(); ++i) {
        if (i > 0) hint += ", ";
        hint += KNOWN[i];
    }
    return CliError::other("Unknown experiment: " + std::string(name), std::move(hint));
}

namespace {

// The names of VELLIX_CLI_EXPERIMENTS: split at ",", trimmed, empty pieces
// dropped. None when the variable is unset or not valid UTF-8.
Enabled names_from_environment() {
    Enabled names;
    std::optional<std::string> value = env_text("VELLIX_CLI_EXPERIMENTS");
    if (!value) return names;
    std::string_view rest = *value;
    while (true) {
        std::size_t comma = rest.find(',');
        std::string_view piece = trim_unicode_whitespace(rest.substr(0, comma));
        if (!piece.empty()) names.emplace(piece);
        // The last piece has no comma after it. Leaving here also matters because npos + 1 wraps
        // to 0, which would remove nothing and loop forever. For "apps,, skills" the result is
        // apps and skills.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return names;
}

}  // namespace

Result<Enabled> load_enabled() {
    Enabled names = names_from_environment();
    // A variable holding just commas or blanks counts as unset.
    if (names.empty()) return load_from_config();
    // One unknown name fails the whole load.
    for (const auto& name : names) {
        VLX_TRY(validate_name(name));
    }
    return names;
}

Result<Enabled> load_from_config() {
    VLX_TRY_ASSIGN(auto config, GlobalConfig::load());
    return Enabled(config.experiments.begin(), config.experiments.end());
}

std::string_view for_group(std::string_view group) {
    // Group and experiment names can differ: "tools" is gated by "agent-tools".
    for (const auto& gate : GATES) {
        if (gate.group == group) return gate.experiment;
    }
    return {};
}

}  // namespace vlx::shared::experiments
