// The two small files of the configuration directory: config.json
// (GlobalConfig: default workspaces, experiments, token store choice) and
// cache.json (Cache: when the update check last ran); the lock of that
// directory's files.
//
// A missing file reads as the record's defaults and is not created by
// reading; a load never repairs or rewrites a file. Saving creates the
// configuration directory and replaces the file atomically. Nothing is kept
// in memory between calls: callers take the lock, then load, edit and save in
// one go.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/environment.h"
#include "config/paths.h"
#include "error.h"
#include "json/file.h"
#include "json/json.h"
#include "util/file_lock.h"
#include "util/working_names.h"

namespace vlx {

// The lock file of the configuration directory.
inline constexpr std::string_view kConfigLockFile = kDirectoryLockName;

// The lock of the configuration directory's files (config.json, cache.json,
// workspaces.json, auth.json), in that directory (created). Every
// read-modify-write of them holds it from the read to the last write, also
// across files changed together (a sign-in, a logout), so that no change made
// at the same time by another process is lost and the files agree. Waits up to
// file_lock_wait(), then fails naming the lock file.
Result<FileLock> lock_config_files();
// The same lock, tried once: none while another process holds it. For best-effort saves,
// which never delay a command.
Result<std::optional<FileLock>> try_lock_config_files();

struct GlobalConfig {
    std::string version = "1";
    // Environment name ("local", "dev", "stg", "prod") to workspace ID.
    std::map<std::string, std::string> default_workspace_ids;
    // Experiment names as stored; nobody checks them here.
    std::vector<std::string> experiments;
    // false chooses the file token store; true and absent leave the default.
    std::optional<bool> keyring;

    static Result<GlobalConfig> load();
    Status save() const;

    bool operator==(const GlobalConfig&) const = default;
};
VLX_JSON_RECORD(GlobalConfig);

struct LastUpdateCheck {
    // Decimal Unix seconds of the last check ("" before 1970).
    std::string checked_at;
    // The newest version the update notice was last shown for.
    std::optional<std::string> notified_version;

    bool operator==(const LastUpdateCheck&) const = default;
};
VLX_JSON_RECORD(LastUpdateCheck);

struct Cache {
    std::string version = "1";
    std::optional<LastUpdateCheck> last_update_check;

    static Result<Cache> load();
    Status save() const;

    bool operator==(const Cache&) const = default;
};
VLX_JSON_RECORD(Cache);

// Makes `workspace_id` the default workspace of the environment; writes
// nothing when it already is (byte for byte). Under the lock.
Status set_default_workspace(Environment environment, std::string_view workspace_id);
// Removes the environment's default workspace; config.json is saved in every
// case (and so created when it did not exist). Under the lock.
Status clear_default_workspace(Environment environment);
// Replaces the last update check in cache.json, keeping the rest of the file
// (an unreadable one starts afresh). Under the lock, tried once: a best-effort save that another
// process's hold drops at once.
Status save_last_update_check(LastUpdateCheck check);

// Reads the file `file_name` of the configuration directory as T: a missing
// file gives `defaults`; an unreadable one (not valid UTF-8 included)
// "Failed to read <file name>", an invalid one "Failed to parse <file name>".
// Shared by the owners of the configuration directory's JSON files.
template <class T>
Result<T> load_config_file(std::string_view file_name, T defaults);
// Serialises `value` (pretty, two-space indent, no final newline) and
// replaces `file_name` of the (created) configuration directory with it.
// `what` names the record in "Failed to serialize <what>".
template <class T>
Status save_config_file(std::string_view file_name, std::string_view what, const T& value);

namespace detail {
CliError config_serialize_error(std::string_view what, const CliError& writer_error);
Status write_config_file(const std::filesystem::path& dir, std::string_view file_name, std::string_view bytes);
}  // namespace detail

template <class T>
Result<T> load_config_file(std::string_view file_name, T defaults) {
    VLX_TRY_ASSIGN(auto dir, config_dir());
    VLX_TRY_ASSIGN(auto value, json::read_owned_file<T>(dir / file_name, file_name));
    if (!value) return defaults;
    return std::move(*value);
}

template <class T>
Status save_config_file(std::string_view file_name, std::string_view what, const T& value) {
    VLX_TRY_ASSIGN(auto dir, ensure_config_dir());
    auto bytes = json::serialize(value, json::Layout::Pretty);
    if (!bytes) return detail::config_serialize_error(what, bytes.error());
    return detail::write_config_file(dir, file_name, *bytes);
}

}  // namespace vlx
