// Paths registered for removal on a signal: a signal that ends the process removes them (a
// directory with everything in it, at any depth) and the process still dies by that signal; a signal that
// was ignored before the registration stays ignored and removes nothing. A hold in the main thread
// holds the signal for the whole process, whatever thread the kernel hands it to.
#include "util/signal_cleanup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "other_thread_signals.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

namespace fs = std::filesystem;

struct Registered {
    fs::path file;
    fs::path tree;
};

// A file, and a directory with nested files and an empty directory in it.
Registered make_paths(const fs::path& root) {
    Registered paths{root / "draft.md", root / "unpacked"};
    test::write_file(paths.file, "draft");
    test::write_file(paths.tree / "a.txt", "a");
    test::write_file(paths.tree / "sub/b.txt", "b");
    test::write_file(paths.tree / "sub/deeper/c.txt", "c");
    fs::create_directories(paths.tree / "sub/empty");
    return paths;
}

// The wait status of a child that registers `paths` (after ignoring `signal_number` when
// asked), raises `signal_number` and exits with status 0 when it lives on.
int raise_in_child(const Registered& paths, int signal_number, bool ignored) {
    pid_t child = ::fork();
    if (child == 0) {
        if (ignored) ::signal(signal_number, SIG_IGN);
        RemoveOnSignal file = RemoveOnSignal::file(paths.file);
        RemoveOnSignal tree = RemoveOnSignal::directory(paths.tree);
        ::raise(signal_number);
        ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return status;
}

TEST(RemoveOnSignal, ASignalRemovesEveryRegisteredPathAndStillEndsTheProcess) {
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal_number));
        test::TempDir tmp;
        Registered paths = make_paths(tmp.path());
        // Deeper than the descriptors the removal keeps open, with siblings below them that it
        // reaches only after coming back up by "..".
        fs::path deep = paths.tree / "deep";
        for (int level = 0; level < 300; ++level) {
            deep /= "d";
            if (level % 50 == 40) test::write_file(deep / "sibling/f.txt", "f");
        }
        test::write_file(deep / "bottom.txt", "bottom");
        int status = raise_in_child(paths, signal_number, false);
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), signal_number);
        EXPECT_FALSE(fs::exists(paths.file));
        EXPECT_FALSE(fs::exists(paths.tree));
        EXPECT_EQ(test::list_files(tmp.path()), std::vector<std::string>{});
    }
}

TEST(RemoveOnSignal, AnIgnoredSignalStaysIgnored) {
    test::TempDir tmp;
    Registered paths = make_paths(tmp.path());
    int status = raise_in_child(paths, SIGTERM, true);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(test::read_file(paths.file), "draft");
    EXPECT_EQ(test::list_files(paths.tree), (std::vector<std::string>{"a.txt", "sub/b.txt", "sub/deeper/c.txt"}));
    EXPECT_TRUE(fs::is_directory(paths.tree / "sub/empty"));
}

TEST(SignalHold, HoldsForTheWholeProcessWhenAnotherThreadTakesTheSignal) {
    for (int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal_number));
        test::TempDir tmp;
        Registered paths = make_paths(tmp.path());
        auto child = test::send_during_hold_in_child(
            signal_number, [&] { return RemoveOnSignal::directory(paths.tree); },
            [&] { return fs::exists(paths.tree / "sub/deeper/c.txt"); });
        // Nothing removed while the hold lasted; then the clean-up ran and the signal ended the
        // process.
        EXPECT_EQ(child.said, "kept");
        ASSERT_TRUE(WIFSIGNALED(child.status)) << "status " << child.status;
        EXPECT_EQ(WTERMSIG(child.status), signal_number);
        EXPECT_FALSE(fs::exists(paths.tree));
    }
}

}  // namespace
}  // namespace vlx
