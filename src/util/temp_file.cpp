#include "util/temp_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "util/dir_reader.h"
#include "util/fd_io.h"
#include "util/file_read.h"
#include "util/random.h"

namespace vlx {

namespace {

constexpr int kMaxNameTries = 128;
constexpr std::size_t kRandomNameLength = 6;

// Six random ASCII letters and digits from the kernel's generator; 0, or the errno of its failure
// (no name is made up without it).
int random_name_suffix(std::string& out) {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    out.clear();
    while (out.size() < kRandomNameLength) {
        unsigned char bytes[16];
        if (int err = fill_random(bytes); err != 0) return err;
        for (unsigned char byte : bytes) {
            // 248 = 4 * 62: values above it are dropped so every character is equally likely.
            if (byte < 248 && out.size() < kRandomNameLength) out += kAlphabet[byte % kAlphabet.size()];
        }
    }
    return 0;
}

// Whether the entry `name` of `parent_fd` is a directory that a killed TempDir::create_locked
// owner left behind, at whatever instant it was killed: this user's, private, and not locked by
// a live owner. Its locks are taken into `held` (the directory's own) and `lock` (the lock file
// that earlier versions kept in it, when there is one) and held over the removal.
bool is_abandoned_temp_dir(int parent_fd, const std::filesystem::path& parent, const std::string& name, UniqueFd& held,
                           std::optional<FileLock>& lock) {
    struct stat dir {};
    if (::fstatat(parent_fd, name.c_str(), &dir, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISDIR(dir.st_mode) || dir.st_uid != ::geteuid() || (dir.st_mode & 07777) != 0700) return false;
    held = UniqueFd(::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (!held.valid() || ::fstat(held.get(), &opened) != 0 || opened.st_ino != dir.st_ino ||
        opened.st_dev != dir.st_dev || ::flock(held.get(), LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    const std::filesystem::path lock_path = parent / name / std::string(kTempDirLockName);
    struct stat lock_file {};
    if (::lstat(lock_path.c_str(), &lock_file) != 0) return errno == ENOENT;
    // An odd lock file (a link, another user's) is an error: the directory is not judged.
    auto taken = FileLock::try_acquire(lock_path);
    if (!taken || !*taken) return false;
    lock = std::move(*taken);
    return true;
}

}  // namespace

bool is_temp_name(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix) || name.size() != prefix.size() + kRandomNameLength) return false;
    for (char c : name.substr(prefix.size())) {
        if (!(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

int create_with_unique_name(const std::filesystem::path& dir, std::string_view prefix, std::string_view suffix,
                            const std::function<int(const std::filesystem::path&)>& make, std::filesystem::path& path,
                            RemoveOnSignal& guard, bool directory) {
    for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
        std::string random;
        if (int err = random_name_suffix(random); err != 0) return err;
        std::filesystem::path candidate = dir / (std::string(prefix) + random + std::string(suffix));
        RemoveOnSignal listed = directory ? RemoveOnSignal::directory(candidate) : RemoveOnSignal::file(candidate);
        int err = make(candidate);
        if (err == 0) {
            path = std::move(candidate);
            guard = std::move(listed);
            return 0;
        }
        if (err != EEXIST) return err;
    }
    return EEXIST;
}

std::filesystem::path system_temp_directory() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && *tmpdir != '\0') {
        struct stat st;
        if (::stat(tmpdir, &st) == 0 && S_ISDIR(st.st_mode)) return tmpdir;
    }
    return "/tmp";
}

Result<UniqueFd> anonymous_temp_file(std::string_view prefix) {
    UniqueFd fd(::open(system_temp_directory().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd.valid()) return fd;
    VLX_TRY_ASSIGN(TempFile named, TempFile::create(prefix, ""));
    return named.unlink_keep_open();
}

Result<TempFile> TempFile::create(std::string_view prefix, std::string_view suffix) {
    return create_in(system_temp_directory(), prefix, suffix);
}

Result<TempFile> TempFile::create_in(const std::filesystem::path& dir, std::string_view prefix,
                                     std::string_view suffix) {
    TempFile file;
    int err = create_with_unique_name(
        dir, prefix, suffix,
        [&](const std::filesystem::path& candidate) {
            file.fd_ = UniqueFd(::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
            return file.fd_.valid() ? 0 : errno;
        },
        file.path_, file.guard_, false);
    if (err != 0) return CliError::io("Failed to create a temporary file", os_error_cause(err));
    return file;
}

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::move(other.fd_)), guard_(std::move(other.guard_)) {
    other.path_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        remove();
        path_ = std::move(other.path_);
        other.path_.clear();
        fd_ = std::move(other.fd_);
        guard_ = std::move(other.guard_);
    }
    return *this;
}

TempFile::~TempFile() { remove(); }

void TempFile::remove() {
    (void)fd_.close();
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
    guard_ = RemoveOnSignal();
}

int TempFile::write_all(std::string_view content) {
    if (!fd_.valid()) return EBADF;
    return write_fd_all(fd_.get(), content);
}

UniqueFd TempFile::unlink_keep_open() {
    UniqueFd fd = std::move(fd_);
    remove();
    return fd;
}

int TempFile::read_all(std::string& out) const {
    out.clear();
    return read_file_bytes(path_, out);
}

// ---------------------------------------------------------------------------
// TempDir

Result<TempDir> TempDir::create_in(const std::filesystem::path& parent, std::string_view prefix,
                                   std::string_view failure) {
    TempDir dir;
    int err = create_with_unique_name(
        parent, prefix, "",
        [](const std::filesystem::path& candidate) { return ::mkdir(candidate.c_str(), 0700) == 0 ? 0 : errno; },
        dir.path_, dir.guard_, true);
    if (err != 0) return CliError::io(std::string(failure), os_error_cause(err));
    return dir;
}

Result<TempDir> TempDir::create(std::string_view prefix, std::string_view failure) {
    return create_in(system_temp_directory(), prefix, failure);
}

Result<TempDir> TempDir::create_locked(std::string_view prefix, std::string_view failure) {
    for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
        VLX_TRY_ASSIGN(TempDir dir, create(prefix, failure));
        UniqueFd held(::open(dir.path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!held.valid() && errno != ENOENT) return CliError::io(std::string(failure), last_os_error_cause());
        // Until it is locked, a sweep may take the new directory for one that a killed owner
        // left: then its name is no longer ours, and another is made.
        struct stat opened {};
        struct stat named {};
        if (held.valid() && ::flock(held.get(), LOCK_EX | LOCK_NB) == 0 && ::fstat(held.get(), &opened) == 0 &&
            ::lstat(dir.path_.c_str(), &named) == 0 && opened.st_ino == named.st_ino && opened.st_dev == named.st_dev) {
            dir.held_ = std::move(held);
            return dir;
        }
        dir.path_.clear();
        dir.guard_ = RemoveOnSignal();
    }
    return CliError::io(std::string(failure), make_cause("its new directories were taken by other processes"));
}

void remove_abandoned_temp_dirs(std::string_view prefix) {
    const std::filesystem::path parent = system_temp_directory();
    UniqueFd parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent_fd.valid()) return;
    std::vector<std::string> names;
    (void)DirReader::at(parent_fd.get()).read_names(names);  // a failed read sweeps what it got
    for (const std::string& name : names) {
        if (!is_temp_name(name, prefix)) continue;
        UniqueFd held;
        std::optional<FileLock> lock;
        if (is_abandoned_temp_dir(parent_fd.get(), parent, name, held, lock))
            (void)remove_tree_at(parent_fd.get(), name.c_str());
    }
}

TempDir::TempDir(TempDir&& other) noexcept
    : path_(std::move(other.path_)), guard_(std::move(other.guard_)), held_(std::move(other.held_)) {
    other.path_.clear();
}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        remove();
        path_ = std::move(other.path_);
        other.path_.clear();
        guard_ = std::move(other.guard_);
        held_ = std::move(other.held_);
    }
    return *this;
}

TempDir::~TempDir() { remove(); }

std::filesystem::path TempDir::release() {
    held_ = UniqueFd();
    std::filesystem::path kept = std::move(path_);
    path_.clear();
    guard_ = RemoveOnSignal();
    return kept;
}

void TempDir::remove() {
    if (!path_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        path_.clear();
    }
    guard_ = RemoveOnSignal();
    held_ = UniqueFd();  // let go only once the directory is gone
}

Result<NewParents> NewParents::create(const std::filesystem::path& directory, std::string_view failure) {
    NewParents out;
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path p = directory; !p.empty(); p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0) break;
        if (errno != ENOENT) return CliError::io(std::string(failure), last_os_error_cause());
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0755) == 0) {
            // The topmost one made is ours with all in it: a signal from here on takes it.
            if (out.created_.empty()) out.guard_ = RemoveOnSignal::directory(*it);
            out.created_.push_back(*it);
        } else if (errno != EEXIST) {
            CliError error = CliError::io(std::string(failure), last_os_error_cause());
            out.remove();
            return error;
        }
    }
    return out;
}

NewParents::NewParents(NewParents&& other) noexcept
    : created_(std::exchange(other.created_, {})), guard_(std::move(other.guard_)) {}

NewParents& NewParents::operator=(NewParents&& other) noexcept {
    if (this != &other) {
        remove();
        created_ = std::exchange(other.created_, {});
        guard_ = std::move(other.guard_);
    }
    return *this;
}

NewParents::~NewParents() { remove(); }

void NewParents::keep() {
    created_.clear();
    guard_ = RemoveOnSignal();
}

void NewParents::remove() {
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) (void)::rmdir(it->c_str());
    created_.clear();
    guard_ = RemoveOnSignal();
}

}  // namespace vlx
