// The local state of as-code projects: one file per named state, under
// <config-dir>/vellix-as-code/<env>/<workspace-id>/<name>.json, mapping the
// project's resource IDs to the records the service created for them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/vellix_as_code/raw_state.h"
#include "config/environment.h"
#include "config/resolution.h"
#include "error.h"
#include "util/file_lock.h"

namespace vlx::vellix_as_code {

// Letters, digits, ".", "_" and "-" (ASCII), at least one.
Status validate_state_name(std::string_view name);

// The file of state `name` of the workspace; the workspace ID is checked
// (no path separators), the name is not.
Result<std::filesystem::path> state_file_path(Environment environment, std::string_view workspace_id,
                                              std::string_view name);

struct ResolvedStateFile {
    std::string workspace_id;
    std::filesystem::path path;
};

// The current workspace, then the name check, then the path.
Result<ResolvedStateFile> resolve_state_file(Environment environment, const ProjectConfig& workers_config,
                                             std::string_view name);

// The state in the file, migrated; none when the file does not exist.
Result<std::optional<RawState>> load_state(const std::filesystem::path& path);

// The lock of one state for one whole apply; its file is removed when it is let go.
class StateLock {
public:
    StateLock(FileLock lock, std::filesystem::path path) : lock_(std::move(lock)), path_(std::move(path)) {}
    StateLock(StateLock&&) = default;
    StateLock& operator=(StateLock&&) = delete;
    ~StateLock();

private:
    FileLock lock_;
    std::filesystem::path path_;
};

// Holds state `label` at `path` for one whole apply: a second apply of the same state meanwhile,
// by whatever spelling of its path, is refused at once, naming the state and the lock file the
// other apply holds (in the configuration directory, whatever the state file's own directory).
Result<StateLock> lock_state(const std::filesystem::path& path, std::string_view label);

// Writes the state as pretty JSON without a final newline (creating missing directories),
// replacing the file atomically.
Status save_state(const std::filesystem::path& path, const RawState& state);

// The state after a successful apply: the previous pointers overlaid with
// the new ones, and the new meta.
RawState merge_state(RawState previous, PointerMap new_pointers, StateMeta meta);

struct StateEntry {
    std::string name;
    std::string workspace_id;
    std::filesystem::path path;
    RawState state;
};

// Every readable state of the environment, in directory order. Files that
// do not parse or migrate are skipped.
Result<std::vector<StateEntry>> list_states(Environment environment);

}  // namespace vlx::vellix_as_code
