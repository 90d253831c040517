// Where the program keeps its files.
//
// The configuration directory holds config.json, cache.json, workspaces.json,
// auth.json, their lock (.lock) and the as-code state; the cache directory holds the pending
// login, the OpenAPI description and the completion caches. Nothing here is
// cached: every call reads the environment and the file system afresh.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace vlx {

// Whether the path names a directory, symbolic links followed; any failure to
// read its metadata counts as "no".
bool is_existing_dir(const std::filesystem::path& path);

// VELLIX_HOME when it is set: it must name an existing directory.
Result<std::optional<std::filesystem::path>> vellix_home_dir();

// The configuration directory (not created).
Result<std::filesystem::path> config_dir();
// The configuration directory, created with its missing parents.
Result<std::filesystem::path> ensure_config_dir();
// The cache directory (not created; writers create what they need below it).
Result<std::filesystem::path> cache_dir();

// Deletes the file; a missing file is success.
Status remove_file_if_exists(const std::filesystem::path& path);

}  // namespace vlx
