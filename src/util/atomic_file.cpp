#include "util/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/descriptor_paths.h"
#include "util/fd_io.h"
#include "util/file_lock.h"
#include "util/signal_cleanup.h"
#include "util/temp_file.h"
#include "util/unique_fd.h"

namespace vlx {

namespace fs = std::filesystem;

OsStatus OsStatus::from_errno(int errno_value) {
    OsStatus status;
    status.errno_ = errno_value == 0 ? EIO : errno_value;
    return status;
}

OsStatus OsStatus::with_text(int errno_value, std::string text) {
    OsStatus status = from_errno(errno_value);
    status.text_ = std::move(text);
    return status;
}

CausePtr OsStatus::cause() const {
    if (ok()) return nullptr;
    // The reason is part of the first line of the error: without it nobody could tell why
    // the file was not written.
    if (text_) return make_headline_cause(*text_);
    return make_headline_cause(os_error_cause(errno_)->text);
}

namespace {

fs::path directory_of(const fs::path& path) {
    fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Makes a finished rename or link durable; its failure changes nothing about
// the outcome, since the new content is already in place.
void sync_directory(const fs::path& dir) {
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) (void)::fsync(fd.get());
}

// Writes `content` whole to the file it is given: 0 or the errno.
std::function<int(int fd)> content_writer(std::string_view content) {
    return [content](int fd) { return write_fd_all(fd, content); };
}

// Writes the whole content, sets the mode when asked, and flushes it to
// stable storage; 0 or the errno.
int fill(int fd, const std::function<int(int fd)>& write_content, std::optional<mode_t> mode) {
    int err = write_content(fd);
    if (err == 0 && mode && ::fchmod(fd, *mode) != 0) err = errno;
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    return err;
}

// A file of the new content: unnamed when the file system allows it, else
// named (and listed for removal on a signal until it is published or removed).
struct NewFile {
    UniqueFd fd;
    fs::path named;  // empty for an unnamed file
    RemoveOnSignal guard;

    ~NewFile() {
        if (!named.empty()) ::unlink(named.c_str());
    }
};

bool unnamed_files_unsupported(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

// A new temporary name in `dir`: a new file made with `create_mode`, or
// given to the unnamed file when there is none. 0 or the errno.
int give_name(NewFile& file, const fs::path& dir, std::optional<mode_t> create_mode) {
    std::string proc = descriptor_path(file.fd.get());
    return create_with_unique_name(
        dir, ".tmp", "",
        [&](const fs::path& candidate) {
            if (create_mode) {
                file.fd = UniqueFd(
                    ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, *create_mode));
                return file.fd.valid() ? 0 : errno;
            }
            return ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
        },
        file.named, file.guard, false);
}

// Opens the new file in `dir`: unnamed if possible. 0 or the errno.
int open_new_file(NewFile& file, const fs::path& dir, mode_t create_mode) {
    file.fd = UniqueFd(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, create_mode));
    if (file.fd.valid()) return 0;
    if (!unnamed_files_unsupported(errno)) return errno;
    return give_name(file, dir, create_mode);
}

}  // namespace

OsStatus write_file_atomically(const fs::path& target, std::string_view content, const AtomicWriteOptions& options,
                               FileStep* failed_step) {
    return write_file_atomically(target, content_writer(content), options, failed_step);
}

OsStatus write_file_atomically(const fs::path& target, const std::function<int(int fd)>& write_content,
                               const AtomicWriteOptions& options, FileStep* failed_step) {
    auto failed = [&](FileStep step, int err) {
        if (failed_step) *failed_step = step;
        return OsStatus::from_errno(err);
    };
    fs::path final_path = resolved_file_path(target);  // a link stays a link
    fs::path dir = directory_of(final_path);

    std::optional<mode_t> mode;
    bool replaces = false;
    if (options.keep_existing_mode || options.umask_mode_for_new) {
        struct stat st;
        replaces = ::stat(final_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        if (replaces && options.keep_existing_mode) mode = st.st_mode & 07777;
    }
    if (options.mode) mode = static_cast<mode_t>(*options.mode);
    mode_t create_mode = options.umask_mode_for_new && !replaces ? 0666 : 0600;

    NewFile file;
    if (int err = open_new_file(file, dir, create_mode); err != 0) return failed(FileStep::Create, err);
    if (int err = fill(file.fd.get(), write_content, mode); err != 0) return failed(FileStep::Write, err);
    if (file.named.empty()) {
        if (int err = give_name(file, dir, std::nullopt); err != 0) return failed(FileStep::Publish, err);
    }
    if (int err = file.fd.close(); err != 0) return failed(FileStep::Write, err);
    if (::rename(file.named.c_str(), final_path.c_str()) != 0) return failed(FileStep::Publish, errno);
    file.named.clear();
    sync_directory(dir);
    return {};
}

OsStatus create_file_exclusively(const fs::path& target, std::string_view content, FileStep* failed_step) {
    auto failed = [&](FileStep step, int err) {
        if (failed_step) *failed_step = step;
        return OsStatus::from_errno(err);
    };
    fs::path dir = directory_of(target);
    NewFile file;
    if (int err = open_new_file(file, dir, 0600); err != 0) return failed(FileStep::Create, err);
    if (int err = fill(file.fd.get(), content_writer(content), std::nullopt); err != 0)
        return failed(FileStep::Write, err);

    if (file.named.empty()) {
        // An unnamed file is linked straight to its name, which fails when
        // anything is already there.
        std::string proc = descriptor_path(file.fd.get());
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            return failed(FileStep::Publish, errno);
        }
    } else {
        if (int err = file.fd.close(); err != 0) return failed(FileStep::Write, err);
        int err = 0;
        if (::renameat2(AT_FDCWD, file.named.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
            err = errno;
            if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
                // The file system cannot rename without replacing: a hard link
                // publishes the file just as exclusively.
                err = ::link(file.named.c_str(), target.c_str()) == 0 ? 0 : errno;
            }
        } else {
            file.named.clear();
        }
        if (err != 0) return failed(FileStep::Publish, err);
    }
    if (int err = file.fd.close(); err != 0) return failed(FileStep::Write, err);
    sync_directory(dir);
    return {};
}

}  // namespace vlx
