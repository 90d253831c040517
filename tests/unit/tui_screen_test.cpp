// The cell buffer, its differential redraw and the full-screen terminal on a pseudo-terminal
// (a forked child for the signal path).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>

#include "tui/cells.h"
#include "tui/screen.h"
#include "tui_pty.h"

namespace vlx::tui {
namespace {

// Texts are drawn in list order, so a later one overwrites an earlier one. Without texts the
// result is a blank buffer, which the diff cases use as the previous frame.
Buffer buffer_of(int width, int height, std::vector<std::tuple<int, int, std::string, Style>> texts = {}) {
    Buffer b(Rect{0, 0, width, height});
    for (auto& [x, y, text, style] : texts) b.set_string(x, y, text, style);
    return b;
}

TEST(CellBuffer, DrawsTextByDisplayColumns) {
    Buffer b(Rect{0, 0, 8, 1});
    // The result is the column after the text, not a character count: 2 + 2 + 1 = 5.
    EXPECT_EQ(b.set_string(0, 0, "日本x", {}), 5);
    EXPECT_EQ(b.at(0, 0).symbol, "日");
    EXPECT_EQ(b.at(1, 0).symbol, "");  // the second column of a wide character
    EXPECT_EQ(b.row_text(0), "日本x   ");

    b.reset();
    b.set_string(0, 0, "e\xcc\x81\x1b[2J\n", {});  // combining accent joins its letter; controls are drawn harmless
    EXPECT_EQ(b.at(0, 0).symbol, "e\xcc\x81");
    EXPECT_EQ(b.row_text(0), "e\xcc\x81\xef\xbf\xbd[2J\xef\xbf\xbd  ");

    b.reset();
    EXPECT_EQ(b.set_string(5, 0, "ab日", {}), 7);  // the wide character does not fit whole: left out
    EXPECT_EQ(b.row_text(0), "     ab ");
    b.reset();
    EXPECT_EQ(b.set_string(0, 0, "abcdef", {}, 3), 3);
    EXPECT_EQ(b.row_text(0), "abc     ");
}

TEST(CellBuffer, OverwritingHalfAWideCharacterBlanksTheOtherHalf) {
    Buffer b(Rect{0, 0, 6, 1});
    // The characters cover columns 0-1, 2-3 and 4-5. A write that hits one half must leave a blank
    // in the other, or the row would no longer add up to 6 columns.
    b.set_string(0, 0, "日本語", {});
    b.set_string(1, 0, "x", {});  // over the second half of 日
    EXPECT_EQ(b.row_text(0), " x本語");
    b.set_string(2, 0, "y", {});  // over the first half of 本
    EXPECT_EQ(b.row_text(0), " xy 語");
    b.clear(Rect{5, 0, 1, 1});  // a popup's edge through 語
    EXPECT_EQ(b.row_text(0), " xy   ");
    b.set_string(0, 0, "日本語", {});
    b.set_symbol(3, 0, "│", {});
    EXPECT_EQ(b.row_text(0), "日 │語");
    b.set_string(3, 0, "漢", {});  // a wide character over two halves of neighbours
    EXPECT_EQ(b.row_text(0), "日 漢 ");
}

TEST(CellBuffer, DiffWritesOnlyChangedCells) {
    const Style red = Style{}.fg(Color::Red);
    struct Case {
        const char* name;
        Buffer before;
        Buffer after;
        std::string bytes;
    };
    // In the expected bytes the cursor position counts from 1, row first, so x at column 1 of row
    // 0 is 1;2. Each style sequence starts with 0, which clears the style before it, and a final
    // reset follows unless nothing changed. A narrow letter over a wide one also writes a blank,
    // to erase the old second column.
    const Case cases[] = {
        {"nothing changed", buffer_of(4, 2, {{0, 0, "ab", {}}}), buffer_of(4, 2, {{0, 0, "ab", {}}}), ""},
        {"one cell", buffer_of(4, 2, {{0, 0, "ab", {}}}), buffer_of(4, 2, {{0, 0, "ax", {}}}),
         "\x1b[1;2H\x1b[0mx\x1b[0m"},
        {"a run needs one move", buffer_of(4, 2), buffer_of(4, 2, {{1, 1, "xyz", {}}}), "\x1b[2;2H\x1b[0mxyz\x1b[0m"},
        {"style only", buffer_of(4, 1, {{0, 0, "a", {}}}), buffer_of(4, 1, {{0, 0, "a", red}}),
         "\x1b[1;1H\x1b[0;31ma\x1b[0m"},
        {"dark gray is bright black, bold and background", buffer_of(4, 1),
         buffer_of(4, 1, {{0, 0, "a", Style{}.fg(Color::DarkGray).bg(Color::Blue).bold()}}),
         "\x1b[1;1H\x1b[0;1;90;44ma\x1b[0m"},
        {"wide over narrow", buffer_of(4, 1, {{0, 0, "ab", {}}}), buffer_of(4, 1, {{0, 0, "日", {}}}),
         "\x1b[1;1H\x1b[0m日\x1b[0m"},
        {"narrow over wide", buffer_of(4, 1, {{0, 0, "日", {}}}), buffer_of(4, 1, {{0, 0, "a", {}}}),
         "\x1b[1;1H\x1b[0ma \x1b[0m"},
        {"style changes mid-run", buffer_of(4, 1), buffer_of(4, 1, {{0, 0, "a", {}}, {1, 0, "b", red}}),
         "\x1b[1;1H\x1b[0ma\x1b[0;31mb\x1b[0m"},
    };
    for (const Case& c : cases) EXPECT_EQ(render_diff(c.before, c.after), c.bytes) << c.name;
}

TEST(CellBuffer, StylesPatchAndModifiers) {
    Style base = Style{}.fg(Color::Green).bold();
    Style over = Style{}.bg(Color::White).remove_modifier(kBold).dim();
    // What the second style leaves unset falls through: green stays, white is added, bold is taken
    // out and dim put in.
    Style both = base.patch(over);
    Cell cell;
    cell.set_style(both);
    EXPECT_EQ(cell.fg, Color::Green);
    EXPECT_EQ(cell.bg, Color::White);
    EXPECT_EQ(cell.modifiers, kDim);
}

TEST(FullScreen, DrawsDifferencesAndRestoresTheTerminal) {
    Pty pty(5, 20);
    {
        auto opened = FullScreen::open(pty.slave(), pty.slave());
        ASSERT_TRUE(opened.ok()) << opened.error().message();
        FullScreen screen = std::move(opened).value();
        // Out of line mode, typed bytes reach the reader without a newline; the key part below
        // depends on it.
        EXPECT_FALSE(pty.cooked());
        ASSERT_TRUE(pty.wait_for("\x1b[?1049h"));

        auto render = [](std::string text) {
            return [text](Frame& f) { f.buffer().set_string(0, 0, text, Style{}.fg(Color::Red)); };
        };
        ASSERT_TRUE(screen.draw(render("hello")).ok());
        ASSERT_TRUE(pty.wait_for("\x1b[0;31mhello"));
        ASSERT_TRUE(pty.wait_for("\x1b[?25l"));
        ASSERT_TRUE(screen.draw(render("help!")).ok());
        // "hello" and "help!" share their first three cells, so the redraw starts at column 3,
        // sent as 4.
        ASSERT_TRUE(pty.wait_for("\x1b[1;4H\x1b[0;31mp!\x1b[0m"));  // only the changed cells
        // This must be a copy: drain returns a reference to the growing screen text, and comparing
        // that with itself would pass whatever was written.
        std::string before = pty.drain();
        ASSERT_TRUE(screen.draw(render("help!")).ok());
        EXPECT_EQ(pty.drain(), before);  // an unchanged frame writes nothing
        ASSERT_TRUE(screen.draw(render("help!"), /*no_color=*/true).ok());
        ASSERT_TRUE(pty.wait_for("\x1b[1;1H\x1b[0mhelp!"));  // colours dropped, text kept

        // Keys: arrows in both forms, Alt+key, and a lone Esc after its time-out.
        pty.type("\x1b[A\x1bOBq\x1bx\x1b");
        std::vector<Key> keys;
        auto deadline = std::chrono::steady_clock::now() + 2s;
        // The short poll keeps the loop turning when no bytes arrive. next_key has to be asked on
        // those idle turns too, because the last Esc could be the start of a longer sequence until
        // its time-out has passed.
        while (keys.size() < 5 && std::chrono::steady_clock::now() < deadline) {
            struct pollfd pfd {
                screen.input_fd(), POLLIN, 0
            };
            if (::poll(&pfd, 1, 20) > 0) {
                ASSERT_TRUE(screen.read_input().ok());
            }
            while (auto key = screen.next_key()) keys.push_back(*key);
        }
        EXPECT_EQ(keys, (std::vector<Key>{Key::of(KeyKind::Up), Key::of(KeyKind::Down), Key::character("q"),
                                          Key::alt_character("x"), Key::of(KeyKind::Escape)}));

        ASSERT_TRUE(screen.restore().ok());
        EXPECT_TRUE(pty.cooked());
        ASSERT_TRUE(pty.wait_for("\x1b[?1049l"));
        ASSERT_TRUE(pty.wait_for("\x1b[?25h"));
    }
    EXPECT_TRUE(pty.cooked());
}

TEST(FullScreen, DroppedWithoutRestoreStillRestores) {
    Pty pty(5, 20);
    {
        auto opened = FullScreen::open(pty.slave(), pty.slave());
        ASSERT_TRUE(opened.ok());
        // The screen lives inside the result, so leaving this block destroys it; the checks after
        // the block see only what the destructor did.
        ASSERT_TRUE(opened->draw([](Frame&) {}).ok());
    }
    EXPECT_TRUE(pty.cooked());
    ASSERT_TRUE(pty.wait_for("\x1b[?1049l"));
    ASSERT_TRUE(pty.wait_for("\x1b[?25h"));
}

TEST(FullScreen, OpenFailsStepByStepOnANonTerminal) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // A pipe has no terminal settings, so the first step, raw mode, fails and names itself in the
    // message.
    auto opened = FullScreen::open(fds[0], fds[1]);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().message(), "enable raw mode");
    EXPECT_EQ(opened.error().kind(), CliError::Kind::Io);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(FullScreen, SignalsAndFatalErrorsPutTheTerminalBack) {
    // Zero stands for the std::terminate path, which ends in abort and so is expected as SIGABRT.
    for (int sig : {SIGTERM, SIGHUP, SIGINT, 0}) {
        Pty pty(5, 20);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RestoreOnTerminate hook;
            auto opened = FullScreen::open(pty.slave(), pty.slave());
            // _exit leaves without running the test program's own exit work in the child, and a
            // normal exit also fails the WIFSIGNALED check in the parent.
            if (!opened.ok()) ::_exit(3);
            (void)opened->draw([](Frame& f) { f.buffer().set_string(0, 0, "ready", {}); });
            if (sig == 0) std::terminate();
            while (true) ::pause();
        }
        // The signal is sent only after the drawn text arrives, so it cannot come before the
        // screen is open.
        ASSERT_TRUE(pty.wait_for("ready")) << sig;
        if (sig != 0) ::kill(child, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        int expected = sig == 0 ? SIGABRT : sig;
        // The child must still die of the signal itself after cleaning up, so that a parent
        // process sees the true cause.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == expected) << sig << " " << status;
        EXPECT_TRUE(pty.wait_for("\x1b[?1049l\x1b[?25h")) << sig;
        EXPECT_TRUE(pty.cooked()) << sig;
    }
}

}  // namespace
}  // namespace vlx::tui
