// Replacing and creating the files the program owns, complete or not at all.
//
// The new content goes into a file without a name (O_TMPFILE) in the
// target's directory; only once it is complete and on stable storage does it
// get a name, so a crash at any instant leaves the old file or the new one and
// no partial file. Replacing gives the finished file a temporary name and
// renames it over the target: in that one instant a complete copy can remain
// under the temporary name (a signal removes it too). Where the file system
// cannot make unnamed files, a named temporary file takes its place; every
// way out the process controls removes it, signals included.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace vlx {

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
    // The failure as a headline cause for a CliError (null on success): its reason is shown
    // on the error's first line.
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
    // These mode bits, whatever was there before (an executable).
    std::optional<unsigned> mode = std::nullopt;
};

// Which step of a write failed: making the new file, filling it, or giving it
// its name.
enum class FileStep { Create, Write, Publish };

// Replaces the file at `target` with `content` in one step. A symbolic link
// stays a link: the file it points to is replaced (or created when missing).
// On failure the target keeps its old content and nothing new is left.
OsStatus write_file_atomically(const std::filesystem::path& target, std::string_view content,
                               const AtomicWriteOptions& options = {}, FileStep* failed_step = nullptr);

// The same with the content written to the new file by `write_content`, which returns 0 or the
// errno: content streamed from elsewhere, never held whole in memory.
OsStatus write_file_atomically(const std::filesystem::path& target, const std::function<int(int fd)>& write_content,
                               const AtomicWriteOptions& options = {}, FileStep* failed_step = nullptr);

// Publishes a new file (mode 0600) at `target` with `content`, complete or not
// at all, and never replaces anything already there (also not a symbolic
// link, dangling or not): the failure is then EEXIST at the Publish step.
OsStatus create_file_exclusively(const std::filesystem::path& target, std::string_view content,
                                 FileStep* failed_step = nullptr);

}  // namespace vlx
