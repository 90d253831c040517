// The terminal layer and the prompts, driven through a pseudo-terminal in
// this process (and a forked child for the signal paths).
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <future>
#include <thread>

#include "tui/prompt.h"
#include "tui/terminal.h"
#include "tui_pty.h"
#include "util/display_text.h"

namespace vlx::tui {
namespace {

using namespace std::chrono_literals;

// ---------------------------------------------------------------------------
// Keys and text

TEST(KeyDecoder, DecodesKeysArrivingInPieces) {
    // The pieces are fed one by one to a single decoder, and keys lists what all of them together
    // must produce.
    struct Case {
        std::vector<std::string> pieces;
        std::vector<Key> keys;
    };
    // A row with several pieces cuts a sequence or a UTF-8 character in the middle. Control bytes
    // map to their letter, so 0x15 becomes Control "u" (0x15 + 0x60 = 0x75). Escape followed by a
    // printable character is Alt, but Escape followed by another Escape or by Enter stays a key of
    // its own. The "\xff" "b" literal is split because b is a hex digit and would otherwise join
    // the escape.
    const Case cases[] = {
        {{"\x1b[A\x1b[B\x1bOC\x1b[D"},
         {Key::of(KeyKind::Up), Key::of(KeyKind::Down), Key::of(KeyKind::Right), Key::of(KeyKind::Left)}},
        {{"\x1b", "[", "B"}, {Key::of(KeyKind::Down)}},
        {{"\x1b[1~\x1b[4~\x1b[3~\x1b[5~\x1b[6~\x1b[H\x1b[F\x1b[Z"},
         {Key::of(KeyKind::Home), Key::of(KeyKind::End), Key::of(KeyKind::Delete), Key::of(KeyKind::PageUp),
          Key::of(KeyKind::PageDown), Key::of(KeyKind::Home), Key::of(KeyKind::End), Key::of(KeyKind::BackTab)}},
        {{"\r\n\t\x7f\x03\x04\x15"},
         {Key::of(KeyKind::Enter), Key::of(KeyKind::Enter), Key::of(KeyKind::Tab), Key::of(KeyKind::Backspace),
          Key::of(KeyKind::Interrupt), Key::of(KeyKind::EndOfFile), Key{KeyKind::Control, "u"}}},
        {{"a\xc3", "\xa9\xe2\x9d", "\xaf"}, {Key::character("a"), Key::character("é"), Key::character("❯")}},
        {{"\xff"
          "b"},
         {Key::of(KeyKind::Unknown), Key::character("b")}},
        {{"\x1b[1;5A"}, {Key::of(KeyKind::Up)}},  // modified arrow still moves
        {{"\x1b[200~x"}, {Key::of(KeyKind::Unknown), Key::character("x")}},
        {{"\x1bx"}, {Key::alt_character("x")}},  // Alt-x
        {{"\x1b", "\xc3", "\xa9q"}, {Key::alt_character("é"), Key::character("q")}},
        {{"\x1b\x1b[A\x1b\r"},
         {Key::of(KeyKind::Escape), Key::of(KeyKind::Up), Key::of(KeyKind::Escape), Key::of(KeyKind::Enter)}},
        {{"\x1bOP\x1b[99;5u"}, {Key::of(KeyKind::Unknown), Key::of(KeyKind::Unknown)}},  // unknown SS3 and CSI consumed
    };
    for (const auto& c : cases) {
        KeyDecoder decoder;
        std::vector<Key> keys;
        // The decoder is emptied after each piece, so a key reported too early from half a
        // sequence shows up as an extra entry.
        for (const auto& piece : c.pieces) {
            decoder.feed(piece);
            while (auto key = decoder.next()) keys.push_back(*key);
        }
        EXPECT_EQ(keys, c.keys) << ::testing::PrintToString(c.pieces);
        EXPECT_FALSE(decoder.has_pending());
    }

    // A lone Escape byte is ambiguous, so next() holds it back until flush() says that nothing
    // more is coming.
    KeyDecoder decoder;
    decoder.feed("\x1b");
    EXPECT_EQ(decoder.next(), std::nullopt);  // maybe the start of a sequence
    EXPECT_EQ(decoder.flush(), Key::of(KeyKind::Escape));
    // An unfinished sequence is flushed as one Unknown key, not as Escape followed by the
    // characters "[" and "1".
    decoder.feed("\x1b[1");
    EXPECT_EQ(decoder.next(), std::nullopt);
    EXPECT_EQ(decoder.flush(), Key::of(KeyKind::Unknown));
    EXPECT_FALSE(decoder.has_pending());
}

TEST(TerminalText, WidthTruncationAndSafeText) {
    EXPECT_EQ(display_width("abc"), 3);
    // Colour sequences count for nothing: the marker is 1 column, the space 1 and the two wide
    // characters 2 each, which makes 6.
    EXPECT_EQ(display_width("\x1b[1m\x1b[32m❯\x1b[0m 日本"), 6);
    EXPECT_EQ(display_width("e\xcc\x81"), 1);  // combining accent
    // Two wide characters take 4 columns and a third would need 6, so the result stops at 4
    // instead of splitting a character to fill the fifth.
    EXPECT_EQ(truncate_to_width("日本語", 5), "日本");
    EXPECT_EQ(truncate_to_width("abc", 10), "abc");
    // Escape, CR, LF and the two invalid bytes each become U+FFFD (ef bf bd), while the harmless
    // "[2J" stays as text. The literal is broken before "A" because A is a hex digit.
    EXPECT_EQ(safe_display_text("Team\x1b[2J\r\n\x9b"
                                "A\xff"),
              "Team\xef\xbf\xbd[2J\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"
              "A\xef\xbf\xbd");
    EXPECT_EQ(safe_display_text("Équipe ❯ 日本"), "Équipe ❯ 日本");
}

// ---------------------------------------------------------------------------
// Prompts on a pseudo-terminal

// A pseudo-terminal: the prompt uses the slave side, the test types on the
// master side and reads what was drawn.

// Runs a prompt in a thread, types the steps once the prompt has drawn `ready`.
template <class F>
auto run_prompt(Pty& pty, F prompt, std::string_view ready, std::vector<std::string> keys) {
    // The prompt blocks while it reads keys, so it needs a thread of its own. A deferred launch
    // would not start until get(), and nothing would be drawn to wait for.
    auto future = std::async(std::launch::async, prompt);
    // EXPECT is used because the ASSERT macros return without a value, which does not compile in a
    // function that returns a result.
    EXPECT_TRUE(pty.wait_for(ready)) << pty.screen();
    for (const auto& k : keys) {
        // The gap gives the prompt time to read each entry separately, so that neighbouring
        // entries are unlikely to arrive as one chunk.
        std::this_thread::sleep_for(20ms);
        pty.type(k);
    }
    EXPECT_EQ(future.wait_for(5s), std::future_status::ready) << pty.screen();
    auto result = future.get();
    // Collects what was drawn after the last key, so that callers can check the final screen.
    pty.drain();
    EXPECT_TRUE(pty.cooked());
    return result;
}

TEST(SelectPrompt, MovesAndChoosesFromTheDefault) {
    const SelectPrompt prompt{"Select a workspace", {"Ops", "Team", "Log in to new workspace"}, 1};
    struct Case {
        std::vector<std::string> keys;
        std::size_t chosen;
    };
    // The start is index 1 of three items. Two Downs go 1, 2, 0; two Ups go 1, 0, 2; j, k, k goes
    // 1, 2, 1, 0. "\n" chooses just as "\r" does, and End jumps to index 2.
    const Case cases[] = {
        {{"\r"}, 1},
        {{"\x1b[B", "\r"}, 2},
        {{"\x1b[B", "\x1b[B", "\r"}, 0},  // wraps past the end
        {{"\x1b[A", "\x1b[A", "\r"}, 2},  // and past the start
        {{"j", "k", "k", "\n"}, 0},
        {{"\x1b[F", "\r"}, 2},
    };
    for (const auto& c : cases) {
        Pty pty;
        auto r = run_prompt(
            pty, [&] { return select(pty.terminal(), prompt); }, "Log in to new workspace", c.keys);
        ASSERT_TRUE(r.ok()) << r.error().message();
        EXPECT_EQ(*r, c.chosen) << ::testing::PrintToString(c.keys);
    }
}

TEST(SelectPrompt, DrawsTheGreenMarkerAndLeavesTheAnswer) {
    Pty pty;
    auto r = run_prompt(pty,
                        [&] {
                            return select(pty.terminal(true), {"Pick", {"a\x1b[2Jb", "Two"}, 0});
                        },
                        "Two", {"\x1b[B", "\r"});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, 1u);
    const std::string& screen = pty.screen();
    // The highlighted label shows U+FFFD where its escape byte was, inside the prompt's own colour
    // codes.
    EXPECT_NE(screen.find("\x1b[1m\x1b[32m❯\x1b[0m \x1b[36ma\xef\xbf\xbd[2Jb\x1b[0m"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("\x1b[2J"), std::string::npos);  // the label's escape never reaches the terminal
    EXPECT_NE(screen.find("\x1b[32m✔\x1b[0m \x1b[1mPick\x1b[0m \x1b[2m·\x1b[0m \x1b[32mTwo\x1b[0m\r\n"),
              std::string::npos);
    EXPECT_NE(screen.find("\x1b[?25l"), std::string::npos);
    // The show-cursor sequence is six bytes long, so it must be the very last thing written.
    EXPECT_EQ(screen.substr(screen.size() - 6), "\x1b[?25h");  // cursor shown again at the end
}

TEST(SelectPrompt, PlainWithoutColoursAndScrollsLongLists) {
    std::vector<std::string> items;
    for (int i = 0; i < 30; ++i) items.push_back("item " + std::to_string(i));
    Pty pty(6, 40);
    // Items 0 to 3 fill the first view, so "item 3" is the last one drawn. Up from item 0 wraps to
    // item 29, which forces the list to scroll.
    auto r = run_prompt(pty, [&] { return select(pty.terminal(), {"Pick", items, 0}); }, "item 3", {"\x1b[A", "\r"});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, 29u);
    EXPECT_EQ(pty.screen().find("item 4\r"), std::string::npos);  // only four rows of items at a time
    EXPECT_NE(pty.screen().find("❯ item 29"), std::string::npos);
    EXPECT_EQ(pty.screen().find("\x1b[0m"), std::string::npos);
}

TEST(Prompts, EndWithoutAnAnswerRestoresTheTerminal) {
    struct Case {
        std::string key;
        std::string why;
    };
    // The keys are Ctrl-C, Escape and Ctrl-D. Nothing follows the Escape, so the prompt has to
    // settle it as a key by itself.
    for (const auto& c : {Case{"\x03", "interrupted"}, Case{"\x1b", "cancelled"}, Case{"\x04", "end of input"}}) {
        Pty pty;
        auto r = run_prompt(pty, [&] { return select(pty.terminal(), {"Pick", {"One", "Two"}, 0}); }, "Two", {c.key});
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind(), CliError::Kind::Io);
        EXPECT_EQ(r.error().message(), c.why);
        EXPECT_EQ(prompt_error_cause(r.error())->text, c.why);

        Pty pty2;
        auto b = run_prompt(pty2, [&] { return confirm(pty2.terminal(), "Sure?", true); }, "Sure?", {c.key});
        ASSERT_FALSE(b.ok());
        EXPECT_EQ(b.error().message(), c.why);
    }
}

