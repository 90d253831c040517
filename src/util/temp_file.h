// Private temporary files and directories, removed when their objects go away, on
// every way out, and by a signal that ends the process.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "util/file_lock.h"
#include "util/signal_cleanup.h"
#include "util/unique_fd.h"
#include "util/working_names.h"

namespace vlx {

// Whether `name` is `prefix` followed by six ASCII letters and digits, as the names made below are.
bool is_temp_name(std::string_view name, std::string_view prefix);

// Creates "<dir>/<prefix>XXXXXX<suffix>" with `make` (0, or the errno; EEXIST
// tries another name), the name listed for removal on a signal before it
// exists. On success `path` and `guard` take the name and the result is 0;
// otherwise the errno of the failure.
int create_with_unique_name(const std::filesystem::path& dir, std::string_view prefix, std::string_view suffix,
                            const std::function<int(const std::filesystem::path&)>& make, std::filesystem::path& path,
                            RemoveOnSignal& guard, bool directory);

// A private temporary file (mode 0600, created exclusively with a random name) in the
// system's temporary directory (TMPDIR when it names one, else /tmp).
class TempFile {
public:
    // "<dir>/<prefix>XXXXXX<suffix>" in system_temp_directory(); a failure is CliError::Io
    // "Failed to create a temporary file" with the system's error as cause.
    static Result<TempFile> create(std::string_view prefix, std::string_view suffix);
    // The same in `dir`.
    static Result<TempFile> create_in(const std::filesystem::path& dir, std::string_view prefix,
                                      std::string_view suffix);

    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    const std::filesystem::path& path() const { return path_; }
    // The open descriptor (read-write, close-on-exec), owned by the object.
    int fd() const { return fd_.get(); }
    // Writes the whole content at the start of the file (which is still empty); returns 0 or the errno.
    int write_all(std::string_view content);
    // Reads the file again from its path (the editor may have replaced it); 0 or the errno.
    int read_all(std::string& out) const;
    // Removes the name now and hands over the open descriptor: the file lives on
    // only as long as the descriptor, whatever way the process ends.
    UniqueFd unlink_keep_open();

private:
    TempFile() = default;
    void remove();

    std::filesystem::path path_;
    UniqueFd fd_;
    RemoveOnSignal guard_;
};

// The system's temporary directory: TMPDIR when it names a directory, else /tmp.
std::filesystem::path system_temp_directory();

// An anonymous read-write temporary file: one in system_temp_directory() that never has a name
// (O_TMPFILE), or, where the file system cannot make one, a private file "<prefix>XXXXXX" unlinked
// at once. Nothing is left behind whatever ends the process. A failure is TempFile::create's.
Result<UniqueFd> anonymous_temp_file(std::string_view prefix);

// A new directory with a random name (mode 0700), removed with everything in it when the object
// goes away, on every way out, unless it was released.
class TempDir {
public:
    // "<parent>/<prefix>XXXXXX" (6 random ASCII letters and digits); a failure is
    // CliError::Io `failure` with the system's error as cause.
    static Result<TempDir> create_in(const std::filesystem::path& parent, std::string_view prefix,
                                     std::string_view failure = "Failed to create a temporary directory");
    // The same in system_temp_directory().
    static Result<TempDir> create(std::string_view prefix,
                                  std::string_view failure = "Failed to create a temporary directory");
    // The same, holding a lock of the directory itself for as long as it lives, until it is
    // removed, so that remove_abandoned_temp_dirs tells it from one that a killed process left.
    static Result<TempDir> create_locked(std::string_view prefix,
                                         std::string_view failure = "Failed to create a temporary directory");

    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& path() const { return path_; }
    // Keeps the directory: it is no longer removed (nor locked, so that a sweep of
    // remove_abandoned_temp_dirs takes it). Returns its path.
    std::filesystem::path release();
    // Removes the directory now, ignoring errors.
    void remove();

private:
    TempDir() = default;
    std::filesystem::path path_;
    RemoveOnSignal guard_;
    UniqueFd held_;  // of a locked directory: its lock, let go after the directory is removed
};

// The lock file that earlier versions kept in a directory of TempDir::create_locked.
inline constexpr std::string_view kTempDirLockName = kDirectoryLockName;

// Removes the directories that TempDir::create_locked made with `prefix` in
// system_temp_directory() and that no process uses any more, at once: only directories (never a
// link) directly in it named `prefix` and 6 ASCII letters or digits, of this user, mode 0700,
// neither locked nor holding a lock file that is held (or is no regular file of this user's).
// Their trees are removed without following a link, under their lock; failures are ignored.
void remove_abandoned_temp_dirs(std::string_view prefix);

// The directories missing on the way to a directory, created for one command's target: removed
// again (those still empty) when the object goes away unless they were kept, and with everything
// in them by a signal that ends the process before then. Keep them with signals held together
// with the step that puts the target in place (SignalHold).
class NewParents {
public:
    // Creates `directory` and its missing parents (0755 less the umask); a failure is
    // CliError::Io `failure` with the system's error as cause, and removes what it created.
    static Result<NewParents> create(const std::filesystem::path& directory, std::string_view failure);

    NewParents(NewParents&& other) noexcept;
    NewParents& operator=(NewParents&& other) noexcept;
    NewParents(const NewParents&) = delete;
    NewParents& operator=(const NewParents&) = delete;
    ~NewParents();

    // They stay.
    void keep();

private:
    NewParents() = default;
    void remove();

    std::vector<std::filesystem::path> created_;  // from the top down
    RemoveOnSignal guard_;
};

}  // namespace vlx
