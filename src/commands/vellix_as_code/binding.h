// Ties an as-code run to the current workspace: refuses a state made for
// another workspace, and maps the intents' workspace anchor (the one resource
// ID that stands for the workspace) to it.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/vellix_as_code/raw_state.h"
#include "error.h"

namespace vlx::vellix_as_code {

// The parent's resource ID of an intent whose "parent" is {"type":"resourceId","resourceId":<non-empty text>}.
std::optional<std::string> intent_parent_resource_id(const nlohmann::json& intent);

// Refuses a state whose meta or space pointers name another workspace.
Status check_state_workspace(const RawState& state, std::string_view workspace_id);

// The parents of page and database intents that no intent declares, sorted.
std::set<std::string> undeclared_parent_ids(const nlohmann::json& intents);

// The state to submit: the loaded one (or an empty one) whose pointers map
// the intents' workspace anchor to the workspace, unless it is mapped already.
Result<RawState> anchor_workspace(std::optional<RawState> loaded, std::string_view workspace_id,
                                  const nlohmann::json& intents);

}  // namespace vlx::vellix_as_code