TEST(Prompts, FailOnAnInputThatIsNoTerminal) {
    // A pipe has no terminal settings to read, so select fails at once and can be called without a
    // second thread.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    auto r = select(PromptTerminal{fds[0], fds[1], false}, {"Pick", {"One"}, 0});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "Failed to read terminal settings");
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(ConfirmPrompt, AnswersAndDefaults) {
    struct Case {
        bool default_answer;
        std::vector<std::string> keys;
        bool answer;
        std::string shown;
    };
    // The capital letter in the hint marks the default, which Enter takes. A letter answers
    // without Enter, in either case, and "x" is ignored, so the "y" after it still counts.
    const Case cases[] = {
        {false, {"\r"}, false, "(y/N)"}, {true, {"\r"}, true, "(Y/n)"}, {false, {"x", "y"}, true, "(y/N)"},
        {true, {"N"}, false, "(Y/n)"},   {false, {"Y"}, true, "(y/N)"},
    };
    for (const auto& c : cases) {
        Pty pty;
        auto r = run_prompt(
            pty, [&] { return confirm(pty.terminal(), "Remove all?", c.default_answer); }, c.shown, c.keys);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r, c.answer);
        EXPECT_NE(pty.screen().find(std::string("✔ Remove all? · ") + (c.answer ? "yes" : "no") + "\r\n"),
                  std::string::npos)
            << pty.screen();
    }
}

