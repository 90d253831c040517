// The terminal's own signal handlers: raw mode put back, and registered paths removed, by the
// main thread when a held signal comes back to it from the thread that took it.
#include "tui/terminal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <optional>

#include "other_thread_signals.h"
#include "support/temp_home.h"
#include "tui_pty.h"
#include "util/signal_cleanup.h"

namespace vlx::tui {
namespace {

namespace fs = std::filesystem;

TEST(RawMode, AHeldSignalAnotherThreadTakesEndsTheModeWhenTheHoldGoes) {
    test::TempDir tmp;
    fs::path draft = tmp.path() / "draft.md";
    test::write_file(draft, "draft");
    Pty pty;
    struct Kept {
        RemoveOnSignal path;
        std::optional<RawMode> mode;
    };
    auto child = test::send_during_hold_in_child(
        SIGTERM,
        [&] {
            // In the program's order: the clean-up first, the terminal's handlers over it.
            Kept kept{RemoveOnSignal::file(draft), std::nullopt};
            auto entered = RawMode::enter(pty.slave(), pty.slave(), "LEFT");
            if (entered.ok()) kept.mode.emplace(std::move(*entered));
            return kept;
        },
        [&] { return fs::exists(draft) && !pty.cooked(); });
    EXPECT_EQ(child.said, "kept");
    ASSERT_TRUE(WIFSIGNALED(child.status)) << "status " << child.status;
    EXPECT_EQ(WTERMSIG(child.status), SIGTERM);
    EXPECT_TRUE(pty.wait_for("LEFT"));
    EXPECT_TRUE(pty.cooked());
    EXPECT_FALSE(fs::exists(draft));
}

}  // namespace
}  // namespace vlx::tui
