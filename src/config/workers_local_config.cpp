/*
 * Resolves, reads and writes the project file, and keeps the outcome of the first read for later
 * callers. Loading and saving both get their path from `workers_config_path` and their JSON layout
 * from the one record descriptor, so they agree on place and format. `ProjectConfig` sits on top:
 * its first `load` fills `loaded_`, and its `save` clears that before writing and refills it only
 * on success.
 */
#include "config/workers_local_config.h"

#include "config/paths.h"
#include "json/file.h"
#include "util/atomic_file.h"

namespace vlx {

namespace fs = std::filesystem;

VLX_JSON_VALUE_SET(ConfigVersion) {
    static const json::ValueSetDesc d{"1"};
    return d;
}

// workspaceId is the one optional field without `omit_if_absent`, so a missing workspace is not
// left out on saving as the others are.
VLX_JSON_RECORD(WorkersLocalConfig) {
    using W = WorkersLocalConfig;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<W>("WorkersLocalConfig",
                                          json::field("version", &W::version),
                                          json::field("environment", &W::environment),
                                          json::field("baseURL", &W::base_url).omit_if_absent(),
                                          json::field("workspaceId", &W::workspace_id).alias("spaceId"),
                                          json::field("workerId", &W::worker_id).omit_if_absent(),
                                          json::field("appId", &W::app_id).defaulted().omit_if_absent());
    return d;
    // clang-format on
}

Result<fs::path> workers_config_path(const std::optional<fs::path>& explicit_path) {
    // Returned before the working directory is looked up, so a named file does not depend on that
    // directory being readable.
    if (explicit_path) return *explicit_path;
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) return CliError::io("Failed to determine current directory", os_error_cause(ec.value()));
    return cwd / "workers.json";
}

Result<std::optional<WorkersLocalConfig>> WorkersLocalConfig::load(const std::optional<fs::path>& explicit_path) {
    VLX_TRY_ASSIGN(auto path, workers_config_path(explicit_path));
    return json::read_owned_file<WorkersLocalConfig>(path, display_path(path));
}

Status WorkersLocalConfig::save(const std::optional<fs::path>& explicit_path) const {
    VLX_TRY_ASSIGN(auto path, workers_config_path(explicit_path));
    // Serialized in full before the file is touched, so a failure here leaves the old content in
    // place.
    auto bytes = json::serialize(*this, json::Layout::Pretty);
    if (!bytes) return CliError::json("Failed to serialize " + display_path(path), make_cause(bytes.error().message()));
    // Replaced in one step, so a crash never leaves the project binding
    // truncated; a file the user made keeps its permissions.
    OsStatus written = write_file_atomically(path, *bytes, {.keep_existing_mode = true});
    if (!written) return CliError::io("Failed to write " + display_path(path), written.cause());
    return {};
}

// An error is kept like a value: later calls repeat it without reading again, until `forget` or
// `save`. The returned reference points into `loaded_` and ends with either of those calls.
const Result<std::optional<WorkersLocalConfig>>& ProjectConfig::load() const {
    if (!loaded_) loaded_.emplace(WorkersLocalConfig::load(explicit_path_));
    return *loaded_;
}

// `config` must not refer into what `load` returned, since `forget` destroys that before the
// write.
Status ProjectConfig::save(const WorkersLocalConfig& config) const {
    // A failed save may have left either file behind: the next reader reads it again.
    forget();
    VLX_TRY(config.save(explicit_path_));
    loaded_.emplace(std::optional<WorkersLocalConfig>(config));
    return {};
}

}  // namespace vlx