TEST(InputPrompt, EditsDefaultsAndValidates) {
    {
        Pty pty;
        InputPrompt prompt{"Name", std::nullopt, false, nullptr};
        // Type "abd", go left, Backspace the "b", insert "xé", End, Enter.
        auto r = run_prompt(pty, [&] { return input_text(pty.terminal(), prompt); }, "Name",
                            {"a", "b", "d", "\x1b[D", "\x7f", "x", "é", "\x1b[F", "\r"});
        ASSERT_TRUE(r.ok());
        // Left puts the cursor before "d", Backspace leaves "ad", and the new characters go in
        // between. End before Enter changes only the cursor.
        EXPECT_EQ(*r, "axéd");
    }
    {
        Pty pty;
        // Enter on an empty line returns the default, which is shown in parentheses.
        InputPrompt prompt{"Name", "my-worker", false, nullptr};
        auto r = run_prompt(pty, [&] { return input_text(pty.terminal(), prompt); }, "(my-worker)", {"\r"});
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r, "my-worker");
    }
    {
        Pty pty;
        // The validator returns a message to refuse the text, or nullopt to accept it.
        InputPrompt prompt{"Name", std::nullopt, false, [](std::string_view v) -> std::optional<std::string> {
                               if (v.find(' ') != std::string_view::npos) return "No spaces";
                               return std::nullopt;
                           }};
        // Started by hand instead of through run_prompt, because each step must wait for the
        // message that the previous one caused.
        auto future = std::async(std::launch::async, [&] { return input_text(pty.terminal(), prompt); });
        ASSERT_TRUE(pty.wait_for("Name"));
        pty.type("\r");
        // This message comes from the prompt itself, since the validator only looks for spaces and
        // would accept an empty text.
        ASSERT_TRUE(pty.wait_for("A value is required"));
        pty.type("a b\r");
        ASSERT_TRUE(pty.wait_for("No spaces"));
        // The literal is split because "a" and "b" are hex digits and would be read as part of the
        // escape.
        pty.type("\x15"
                 "ab\r");  // Ctrl-U clears the line
        auto r = future.get();
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r, "ab");
        EXPECT_TRUE(pty.cooked());
    }
}

