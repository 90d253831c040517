// The project file that binds a directory to the service: workers.json for a
// worker project, app.json for an app project. Both hold WorkersLocalConfig.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "config/environment.h"
#include "error.h"
#include "json/json.h"

namespace vlx {

// The one version marker of the project file, written "1".
enum class ConfigVersion { V1 };
VLX_JSON_VALUE_SET(ConfigVersion);

// The optional project-file path of --workers-config-file /
// VELLIX_WORKERS_CONFIG_FILE; none means workers.json in the working directory.
using ExplicitConfigPath = std::optional<std::filesystem::path>;

struct WorkersLocalConfig {
    ConfigVersion version = ConfigVersion::V1;
    Environment::Value environment = Environment::Prod;
    std::optional<std::string> base_url;
    // Also read from the key "spaceId". Empty counts as none where it is used.
    std::optional<std::string> workspace_id;
    std::optional<std::string> worker_id;
    std::optional<std::string> app_id;

    // The file at `workers_config_path(explicit_path)`; none when it does not
    // exist (nothing is created).
    static Result<std::optional<WorkersLocalConfig>> load(const std::optional<std::filesystem::path>& explicit_path);
    // Replaces the whole file (atomically; it keeps the mode bits of the file
    // it replaces). No directory is created.
    Status save(const std::optional<std::filesystem::path>& explicit_path) const;

    bool operator==(const WorkersLocalConfig&) const = default;
};
VLX_JSON_RECORD(WorkersLocalConfig);

// The project file of one invocation, read on first use and kept: every
// reader of one run sees the same answer, and a save keeps it true. Copies
// share nothing.
class ProjectConfig {
public:
    ProjectConfig() = default;
    explicit ProjectConfig(ExplicitConfigPath explicit_path) : explicit_path_(std::move(explicit_path)) {}

    // --workers-config-file / VELLIX_WORKERS_CONFIG_FILE, or app.json for the apps commands;
    // none: workers.json in the working directory.
    const ExplicitConfigPath& path() const { return explicit_path_; }
    // What `WorkersLocalConfig::load` gave on the first call (the file, none, or the error).
    const Result<std::optional<WorkersLocalConfig>>& load() const;
    // Saves `config` to the file; what `load` answers is `config` from then on.
    Status save(const WorkersLocalConfig& config) const;
    // The file was written by other means: the next `load` reads it again.
    void forget() const { loaded_.reset(); }

private:
    ExplicitConfigPath explicit_path_;
    mutable std::optional<Result<std::optional<WorkersLocalConfig>>> loaded_;
};

// The explicit path unchanged (a relative one stays relative), else
// workers.json in the current working directory.
Result<std::filesystem::path> workers_config_path(const std::optional<std::filesystem::path>& explicit_path);

}  // namespace vlx
