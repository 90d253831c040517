#include "config/paths.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "output.h"
#include "util/env.h"
#include "util/unique_fd.h"

namespace vlx {

namespace fs = std::filesystem;


bool is_existing_dir(const fs::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<std::optional<fs::path>> vellix_home_dir() {
    auto home = env_setting("VELLIX_HOME");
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
    if (auto xdg = env_setting("XDG_CACHE_HOME")) return fs::path(*xdg) / "vellix";
    if (auto user_home = env_text("HOME"); user_home && is_existing_dir(*user_home)) {
        return fs::path(*user_home) / ".cache" / "vellix";
    }
    return CliError::other("Could not determine cache directory",
                           "Set VELLIX_HOME or XDG_CACHE_HOME to a valid directory.");
}

// ---------------------------------------------------------------------------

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
    if (text_) return make_cause(*text_);
    return os_error_cause(errno_);
}

namespace {

constexpr int kMaxSymlinkHops = 40;
constexpr int kMaxTempNameTries = 128;

std::optional<std::string> read_link(const fs::path& path) {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

// The file that a write to `target` ends up in: its canonical path when it
// exists, else the path reached by following its links by hand (a dangling
// link is written through to the file it names).
fs::path final_target(const fs::path& target) {
    if (char* resolved = ::realpath(target.c_str(), nullptr)) {
        fs::path result(resolved);
        ::free(resolved);
        return result;
    }
    fs::path current = target;
    for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
        auto link = read_link(current);
        if (!link) return current;
        fs::path link_path(*link);
        if (link_path.is_absolute()) {
            current = link_path;
        } else {
            fs::path parent = current.parent_path();
            current = parent.empty() ? link_path : parent / link_path;
        }
    }
    return current;
}

fs::path directory_of(const fs::path& path) {
    fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Six random letters or digits from the kernel's generator.
std::string random_suffix() {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    while (out.size() < 6) {
        unsigned char bytes[16];
        ssize_t n = ::getrandom(bytes, sizeof bytes, 0);
        if (n <= 0) continue;  // interrupted; the call blocks only before the pool is seeded
        for (ssize_t i = 0; i < n && out.size() < 6; ++i) {
            // 248 = 4 * 62: values above it are dropped so every character is equally likely.
            if (bytes[i] < 248) out += kAlphabet[bytes[i] % kAlphabet.size()];
        }
    }
    return out;
}

// A complete temporary file, flushed to stable storage and closed, that the
// caller then publishes (or removes).
struct TempFile {
    OsStatus status;
    fs::path path;
};

TempFile write_temp_file(const fs::path& dir, std::string_view content, std::optional<mode_t> mode,
                         mode_t create_mode = 0600) {
    TempFile temp;
    int raw = -1;
    for (int attempt = 0;; ++attempt) {
        if (attempt == kMaxTempNameTries) {
            temp.status = OsStatus::with_text(EEXIST, "too many temporary files exist");
            return temp;
        }
        fs::path candidate = dir / (".tmp" + random_suffix());
        raw = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, create_mode);
        if (raw >= 0) {
            temp.path = std::move(candidate);
            break;
        }
        if (errno != EEXIST && errno != EINTR) {
            temp.status = OsStatus::from_errno(errno);
            return temp;
        }
    }
    UniqueFd fd(raw);
    int err = write_fd_all(fd.get(), content);
    if (err == 0 && mode && ::fchmod(fd.get(), *mode) != 0) err = errno;
    if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
    if (err == 0) err = fd.close();
    if (err != 0) {
        ::unlink(temp.path.c_str());
        temp.status = OsStatus::from_errno(err);
    }
    return temp;
}

// Makes a finished rename durable; its failure changes nothing about the
// outcome, since the new content is already in place.
void sync_directory(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

OsStatus write_file_atomically(const fs::path& target, std::string_view content, const AtomicWriteOptions& options) {
    fs::path final_path = final_target(target);
    fs::path dir = directory_of(final_path);

    std::optional<mode_t> mode;
    bool replaces = false;
    if (options.keep_existing_mode || options.umask_mode_for_new) {
        struct stat st;
        replaces = ::stat(final_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        if (replaces && options.keep_existing_mode) mode = st.st_mode & 07777;
    }

    TempFile temp = write_temp_file(dir, content, mode, options.umask_mode_for_new && !replaces ? 0666 : 0600);
    if (!temp.status) return temp.status;
    if (::rename(temp.path.c_str(), final_path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.path.c_str());
        return OsStatus::from_errno(err);
    }
    sync_directory(dir);
    return {};
}

OsStatus create_file_exclusively(const fs::path& target, std::string_view content) {
    fs::path dir = directory_of(target);
    TempFile temp = write_temp_file(dir, content, std::nullopt);
    if (!temp.status) return temp.status;

    int err = 0;
    if (::renameat2(AT_FDCWD, temp.path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        err = errno;
        if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
            // The file system cannot rename without replacing: a hard link
            // publishes the file just as exclusively.
            err = ::link(temp.path.c_str(), target.c_str()) == 0 ? 0 : errno;
            ::unlink(temp.path.c_str());
        }
    }
    if (err != 0) {
        ::unlink(temp.path.c_str());
        return OsStatus::from_errno(err);
    }
    sync_directory(dir);
    return {};
}

Status remove_file_if_exists(const fs::path& path) {
    if (::unlink(path.c_str()) == 0) return {};
    int err = errno;
    if (err == ENOENT) return {};
    return CliError::io("Failed to remove " + display_path(path), os_error_cause(err));
}

}  // namespace vlx
