// Paths that must not outlive the process when a signal ends it.
//
// Temporary files and directories are removed on every return by their
// owners' destructors; a signal that ends the process runs no destructor. A
// registration puts the path on one process-wide list, and the handler that
// this module installs for SIGINT, SIGTERM and SIGHUP removes every listed
// path (a directory with everything in it) before the signal takes its
// default course. A signal that the parent set to be ignored stays ignored.
// Other handlers that end the process on a signal (the terminal's) call
// `remove_registered_paths` themselves.
//
//     RemoveOnSignal guard = RemoveOnSignal::file(path);
//     ...                     // a signal now removes `path`
//     // the guard going away takes the path off the list
#pragma once

#include <signal.h>

#include <filesystem>

namespace vlx {

class RemoveOnSignal {
public:
    RemoveOnSignal() = default;
    static RemoveOnSignal file(const std::filesystem::path& path);
    static RemoveOnSignal directory(const std::filesystem::path& path);

    RemoveOnSignal(RemoveOnSignal&& other) noexcept;
    RemoveOnSignal& operator=(RemoveOnSignal&& other) noexcept;
    RemoveOnSignal(const RemoveOnSignal&) = delete;
    RemoveOnSignal& operator=(const RemoveOnSignal&) = delete;
    // Takes the path off the list (it does not remove it).
    ~RemoveOnSignal();

private:
    explicit RemoveOnSignal(int slot) : slot_(slot) {}
    int slot_ = -1;
};

// Holds back SIGINT, SIGTERM and SIGHUP while it lives, for a step that must
// finish or be undone as a whole (renames that move a tree into place). A
// signal that arrives meanwhile is delivered when it goes, and its clean-up
// then finds the step done or undone.
class SignalHold {
public:
    SignalHold() noexcept;
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    sigset_t previous_{};
};

// Installs the handler for the signals whose disposition is the default. The
// program does it first thing, so that handlers installed later for a while
// (the terminal's) put it back when they go; a registration does it too.
void install_signal_cleanup() noexcept;

// Removes every registered path now. Async-signal-safe.
void remove_registered_paths() noexcept;

// Whether `handler` is the one this module installs (a handler installed over
// it keeps the removal by calling remove_registered_paths).
bool is_signal_cleanup_handler(void (*handler)(int)) noexcept;

}  // namespace vlx
