// workspaces.json: the workspaces the user has signed in to, per environment,
// with their display names. It holds no secrets (tokens live in the token
// store). Every change loads the whole file, changes it and saves it, holding
// the configuration files' lock (`lock_config_files`).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/environment.h"
#include "error.h"
#include "json/json.h"

namespace vlx {

struct WorkspaceEntry {
    std::string id;
    // The display name the service gave at login; may be empty.
    std::string name;

    bool operator==(const WorkspaceEntry&) const = default;
};
VLX_JSON_RECORD(WorkspaceEntry);

struct WorkspacesCache {
    // Format marker, "1" in a new file; written back as read.
    std::string version = "1";
    // Environment name to (workspace ID to entry). Keys other than the four
    // environment names, and entries stored under a key other than their
    // `id`, are kept as they are.
    std::map<std::string, std::map<std::string, WorkspaceEntry>> environments;

    // The whole cache; a missing file gives an empty cache and creates nothing.
    static Result<WorkspacesCache> load();
    // Creates the configuration directory and replaces the file atomically.
    Status save() const;

    bool operator==(const WorkspacesCache&) const = default;
};
VLX_JSON_RECORD(WorkspacesCache);

// Adds or replaces the workspace under its ID in the environment's map.
Status remember_workspace(Environment environment, std::string_view workspace_id, std::string_view name);

// Removes the environment's whole map and returns its entries (in no
// particular order). The file is saved in every case.
Result<std::vector<WorkspaceEntry>> forget_environment_workspaces(Environment environment);

// The environment's entries sorted by name, then by ID (byte order).
Result<std::vector<WorkspaceEntry>> cached_workspaces_for_environment(Environment environment);

}  // namespace vlx
