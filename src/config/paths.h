// Where the program keeps its files, and how it replaces them.
//
// The configuration directory holds config.json, cache.json, workspaces.json,
// auth.json and the as-code state; the cache directory holds the pending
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

// The outcome of a low-level file operation: success, or the operating-system
// error. Callers wrap a failure in a CliError whose message names their file.
class [[nodiscard]] OsStatus {
public:
    OsStatus() = default;
    static OsStatus from_errno(int errno_value);
    // A failure with its own text in place of the system's description.
    static OsStatus with_text(int errno_value, std::string text);

    bool ok() const { return errno_ == 0; }
    explicit operator bool() const { return ok(); }
    // The errno value of the failure; 0 on success.
    int error_number() const { return errno_; }
    // The failure as a cause for a CliError (null on success).
    CausePtr cause() const;

private:
    int errno_ = 0;
    std::optional<std::string> text_;
};

struct AtomicWriteOptions {
    // Give the new file the mode bits of the file it replaces, when there is
    // one (a user's own file). Otherwise the file is private to its owner (0600).
    bool keep_existing_mode = false;
    // A file created where there was none gets 0666 less the umask, like any
    // file the user makes (a project's data file), instead of 0600.
    bool umask_mode_for_new = false;
};

// Replaces the file at `target` with `content` in one step: a new temporary
// file (".tmp" + 6 random letters or digits, created exclusively) in the
// target's directory is written, flushed to stable storage and renamed over
// the target. A symbolic link stays a link: the file it points to is replaced
// (or created when missing). On failure the temporary file is removed and the
// target keeps its old content.
OsStatus write_file_atomically(const std::filesystem::path& target, std::string_view content,
                               const AtomicWriteOptions& options = {});

// Publishes a new file at `target` with `content`, complete or not at all, and
// never replaces anything already there (also not a symbolic link, dangling or
// not): the failure is then EEXIST. The new file has mode 0600.
OsStatus create_file_exclusively(const std::filesystem::path& target, std::string_view content);

// Deletes the file; a missing file is success.
Status remove_file_if_exists(const std::filesystem::path& path);

}  // namespace vlx
