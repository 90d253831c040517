/*
 * Keeps a two-level map on disk, environment name to workspace ID to entry. The two functions that
 * change it take the lock before loading and hold it until they return; otherwise two runs could
 * load the same content and the later save would drop the other's change. The listing function
 * takes no lock, because a save replaces the file in one step and a reader finds either the old
 * content or the new.
 */
#include "config/workspaces.h"

#include <algorithm>

#include "config/global_config.h"

namespace vlx {

namespace {
constexpr std::string_view kWorkspacesFile = "workspaces.json";
}  // namespace

VLX_JSON_RECORD(WorkspaceEntry) {
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<WorkspaceEntry>("WorkspaceEntry",
                                                       json::field("id", &WorkspaceEntry::id),
                                                       json::field("name", &WorkspaceEntry::name));
    return d;
}

VLX_JSON_RECORD(WorkspacesCache) {
    static const auto d = json::record<WorkspacesCache>("WorkspacesCache",
                                                        json::field("version", &WorkspacesCache::version),
                                                        json::field("environments", &WorkspacesCache::environments));
    return d;
    // clang-format on
}

Result<WorkspacesCache> WorkspacesCache::load() { return load_config_file(kWorkspacesFile, WorkspacesCache{}); }

Status WorkspacesCache::save() const { return save_config_file(kWorkspacesFile, "workspaces cache", *this); }

Status remember_workspace(Environment environment, std::string_view workspace_id, std::string_view name) {
    VLX_TRY_ASSIGN(auto lock, lock_config_files());
    VLX_TRY_ASSIGN(auto cache, WorkspacesCache::load());
    // `operator[]` creates the environment's map on its first workspace. Remembering "w1" as
    // "Docs" and later as "Notes" leaves one entry, named "Notes".
    cache.environments[std::string(environment.as_str())][std::string(workspace_id)] =
        WorkspaceEntry{std::string(workspace_id), std::string(name)};
    return cache.save();
}

Result<std::vector<WorkspaceEntry>> forget_environment_workspaces(Environment environment) {
    VLX_TRY_ASSIGN(auto lock, lock_config_files());
    VLX_TRY_ASSIGN(auto cache, WorkspacesCache::load());
    std::vector<WorkspaceEntry> removed;
    auto found = cache.environments.find(std::string(environment.as_str()));
    if (found != cache.environments.end()) {
        // Moving the entries out is harmless to the map, as the next step erases it whole.
        for (auto& [key, entry] : found->second) removed.push_back(std::move(entry));
        cache.environments.erase(found);
    }
    // Saved before the entries are handed over, so a failed save gives the caller the error and no
    // list.
    VLX_TRY(cache.save());
    return removed;
}

Result<std::vector<WorkspaceEntry>> cached_workspaces_for_environment(Environment environment) {
    VLX_TRY_ASSIGN(auto cache, WorkspacesCache::load());
    std::vector<WorkspaceEntry> entries;
    auto found = cache.environments.find(std::string(environment.as_str()));
    if (found != cache.environments.end()) {
        for (const auto& [key, entry] : found->second) entries.push_back(entry);
    }
    // Bytes are compared, so uppercase sorts before lowercase: "B" (id 2), "a" (id 1), "B" (id 1)
    // become B/1, B/2, a/1. Entries equal in both fields can exist under different keys; the
    // stable sort leaves them in key order.
    std::stable_sort(entries.begin(), entries.end(), [](const WorkspaceEntry& a, const WorkspaceEntry& b) {
        if (a.name != b.name) return a.name < b.name;
        return a.id < b.id;
    });
    return entries;
}

}  // namespace vlx