// ---------------------------------------------------------------------------
// Restoring the terminal when a signal ends the process

TEST(RawModeSignals, TerminationSignalsRestoreTheTerminal) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        Pty pty;
        // The signal has to end a whole process, so raw mode is entered in a child while the
        // parent keeps the test running.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto mode = RawMode::enter(pty.slave(), pty.slave(), "\x1b[?25h<left>");
            // The child leaves with _exit so that it does not return into the test runner it was
            // forked from.
            if (!mode.ok()) ::_exit(3);
            (void)::write(pty.slave(), "ready\n", 6);
            while (true) ::pause();
        }
        // "ready" is written only after raw mode has been entered, so the signal cannot arrive
        // before that.
        ASSERT_TRUE(pty.wait_for("ready")) << sig;
        struct termios raw {};
        ASSERT_EQ(::tcgetattr(pty.slave(), &raw), 0);
        EXPECT_FALSE(raw.c_lflag & ICANON);
        ::kill(child, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child must die from the same signal, so restoring the terminal may not turn the
        // death into an ordinary exit.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_TRUE(pty.wait_for("\x1b[?25h<left>")) << pty.screen();
        EXPECT_TRUE(pty.cooked()) << sig;
    }
}

// Sets a signal's disposition to the default for the life of the object and puts the one found
// back afterwards: a test before, in the same process, may have left a handler installed (the
// removal of temporary paths on a signal stays for the life of the process).
class DefaultDisposition {
public:
    explicit DefaultDisposition(int signal_number) : signal_(signal_number) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal_, &action, &found_);
    }
    // Puts back the disposition that the constructor's sigaction call stored in found_.
    ~DefaultDisposition() { ::sigaction(signal_, &found_, nullptr); }
    // A copy would restore the same disposition a second time, possibly over a handler installed
    // in between.
    DefaultDisposition(const DefaultDisposition&) = delete;
    DefaultDisposition& operator=(const DefaultDisposition&) = delete;

private:
    int signal_;
    struct sigaction found_ {};
};

TEST(RawModeSignals, LeavingRemovesTheHandlers) {
    // Declared first, so it is destroyed last and the earlier handler returns only after the
    // checks. Without it, a handler left by another test would make the final SIG_DFL check fail.
    DefaultDisposition term(SIGTERM);
    Pty pty;
    {
        auto mode = RawMode::enter(pty.slave(), pty.slave());
        ASSERT_TRUE(mode.ok());
        struct sigaction during {};
        ::sigaction(SIGTERM, nullptr, &during);
        EXPECT_NE(during.sa_handler, SIG_DFL);
        // The refused second attempt must also leave the first one intact, as the checks after the
        // block show.
        EXPECT_FALSE(RawMode::enter(pty.slave(), pty.slave()).ok());  // one at a time
    }
    // The block has ended and destroyed mode, so both the handler and the terminal settings should
    // be back as they were.
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
    EXPECT_TRUE(pty.cooked());
}

}  // namespace
}  // namespace vlx::tui
