// Choosing one of the signed-in workspaces at the terminal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "config/environment.h"
#include "config/workers_local_config.h"
#include "config/workspaces.h"
#include "error.h"

namespace vlx::shared::sign_in {

// True when two entries have byte-for-byte equal names.
bool has_duplicate_workspace_names(const std::vector<WorkspaceEntry>& entries);

// One label per entry: the name, or with duplicates anywhere "<name> (<id>)"
// for every entry.
std::vector<std::string> workspace_picker_labels(const std::vector<WorkspaceEntry>& entries, bool duplicates);

// The position of the environment's configured default workspace among the
// entries; 0 when there is none, it is not listed, or config.json cannot be
// read.
std::size_t default_workspace_position(Environment environment, const std::vector<WorkspaceEntry>& entries);

// Asks "Select a workspace" over the entries (sorted as the cache lists them)
// and gives the chosen ID. A failed or abandoned prompt is "Prompt failed".
Result<std::string> pick_workspace(Environment environment, const std::vector<WorkspaceEntry>& entries);

// The workspace for a new worker or app, to pass to `resolve_api_credentials`: none when
// VELLIX_WORKSPACE_ID or the project file decides, or when there is at most one signed-in
// workspace or no terminal; otherwise the one the user picks.
Result<std::optional<std::string>> select_target_workspace(Environment environment, const ProjectConfig& config_path);

// The single-choice prompt "Select a workspace" on standard error.
Result<std::size_t> select_workspace_prompt(std::vector<std::string> items, std::size_t default_index);

}  // namespace vlx::shared::sign_in
