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
// These signals are acted on in the main thread only. A process-directed
// signal goes to any thread that does not block it, threads that libraries
// start included (the keychain's); a handler that finds itself on such a
// thread sends the signal on to the main thread and returns, so that a hold
// there holds it for the whole process. Every thread the program starts takes a
// SignalHold as its first statement (the ticker's, the archive reader's and
// writer's, the loader of path completion, the writer of a custom block's
// sample: `grep -rn 'std::thread' src`); a signal that comes before is passed
// on by the handler.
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
// finish or be undone as a whole (renames that move a tree into place). Taken
// in the main thread it holds them for the whole process, whichever thread
// the kernel hands them to. A signal that arrives meanwhile is delivered when
// it goes, and its clean-up then finds the step done or undone. On any other
// thread it keeps the signals off that thread.
class SignalHold {
public:
    SignalHold() noexcept;
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    sigset_t previous_{};
};

// Whether `signal_number` is one of SIGINT, SIGTERM and SIGHUP, the signals
// that a SignalHold holds and that are acted on in the main thread only.
bool is_held_signal(int signal_number) noexcept;

// For the first line of a handler of any signal: when `signal_number` is one
// of the held signals and the handler runs on a thread other than the main
// one, sends the signal to the main thread and answers true (the handler then
// returns at once, doing nothing). Async-signal-safe; errno is kept.
bool pass_signal_to_main_thread(int signal_number) noexcept;

// Installs the handler for the signals whose disposition is the default. The
// program does it first thing, so that handlers installed later for a while
// (the terminal's) put it back when they go; a registration does it too.
void install_signal_cleanup() noexcept;

// Removes every registered path now. Async-signal-safe.
void remove_registered_paths() noexcept;

// Removes the entry `name` of the directory open at `parent_fd` (AT_FDCWD for the working
// directory), a directory with everything in it at any depth; whether it is gone. A link is
// removed itself, never followed. Async-signal-safe.
bool remove_tree_at(int parent_fd, const char* name) noexcept;

// Whether `handler` is the one this module installs (a handler installed over
// it keeps the removal by calling remove_registered_paths).
bool is_signal_cleanup_handler(void (*handler)(int)) noexcept;

}  // namespace vlx
