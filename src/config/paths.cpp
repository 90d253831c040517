/*
 * Chooses the configuration and cache directories from environment variables and the file system,
 * taking the first candidate that qualifies. VELLIX_HOME, once set, decides both: a bad value
 * there is an error, not a reason to try the next candidate. The lookups return a path whose last
 * parts may not exist yet, and ensure_config_dir is the one that creates them.
 */
#include "config/paths.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "output.h"
#include "util/env.h"

namespace vlx {

namespace fs = std::filesystem;

bool is_existing_dir(const fs::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<std::optional<fs::path>> vellix_home_dir() {
    auto home = env_setting("VELLIX_HOME");
    // Unset is no failure: the empty optional sends config_dir and cache_dir on to their own
    // candidates.
    if (!home) return std::optional<fs::path>();
    if (!is_existing_dir(*home)) {
        return CliError::other(
            "VELLIX_HOME is set but does not point to an existing directory",
            "Create the directory first, or unset VELLIX_HOME to use the default config/cache locations.");
    }
    return std::optional<fs::path>(fs::path(*home));
}

Result<fs::path> config_dir() {
    VLX_TRY_ASSIGN(auto home, vellix_home_dir());
    if (home) return *home;
    // These three get no emptiness test: an empty value never names an
    // existing directory.
    if (auto xdg = env_text("XDG_CONFIG_HOME"); xdg && is_existing_dir(*xdg)) return fs::path(*xdg) / "vellix";
    if (auto appdata = env_text("APPDATA"); appdata && is_existing_dir(*appdata)) {
        return fs::path(*appdata) / "vellix";
    }
    // With HOME=/home/u this gives /home/u/.config/vellix if /home/u/.config exists, else
    // /home/u/.vellix if /home/u does.
    if (auto user_home = env_text("HOME")) {
        std::string dot_config = *user_home + "/.config";
        if (is_existing_dir(dot_config)) return fs::path(dot_config) / "vellix";
        if (is_existing_dir(*user_home)) return fs::path(*user_home) / ".vellix";
    }
    return CliError::other("Could not determine config directory",
                           "Set VELLIX_HOME, XDG_CONFIG_HOME, or APPDATA to a valid directory.");
}

Result<fs::path> ensure_config_dir() {
    VLX_TRY_ASSIGN(auto dir, config_dir());
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return CliError::io("Failed to create config directory", os_error_cause(ec.value()));
    return dir;
}

Result<fs::path> cache_dir() {
    VLX_TRY_ASSIGN(auto home, vellix_home_dir());
    if (home) return *home / "cache";
    // Taken without an existence test, unlike XDG_CONFIG_HOME, because the cache directory is
    // created on writing. For HOME, only the home directory itself has to exist, not .cache.
    if (auto xdg = env_setting("XDG_CACHE_HOME")) return fs::path(*xdg) / "vellix";
    if (auto user_home = env_text("HOME"); user_home && is_existing_dir(*user_home)) {
        return fs::path(*user_home) / ".cache" / "vellix";
    }
    return CliError::other("Could not determine cache directory",
                           "Set VELLIX_HOME or XDG_CACHE_HOME to a valid directory.");
}

Status remove_file_if_exists(const fs::path& path) {
    if (::unlink(path.c_str()) == 0) return {};
    // Copied at once, since building the message below may make calls that overwrite errno.
    int err = errno;
    if (err == ENOENT) return {};
    return CliError::io("Failed to remove " + display_path(path), os_error_cause(err));
}

}  // namespace vlx
