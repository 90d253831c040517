// Serialising read-modify-writes of the files the program owns between processes.
//
// A lock is an exclusive flock(2) on a lock file that sits beside the files it guards (created
// 0600, empty, kept). The kernel frees it when its holder ends in any way, kill -9 included, so a
// lock left by a dead process never blocks anyone. The wait is bounded: a lock that another
// process keeps for longer is an error naming the lock file, never a change made without it.
//
// Holds nest within a thread: taking a lock this thread already holds (by any spelling of its
// path) shares it, and it is freed when the last share goes away. Other threads and processes
// wait. Whoever removes a lock file removes it while holding it; a waiter that then gets the
// lock of the removed file notices and takes the lock of the file now at that path.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace vlx {

// The file that `path` names once its links are resolved: a link in the last part is followed to
// the file it names (made yet or not), and the directory is taken by its real path (the part of it
// that exists). Every spelling of one file (through a linked directory, a link to the file, a
// relative path) gives this same path, and a write by write_file_atomically lands in it. A lock
// guards a file by this path, never by the path as spelled.
std::filesystem::path resolved_file_path(const std::filesystem::path& path);

// The lock file in `dir` of the file `guarded`, for a lock that cannot sit beside it: `prefix`,
// then a digest of resolved_file_path(guarded), then ".lock"; so every spelling of the file
// names one lock file.
std::filesystem::path lock_file_for(const std::filesystem::path& dir, std::string_view prefix,
                                    const std::filesystem::path& guarded);
// Whether `name` is the name of such a lock file with `prefix`.
bool is_lock_file_name(std::string_view name, std::string_view prefix);

// How long a lock is waited for before giving up: 10 s (in builds with test hooks,
// VLX_TEST_LOCK_WAIT_MS sets it).
std::chrono::milliseconds file_lock_wait();

class FileLock {
public:
    // Not holding anything.
    FileLock() = default;

    // Takes the lock of `lock_path` (its directory must exist), waiting up to `wait`
    // (file_lock_wait() when not given). `what`
    // names what the lock guards in the error of a wait that ran out: "Timed out waiting for
    // <what>: another process has held <lock path> for <n> s", with a hint to retry once the
    // other command has finished. A lock file that cannot be opened or locked is an Io error.
    static Result<FileLock> acquire(const std::filesystem::path& lock_path, std::string_view what);
    static Result<FileLock> acquire(const std::filesystem::path& lock_path, std::string_view what,
                                    std::chrono::milliseconds wait);

    // Takes the lock of `lock_path` if it is free now: none while another process holds it. The
    // lock file is checked and errors are those of `acquire`.
    static Result<std::optional<FileLock>> try_acquire(const std::filesystem::path& lock_path);

    bool holds() const { return state_ != nullptr; }

    // The open lock file, shared by the holds of one thread.
    struct State;

private:
    // The lock, or none when `wait` ran out while another process held it.
    static Result<std::optional<FileLock>> take(const std::filesystem::path& lock_path, std::chrono::milliseconds wait);

    std::shared_ptr<State> state_;
};

}  // namespace vlx
