#include "util/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "build_config.h"
#include "util/env.h"
#include "util/unique_fd.h"

namespace vlx {

namespace fs = std::filesystem;

struct FileLock::State {
    UniqueFd fd;
};

namespace {

using FileLockShare = std::pair<std::string, std::weak_ptr<FileLock::State>>;

// The locks this thread holds, by the resolved path of their lock file.
std::vector<FileLockShare>& file_locks_of_this_thread() {
    thread_local std::vector<FileLockShare> held;
    return held;
}

// Whether the descriptor is still the file at `path`: a lock file removed (and perhaps made
// again) while we waited for it locks nothing any more.
bool file_lock_is_current(int fd, const fs::path& path) {
    struct stat open_file {};
    struct stat named {};
    if (::fstat(fd, &open_file) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
    return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

// Why the item `st` at a lock file's path cannot be one, and what to do about it: none for a
// regular file of our own.
struct LockFileRefusal {
    std::string why;
    std::string hint;
};

std::optional<LockFileRefusal> lock_file_refusal(const struct stat& st) {
    const std::string remake = "Remove it; vlx makes a new one.";
    if (S_ISLNK(st.st_mode)) return LockFileRefusal{"it is a symbolic link", remake};
    if (S_ISDIR(st.st_mode))
        return LockFileRefusal{"it is a directory", "Move the directory away; vlx makes a new lock file in its place."};
    if (S_ISFIFO(st.st_mode)) return LockFileRefusal{"it is a named pipe", remake};
    if (S_ISSOCK(st.st_mode)) return LockFileRefusal{"it is a socket", remake};
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return LockFileRefusal{"it is a device", "Remove the device node; vlx makes a new lock file in its place."};
    if (!S_ISREG(st.st_mode)) return LockFileRefusal{"it is not a regular file", remake};
    if (st.st_uid != ::geteuid())
        return LockFileRefusal{"it belongs to another user",
                               "Have its owner (or root) remove it, or run vlx as its owner; vlx makes a new one."};
    return std::nullopt;
}

CliError unusable_lock_file(const fs::path& path, LockFileRefusal refusal) {
    return CliError::io_with_hint("Cannot use the lock file " + display_path(path) + ": " + refusal.why,
                                  std::move(refusal.hint), nullptr);
}

// A lock file is a regular file of our own. Anything else at its path (a FIFO that would block
// the open, a socket or device that cannot be opened as a file, a directory, a link, another
// user's file) locks nothing of ours: the error names the file and why, without a trace. It is
// looked at before the open (which a device would answer), and the open file is checked again.
Result<UniqueFd> open_lock_file(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (auto refusal = lock_file_refusal(st)) return unusable_lock_file(path, std::move(*refusal));
    }
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!fd.valid()) {
        const int error = errno;
        // Something else took the path since: name what it is.
        if (::lstat(path.c_str(), &st) == 0) {
            if (auto refusal = lock_file_refusal(st)) return unusable_lock_file(path, std::move(*refusal));
        }
        return CliError::io("Cannot open the lock file " + display_path(path) + ": " + std::strerror(error),
                            os_error_cause(error));
    }
    if (::fstat(fd.get(), &st) != 0)
        return CliError::io("Failed to read the lock file " + display_path(path), last_os_error_cause());
    if (auto refusal = lock_file_refusal(st)) return unusable_lock_file(path, std::move(*refusal));
    return fd;
}

CliError file_lock_timeout(const fs::path& path, std::string_view what, std::chrono::milliseconds wait) {
    auto seconds = std::max<long long>(1, (wait.count() + 999) / 1000);
    return CliError::io_with_hint("Timed out waiting for " + std::string(what) + ": another process has held " +
                                      display_path(path) + " for " + std::to_string(seconds) + " s",
                                  "Try again once the other vlx command has finished.", nullptr);
}

// More links than this in a row are taken for a loop.
constexpr int kMaxLinkHops = 40;

// A lock file of lock_file_for: the prefix, the digest in lowercase hexadecimal, the suffix.
constexpr std::size_t kDigestDigits = 16;
constexpr std::string_view kLockFileSuffix = ".lock";

}  // namespace

fs::path resolved_file_path(const fs::path& path) {
    std::error_code ec;
    fs::path current = fs::absolute(path, ec);
    if (ec) current = path;
    for (int hop = 0;; ++hop) {
        const fs::path name = current.filename();
        if (name.empty() || name == "." || name == "..") {
            fs::path whole = fs::weakly_canonical(current, ec);
            return ec ? current.lexically_normal() : whole;
        }
        fs::path dir = fs::weakly_canonical(current.parent_path(), ec);
        if (ec) dir = current.parent_path().lexically_normal();
        current = dir / name;
        if (hop == kMaxLinkHops) return current;
        fs::path link = fs::read_symlink(current, ec);
        if (ec) return current;  // not a link (or nothing there yet): this is the file
        current = link.is_absolute() ? link : dir / link;
    }
}

fs::path lock_file_for(const fs::path& dir, std::string_view prefix, const fs::path& guarded) {
    std::uint64_t digest = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : resolved_file_path(guarded).string()) {
        digest ^= c;
        digest *= 1099511628211ull;
    }
    char hex[kDigestDigits + 1];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
    return dir / (std::string(prefix) + hex + std::string(kLockFileSuffix));
}

