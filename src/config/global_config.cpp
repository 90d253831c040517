/*
 * Maps the configuration records to JSON and carries out the locked changes to config.json and
 * cache.json. Each change takes the directory lock, loads the file afresh, edits the record and
 * saves it, with the lock held in a local variable until the function returns. load() and save()
 * take no lock themselves, so a caller that combines them must hold it.
 */
#include "config/global_config.h"

#include "util/atomic_file.h"

namespace vlx {

namespace fs = std::filesystem;

// The strings are the keys in the stored file, so changing one affects files already written;
// defaultSpaceIds is accepted as an alias of defaultWorkspaceIds.
VLX_JSON_RECORD(GlobalConfig) {
    using C = GlobalConfig;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<C>(
        "GlobalConfig",
        json::field("version", &C::version),
        json::field("defaultWorkspaceIds", &C::default_workspace_ids).alias("defaultSpaceIds").defaulted(),
        json::field("experiments", &C::experiments).defaulted().omit_if_empty(),
        json::field("keyring", &C::keyring).defaulted().omit_if_absent());
    return d;
}

VLX_JSON_RECORD(LastUpdateCheck) {
    using L = LastUpdateCheck;
    static const auto d = json::record<L>("LastUpdateCheck",
                                          json::field("checkedAt", &L::checked_at),
                                          json::field("notifiedVersion", &L::notified_version).omit_if_absent());
    return d;
}

VLX_JSON_RECORD(Cache) {
    static const auto d = json::record<Cache>("Cache",
                                              json::field("version", &Cache::version),
                                              json::field("lastUpdateCheck", &Cache::last_update_check));
    return d;
    // clang-format on
}

namespace {

constexpr std::string_view kConfigFile = "config.json";
constexpr std::string_view kCacheFile = "cache.json";

}  // namespace

namespace detail {

// The writer's message becomes the cause, and the headline names only the record, as in "Failed to
// serialize config".
CliError config_serialize_error(std::string_view what, const CliError& writer_error) {
    return CliError::json("Failed to serialize " + std::string(what), make_cause(writer_error.message()));
}

Status write_config_file(const fs::path& dir, std::string_view file_name, std::string_view bytes) {
    OsStatus written = write_file_atomically(dir / file_name, bytes);
    if (!written) return CliError::io("Failed to write " + std::string(file_name), written.cause());
    return {};
}

}  // namespace detail

Result<FileLock> lock_config_files() {
    VLX_TRY_ASSIGN(auto dir, ensure_config_dir());
    return FileLock::acquire(dir / kConfigLockFile, "the configuration files");
}

Result<std::optional<FileLock>> try_lock_config_files() {
    VLX_TRY_ASSIGN(auto dir, ensure_config_dir());
    return FileLock::try_acquire(dir / kConfigLockFile);
}

Result<GlobalConfig> GlobalConfig::load() { return load_config_file(kConfigFile, GlobalConfig{}); }

Status GlobalConfig::save() const { return save_config_file(kConfigFile, "config", *this); }

Result<Cache> Cache::load() { return load_config_file(kCacheFile, Cache{}); }

Status Cache::save() const { return save_config_file(kCacheFile, "cache", *this); }

Status set_default_workspace(Environment environment, std::string_view workspace_id) {
    VLX_TRY_ASSIGN(auto lock, lock_config_files());
    // Loaded after the lock is taken, so the edit starts from what the last holder saved. A failed
    // load returns here, which leaves an unreadable config.json as it is instead of replacing it
    // with defaults.
    VLX_TRY_ASSIGN(auto config, GlobalConfig::load());
    std::string key(environment.as_str());
    auto found = config.default_workspace_ids.find(key);
    // If "prod" already maps to the same ID, the file is not rewritten; a missing entry or a
    // different ID goes on to the save.
    if (found != config.default_workspace_ids.end() && found->second == workspace_id) return {};
    config.default_workspace_ids[key] = std::string(workspace_id);
    return config.save();
}

Status clear_default_workspace(Environment environment) {
    VLX_TRY_ASSIGN(auto lock, lock_config_files());
    VLX_TRY_ASSIGN(auto config, GlobalConfig::load());
    // Erasing a key that is not in the map does nothing, so clearing twice is harmless.
    config.default_workspace_ids.erase(std::string(environment.as_str()));
    return config.save();
}

Status save_last_update_check(LastUpdateCheck check) {
    // A lock held elsewhere is not an error, but failing to create the directory or to try the
    // lock is, and that is returned.
    VLX_TRY_ASSIGN(std::optional<FileLock> lock, try_lock_config_files());
    if (!lock) return {};  // another process holds it: this save is dropped
    auto loaded = Cache::load();
    // Unlike the workspace changes, a failed load is replaced by an empty Cache, so a damaged
    // cache.json is overwritten by the next save.
    Cache cache = loaded ? std::move(loaded).value() : Cache{};
    cache.last_update_check = std::move(check);
    return cache.save();
}

}  // namespace vlx
