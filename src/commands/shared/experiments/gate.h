// The experiment gate: command groups that are switched on by name, per user
// in config.json or per process in VELLIX_CLI_EXPERIMENTS.
#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>

#include "error.h"

namespace vlx::shared::experiments {

inline constexpr std::array<std::string_view, 4> KNOWN = {"apps", "skills", "agent-tools", "kelt"};

// Enabled experiment names, ascending in byte order, without duplicates.
using Enabled = std::set<std::string, std::less<>>;

// A top-level group and the experiment that gates it.
struct Gate {
    std::string_view group;
    std::string_view experiment;
};
inline constexpr std::array<Gate, 4> GATES = {{
    {"apps", "apps"},
    {"skills", "skills"},
    {"tools", "agent-tools"},
    {"kelt", "kelt"},
}};

// Success when the name is one of KNOWN (exact comparison);
// otherwise "Unknown experiment: <name>" with the list of known names as hint.
Status validate_name(std::string_view name);

// The names in VELLIX_CLI_EXPERIMENTS when it names any (each checked), else
// the `experiments` list of config.json (taken unchecked).
Result<Enabled> load_enabled();

// The `experiments` list of config.json.
Result<Enabled> load_from_config();

// The experiment that gates a top-level group, or empty when the group is not
// experimental.
std::string_view for_group(std::string_view group);

}  // namespace vlx::shared::experiments
