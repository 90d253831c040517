#include "util/signal_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "util/unique_fd.h"

namespace vlx {

namespace {

constexpr int kSlotCount = 64;
// A removal that deep below a registered directory stops there; the program's
// own trees are shallow.
constexpr int kMaxDepth = 48;

enum SlotState : int { kFree = 0, kFilling = 1, kListed = 2 };

struct Slot {
    std::atomic<int> state{kFree};
    bool directory = false;
    char path[PATH_MAX] = {};
};

Slot g_slots[kSlotCount];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes the entry, a directory with everything in it; whether it is gone.
bool remove_tree_at(int parent_fd, const char* name, int depth) noexcept {
    if (::unlinkat(parent_fd, name, 0) == 0 || errno == ENOENT) return true;
    UniqueFd dir(::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid()) return false;
    int fd = dir.get();
    if (depth < kMaxDepth) {
        // Entries removed while the directory is read can make the kernel skip
        // others, so the directory is read again until a pass removes nothing
        // (an entry that cannot be removed stays, and so does the directory).
        alignas(8) char buffer[1024];
        bool removed_any = true;
        while (removed_any) {
            removed_any = false;
            (void)::lseek(fd, 0, SEEK_SET);
            for (;;) {
                long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
                if (n <= 0) break;
                for (long at = 0; at < n;) {
                    auto* entry = reinterpret_cast<struct dirent64*>(buffer + at);
                    at += entry->d_reclen;
                    const char* child = entry->d_name;
                    if (std::strcmp(child, ".") == 0 || std::strcmp(child, "..") == 0) continue;
                    if (remove_tree_at(fd, child, depth + 1)) removed_any = true;
                }
            }
        }
    }
    (void)dir.close();
    return ::unlinkat(parent_fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

void on_signal(int signal_number) {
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

RemoveOnSignal RemoveOnSignal::file(const std::filesystem::path& path) { return RemoveOnSignal(list_path(path, false)); }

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
            (void)remove_tree_at(AT_FDCWD, slot.path, 0);
        } else {
            (void)::unlink(slot.path);
        }
    }
}

bool is_signal_cleanup_handler(void (*handler)(int)) noexcept { return handler == &on_signal; }

}  // namespace vlx
