#include "util/signal_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <system_error>
#include <utility>

#include "util/unique_fd.h"

namespace vlx {

namespace {

constexpr int kSlotCount = 64;
// A removal keeps the descriptors of this many levels of a tree open, so that
// it reads on where it was when it comes back up; below them it walks back up
// by "..", of any depth, and reads the directory again.
constexpr int kKeptLevels = 32;
// Directories a removal gives up on (they hold something that cannot be
// removed) are remembered so that it does not enter them again; past this
// many it stops.
constexpr int kMaxLeftDirectories = 64;

enum SlotState : int { kFree = 0, kFilling = 1, kListed = 2 };

struct Slot {
    std::atomic<int> state{kFree};
    bool directory = false;
    char path[PATH_MAX] = {};
};

Slot g_slots[kSlotCount];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// How the reading of one directory stands. Its UniqueFd serves in the signal handler too: it
// allocates nothing, and closing a descriptor is async-signal-safe.
struct Reading {
    UniqueFd fd;
    bool removed_any = false;  // since the last read from the start
    bool left = false;         // something in it cannot be removed
};

struct LeftDirectories {
    ino_t ino[kMaxLeftDirectories] = {};
    int count = 0;

    bool has(ino_t inode) const noexcept {
        for (int i = 0; i < count; ++i) {
            if (ino[i] == inode) return true;
        }
        return false;
    }
};

// Reads on in `reading`, removing what can be removed, up to the end of the
// directory (answers -1) or up to a directory that is not empty, which it
// opens (answers its descriptor).
int read_on(Reading& reading, const LeftDirectories& given_up) noexcept {
    alignas(8) char buffer[1024];
    for (;;) {
        long n = ::syscall(SYS_getdents64, reading.fd.get(), buffer, sizeof buffer);
        if (n <= 0) return -1;
        for (long at = 0; at < n;) {
            auto* entry = reinterpret_cast<struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* child = entry->d_name;
            if (std::strcmp(child, ".") == 0 || std::strcmp(child, "..") == 0) continue;
            if (given_up.has(entry->d_ino)) {
                reading.left = true;
                continue;
            }
            bool gone = false;
            if (entry->d_type != DT_DIR) gone = ::unlinkat(reading.fd.get(), child, 0) == 0 || errno == ENOENT;
            if (!gone && (entry->d_type == DT_DIR || errno == EISDIR)) {
                gone = ::unlinkat(reading.fd.get(), child, AT_REMOVEDIR) == 0 || errno == ENOENT;
            }
            if (gone) {
                reading.removed_any = true;
                continue;
            }
            if (errno == ENOTEMPTY || errno == EEXIST) {
                int inner = ::openat(reading.fd.get(), child, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (inner >= 0) return inner;  // the rest of the buffer is read in the next pass
            }
            reading.left = true;
        }
    }
}

void on_signal(int signal_number) {
    if (pass_signal_to_main_thread(signal_number)) return;
    int saved_errno = errno;
    remove_registered_paths();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    (void)::sigaction(signal_number, &fallback, nullptr);
    errno = saved_errno;
    // Unblocked on return from this handler, the signal ends the process.
    (void)::raise(signal_number);
}

int list_path(const std::filesystem::path& path, bool directory) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) return -1;
    const std::string& text = absolute.native();
    if (text.empty() || text.size() >= PATH_MAX) return -1;
    install_signal_cleanup();
    for (int i = 0; i < kSlotCount; ++i) {
        int expected = kFree;
        if (!g_slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        std::memcpy(g_slots[i].path, text.c_str(), text.size() + 1);
        g_slots[i].directory = directory;
        g_slots[i].state.store(kListed);
        return i;
    }
    return -1;  // the list is full: the owner still removes the path on return
}

}  // namespace

// Entries removed while a directory is read can make the kernel skip others, so each
// directory is read again from the start until a whole pass removes nothing.
bool remove_tree_at(int parent_fd, const char* name) noexcept {
    if (::unlinkat(parent_fd, name, 0) == 0 || errno == ENOENT) return true;
    if (::unlinkat(parent_fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return true;
    Reading kept[kKeptLevels];
    LeftDirectories given_up;
    Reading here{UniqueFd(::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))};
    if (!here.fd.valid()) return false;
    long depth = 0;
    bool gave_up = false;
    for (;;) {
        int inner = read_on(here, given_up);
        if (inner >= 0) {
            if (depth < kKeptLevels) kept[depth] = std::move(here);
            ++depth;
            here = Reading{UniqueFd(inner)};
            continue;
        }
        if (here.removed_any) {
            here.removed_any = false;
            here.left = false;
            (void)::lseek(here.fd.get(), 0, SEEK_SET);
            continue;
        }
        if (depth == 0) break;
        if (here.left) {
            struct stat st {};
            if (given_up.count == kMaxLeftDirectories || ::fstat(here.fd.get(), &st) != 0) {
                gave_up = true;
                break;
            }
            given_up.ino[given_up.count++] = st.st_ino;
        }
        --depth;
        if (depth < kKeptLevels) {
            here = std::move(kept[depth]);
        } else {
            // Below the kept levels the way back up is "..": the walk went down
            // by names inside the tree, so it comes back to where it was.
            here = Reading{UniqueFd(::openat(here.fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC))};
            if (!here.fd.valid()) {
                gave_up = true;
                break;
            }
        }
        // The directory just left may be removable now: one more pass.
        here.removed_any = true;
    }
    here = Reading{};
    for (Reading& level : kept) level = Reading{};
    if (gave_up) return false;
    return ::unlinkat(parent_fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

RemoveOnSignal RemoveOnSignal::file(const std::filesystem::path& path) {
    return RemoveOnSignal(list_path(path, false));
}

RemoveOnSignal RemoveOnSignal::directory(const std::filesystem::path& path) {
    return RemoveOnSignal(list_path(path, true));
}

RemoveOnSignal::RemoveOnSignal(RemoveOnSignal&& other) noexcept : slot_(std::exchange(other.slot_, -1)) {}

RemoveOnSignal& RemoveOnSignal::operator=(RemoveOnSignal&& other) noexcept {
    if (this != &other) {
        if (slot_ >= 0) g_slots[slot_].state.store(kFree);
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

RemoveOnSignal::~RemoveOnSignal() {
    if (slot_ >= 0) g_slots[slot_].state.store(kFree);
}

SignalHold::SignalHold() noexcept {
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : kSignals) sigaddset(&held, signal_number);
    (void)::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalHold::~SignalHold() { (void)::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

bool is_held_signal(int signal_number) noexcept {
    return std::find(std::begin(kSignals), std::end(kSignals), signal_number) != std::end(kSignals);
}

bool pass_signal_to_main_thread(int signal_number) noexcept {
    if (!is_held_signal(signal_number)) return false;
    int saved_errno = errno;
    // The main thread's thread ID is the process ID.
    pid_t process = ::getpid();
    bool elsewhere = ::syscall(SYS_gettid) != process;
    // Sent to the main thread alone, the signal waits there while a hold lasts.
    if (elsewhere) (void)::syscall(SYS_tgkill, process, process, signal_number);
    errno = saved_errno;
    return elsewhere;
}

void install_signal_cleanup() noexcept {
    for (int signal_number : kSignals) {
        struct sigaction current {};
        if (::sigaction(signal_number, nullptr, &current) != 0) continue;
        // Ignored (nohup), already ours, or handled by someone else who calls
        // remove_registered_paths: left as it is.
        if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = &on_signal;
        sigemptyset(&action.sa_mask);
        for (int other : kSignals) sigaddset(&action.sa_mask, other);
        (void)::sigaction(signal_number, &action, nullptr);
    }
}

void remove_registered_paths() noexcept {
    for (Slot& slot : g_slots) {
        if (slot.state.load() != kListed) continue;
        if (slot.directory) {
            (void)remove_tree_at(AT_FDCWD, slot.path);
        } else {
            (void)::unlink(slot.path);
        }
    }
}

bool is_signal_cleanup_handler(void (*handler)(int)) noexcept { return handler == &on_signal; }

}  // namespace vlx