bool is_lock_file_name(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + kDigestDigits + kLockFileSuffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(kLockFileSuffix)) {
        return false;
    }
    const std::string_view digest = name.substr(prefix.size(), kDigestDigits);
    return std::all_of(digest.begin(), digest.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::chrono::milliseconds file_lock_wait() {
#if VLX_TEST_HOOKS
    if (auto text = env_raw("VLX_TEST_LOCK_WAIT_MS")) {
        char* end = nullptr;
        long value = std::strtol(text->c_str(), &end, 10);
        if (end != text->c_str() && *end == '\0' && value >= 0) return std::chrono::milliseconds(value);
    }
#endif
    return std::chrono::milliseconds(10'000);
}

Result<FileLock> FileLock::acquire(const fs::path& lock_path, std::string_view what) {
    return acquire(lock_path, what, file_lock_wait());
}

Result<std::optional<FileLock>> FileLock::take(const fs::path& lock_path, std::chrono::milliseconds wait) {
    std::string key = resolved_file_path(lock_path).string();
    auto& held = file_locks_of_this_thread();
    std::erase_if(held, [](const FileLockShare& share) { return share.second.expired(); });
    for (const auto& [path, share] : held) {
        if (path != key) continue;
        FileLock nested;
        nested.state_ = share.lock();
        return std::optional<FileLock>(std::move(nested));
    }

    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::chrono::milliseconds pause{1};
    for (;;) {
        VLX_TRY_ASSIGN(UniqueFd fd, open_lock_file(lock_path));
        for (;;) {
            if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) break;
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) {
                const int error = errno;
                return CliError::io("Failed to lock " + display_path(lock_path) + ": " + std::strerror(error),
                                    last_os_error_cause());
            }
            auto now = std::chrono::steady_clock::now();
            if (now >= deadline) return std::optional<FileLock>();
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
            pause = std::min(pause * 2, std::chrono::milliseconds{25});
        }
        if (file_lock_is_current(fd.get(), lock_path)) {
            FileLock lock;
            lock.state_ = std::make_shared<State>(State{std::move(fd)});
            held.emplace_back(key, lock.state_);
            return std::optional<FileLock>(std::move(lock));
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::optional<FileLock>();
    }
}

Result<FileLock> FileLock::acquire(const fs::path& lock_path, std::string_view what, std::chrono::milliseconds wait) {
    VLX_TRY_ASSIGN(std::optional<FileLock> lock, take(lock_path, wait));
    if (!lock) return file_lock_timeout(lock_path, what, wait);
    return std::move(*lock);
}

Result<std::optional<FileLock>> FileLock::try_acquire(const fs::path& lock_path) {
    return take(lock_path, std::chrono::milliseconds(0));
}

}  // namespace vlx
