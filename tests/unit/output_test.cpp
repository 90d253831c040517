/*
 * Runs the output layer against a controlled environment and compares its decisions and the exact
 * bytes it writes. The fixture clears the relevant variables and installs a fake terminal probe; a
 * test then sets variables and the two terminal flags before it calls the code, because the
 * decisions are read from both. Links add a second kind of shared state: formatting a link for a
 * stripped standard error registers it, and a later write through a StyledStream uses that
 * registration up. Bytes are read back through pipes or captured descriptors. The JSON printer
 * tests at the end need no terminal state and run without the fixture.
 */
#include "output.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "fd_capture.h"
#include "scoped_env.h"
#include "toy_entry.h"
#include "util/display_text.h"

namespace vlx {
namespace {

using Vars = std::map<std::string, std::string>;

// Globals, because the probe is a plain function pointer and can't carry state of its own. SetUp
// clears both, so a value left by one test doesn't reach the next.
bool g_stdout_tty = false;
bool g_stderr_tty = false;

// Descriptor 1 answers with the stdout flag and 2 with the stderr flag; any other descriptor is no
// terminal.
bool fake_terminal(int fd) { return fd == 1 ? g_stdout_tty : fd == 2 ? g_stderr_tty : false; }

// Every test starts from an environment without the variables of the colour
// and hyperlink rules, and with a terminal probe it controls.
class OutputTest : public ::testing::Test {
protected:
    // Without this the result would depend on where the tests run: a CI variable in the caller's
    // environment, for instance, turns the TERM=dumb row on a terminal from Never to Always.
    void SetUp() override {
        for (const char* name :
             {"NO_COLOR", "CLICOLOR_FORCE", "CLICOLOR", "TERM", "CI", "FORCE_HYPERLINK", "NO_HYPERLINK", "WT_SESSION",
              "KITTY_WINDOW_ID", "DOMTERM", "TERM_PROGRAM", "VTE_VERSION"}) {
            env_.unset(name);
        }
        // The probe is shared by the whole process, so the old one is kept for TearDown to put
        // back.
        previous_probe_ = set_terminal_probe(&fake_terminal);
        g_stdout_tty = g_stderr_tty = false;
    }
    // Tests outside this fixture would otherwise go on asking fake_terminal.
    void TearDown() override { set_terminal_probe(previous_probe_); }

    // Sets variables for the rest of the test, through the fixture's own scope. Settings that must
    // end earlier, such as those of one table row, go into a local ScopedEnv instead.
    void apply(const Vars& vars) {
        for (const auto& [name, value] : vars) env_.set(name, value);
    }

    // Lives as long as the fixture object, which gtest creates anew for each test and destroys
    // after TearDown.
    test::ScopedEnv env_;
    TerminalProbe previous_probe_ = nullptr;
};

// Builds the failure label of a table row: NO_COLOR set to 1 on a terminal gives "[tty]
// NO_COLOR='1'". The quotes show a variable that is set but empty, which several rules treat
// differently from an absent one.
std::string describe(const Vars& vars, bool tty) {
    std::string out = tty ? "[tty]" : "[no tty]";
    for (const auto& [name, value] : vars) out += " " + name + "='" + value + "'";
    return out;
}

// The JSON flag wins over the plain flag, and both win over the terminal. The terminal counts just
// when neither flag is given: Human with one, Plain without.
TEST_F(OutputTest, OutputModeDecision) {
    struct Case {
        bool json, plain, tty;
        OutputMode expected;
    };
    const Case cases[] = {
        {true, true, true, OutputMode::Json},    {true, false, false, OutputMode::Json},
        {false, true, true, OutputMode::Plain},  {false, false, false, OutputMode::Plain},
        {false, false, true, OutputMode::Human},
    };
    for (const auto& c : cases) {
        g_stdout_tty = c.tty;
        // Bools print as 0 and 1, so a failure in the row {false, true, true} is labelled "011".
        EXPECT_EQ(output_mode(c.json, c.plain), c.expected) << c.json << c.plain << c.tty;
    }
}

TEST_F(OutputTest, OutputWriteError) {
    // The cause text carries the system's error number. EPIPE is 32 on Linux, which is what the
    // last check looks for.
    CliError error = output_write_error(os_error_cause(EPIPE));
    EXPECT_EQ(error.kind(), CliError::Kind::Io);
    EXPECT_EQ(error.message(), "Failed to write output");
    // Fatal on purpose, since the next check dereferences the cause.
    ASSERT_NE(error.cause(), nullptr);
    EXPECT_NE(error.cause()->text.find("os error 32"), std::string::npos);
}

// The rows fix an order of precedence. A non-empty NO_COLOR gives Never, then a non-empty
// CLICOLOR_FORCE gives Always even without a terminal. After these a terminal is required, and
// CLICOLOR=0 or TERM=dumb turns colours off. CLICOLOR or CI lifts the dumb rule by being present,
// even empty, but doesn't stand in for the terminal: TERM=dumb with CI=1 and no terminal is still
// Never.
TEST_F(OutputTest, ColorDecision) {
    struct Case {
        Vars vars;
        bool tty;
        ColorChoice expected;
    };
    const auto Never = ColorChoice::Never;
    const auto Always = ColorChoice::Always;
    const Case cases[] = {
        {{}, true, Always},
        {{}, false, Never},
        {{{"NO_COLOR", "1"}}, true, Never},
        {{{"NO_COLOR", ""}}, true, Always},  // an empty NO_COLOR is ignored
        {{{"NO_COLOR", "1"}, {"CLICOLOR_FORCE", "1"}}, true, Never},
        {{{"CLICOLOR_FORCE", "1"}}, false, Always},
        {{{"CLICOLOR_FORCE", ""}}, false, Never},
        {{{"CLICOLOR_FORCE", "1"}, {"CLICOLOR", "0"}}, false, Always},
        {{{"CLICOLOR", "0"}}, true, Never},
        {{{"CLICOLOR", "1"}}, false, Never},
        {{{"TERM", "xterm-256color"}}, true, Always},
        {{{"TERM", "dumb"}}, true, Never},
        {{{"TERM", "dumb"}, {"CLICOLOR", "1"}}, true, Always},
        {{{"TERM", "dumb"}, {"CLICOLOR", ""}}, true, Always},
        {{{"TERM", "dumb"}, {"CI", "true"}}, true, Always},
        {{{"TERM", "dumb"}, {"CI", ""}}, true, Always},
        {{{"TERM", "dumb"}, {"CI", "1"}}, false, Never},
        {{{"TERM", "Dumb"}}, true, Always},
    };
    for (const auto& c : cases) {
        // One scope per row, so that its variables are gone before the next. If NO_COLOR=1
        // outlived its row, the later CLICOLOR_FORCE rows would give Never.
        test::ScopedEnv scope;
        for (const auto& [name, value] : c.vars) scope.set(name, value);
        // The stdout flag stays false here, so a decision that probed the wrong stream would fail
        // the terminal rows.
        g_stderr_tty = c.tty;
        EXPECT_EQ(color_choice(StdStream::Err), c.expected) << describe(c.vars, c.tty);
    }
}

// FORCE_HYPERLINK is looked at first, then the two disabling variables, then the terminal, and
// last the signs of a known terminal. NO_COLOR differs from the colour rule above: there an empty
// value is ignored, here its mere presence disables links.
TEST_F(OutputTest, HyperlinkSupport) {
    struct Case {
        Vars vars;
        bool tty;
        bool expected;
    };
    // Enough for links on a terminal, as the second row shows. In the rows built on it, a false
    // result therefore comes from the added variable and not from an unknown terminal.
    const Vars supporting = {{"WT_SESSION", "1"}};
    // Works on a copy, so the base set stays the same for each row. Map insertion keeps existing
    // keys: an extra WT_SESSION would be dropped without notice.
    auto with = [&](Vars extra) {
        Vars vars = supporting;
        vars.insert(extra.begin(), extra.end());
        return vars;
    };
    // The version rows follow parse_vte_version: "+5000" parses to 5000 and passes, " 5000"
    // doesn't parse, and 99999999999 exceeds the 32-bit maximum 4294967295, so it counts as no
    // version rather than a high one. The last row has a high enough version but no terminal.
    const Case cases[] = {
        {{}, true, false},
        {supporting, true, true},
        {supporting, false, false},
        // FORCE_HYPERLINK decides alone; only four values disable.
        {{{"FORCE_HYPERLINK", "1"}}, false, true},
        {{{"FORCE_HYPERLINK", "no"}}, false, true},
        {{{"FORCE_HYPERLINK", "1"}, {"NO_COLOR", "1"}, {"NO_HYPERLINK", "1"}}, false, true},
        {with({{"FORCE_HYPERLINK", "false"}}), true, false},
        {with({{"FORCE_HYPERLINK", "off"}}), true, false},
        {with({{"FORCE_HYPERLINK", "0"}}), true, false},
        {with({{"FORCE_HYPERLINK", ""}}), true, false},
        {with({{"FORCE_HYPERLINK", "OFF"}}), true, true},
        {with({{"FORCE_HYPERLINK", "\xff"}}), true, true},  // not Unicode: as if unset
        // NO_HYPERLINK disables unless "" or "0".
        {with({{"NO_HYPERLINK", "1"}}), true, false},
        {with({{"NO_HYPERLINK", "0"}}), true, true},
        {with({{"NO_HYPERLINK", ""}}), true, true},
        {with({{"NO_HYPERLINK", "\xff"}}), true, true},
        // NO_COLOR disables even when empty.
        {with({{"NO_COLOR", ""}}), true, false},
        {with({{"NO_COLOR", "\xff"}}), true, false},
        // Terminals known by presence of a variable.
        {{{"WT_SESSION", ""}}, true, true},
        {{{"KITTY_WINDOW_ID", "3"}}, true, true},
        {{{"DOMTERM", ""}}, true, true},
        // TERM_PROGRAM and TERM, exact and case-sensitive.
        {{{"TERM_PROGRAM", "vscode"}}, true, true},
        {{{"TERM_PROGRAM", "VSCode"}}, true, false},
        {{{"TERM_PROGRAM", "iTerm.app"}}, true, true},
        {{{"TERM_PROGRAM", "WezTerm"}}, true, true},
        {{{"TERM_PROGRAM", "ghostty"}}, true, true},
        {{{"TERM_PROGRAM", "WaveTerminal"}}, true, true},
        {{{"TERM_PROGRAM", "Apple_Terminal"}}, true, false},
        {{{"TERM", "xterm-kitty"}}, true, true},
        {{{"TERM", "foot-extra"}}, true, true},
        {{{"TERM", "alacritty"}}, true, true},
        {{{"TERM", "xterm-256color"}}, true, false},
        // VTE_VERSION from 5000 on.
        {{{"VTE_VERSION", "5000"}}, true, true},
        {{{"VTE_VERSION", "4999"}}, true, false},
        {{{"VTE_VERSION", "+5000"}}, true, true},
        {{{"VTE_VERSION", " 5000"}}, true, false},
        {{{"VTE_VERSION", "99999999999"}}, true, false},
        {{{"VTE_VERSION", "6003"}}, false, false},
    };
    for (const auto& c : cases) {
        test::ScopedEnv scope;
        for (const auto& [name, value] : c.vars) scope.set(name, value);
        g_stdout_tty = c.tty;
        EXPECT_EQ(supports_hyperlinks(StdStream::Out), c.expected) << describe(c.vars, c.tty);
    }
}

// The same variables must give two answers, because one stream is a terminal and the other is
// redirected. A check that ignored its argument would fail one of the two.
TEST_F(OutputTest, HyperlinkSupportFollowsTheTargetStream) {
    apply({{"TERM_PROGRAM", "vscode"}});
    g_stdout_tty = true;
    g_stderr_tty = false;
    EXPECT_TRUE(supports_hyperlinks(StdStream::Out));
    EXPECT_FALSE(supports_hyperlinks(StdStream::Err));
}

// Accepts one optional plus sign followed by decimal digits, with leading zeros allowed and no
// blanks on either side. 4294967295 is the largest 32-bit value; one more gives nullopt instead of
// wrapping to 0, which is itself a valid result.
TEST_F(OutputTest, ParseVteVersion) {
    struct Case {
        std::string text;
        std::optional<std::uint32_t> expected;
    };
    const Case cases[] = {
        {"5000", 5000u},
        {"+5000", 5000u},
        {"0", 0u},
        {"007", 7u},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"++1", std::nullopt},
        {"-1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"6003a", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_vte_version(c.text), c.expected) << "'" << c.text << "'";
}

TEST_F(OutputTest, FormatHyperlinkForms) {
    apply({{"FORCE_HYPERLINK", "1"}});
    struct Case {
        std::string url;
        bool linked;
    };
    const Case cases[] = {
        {"https://example.com/a?b=c", true},
        {"http://localhost:3000/x", true},
        {"https://ex\xc3\xa4mple.com/\xe2\x9c\x94", true},
        {"HTTPS://example.com", false},
        {"ftp://example.com", false},
        {"/relative/path", false},
        {"example.com", false},
        {"https://exa\tmple.com", false},
        {"https://example.com/\x1b[31m", false},
        {"https://example.com/\x7f", false},
        {"https://example.com/\xc2\x85", false},  // U+0085, a C1 control
        {"https://example.com/\xff", false},      // not UTF-8
    };
    // FORCE_HYPERLINK keeps links on in both rounds, even under NO_COLOR, so the rounds differ in
    // styling alone.
    for (bool colored : {false, true}) {
        test::ScopedEnv scope;
        scope.set(colored ? "CLICOLOR_FORCE" : "NO_COLOR", "1");
        for (const auto& c : cases) {
            // A URL that is not linked is shown as one line of scrubbed text.
            std::string expected = safe_display_text(c.url);
            // A link is an opening sequence with the URL, the visible text, and a closing sequence
            // with an empty URL. The coloured form puts underline and cyan (4;36) around the text
            // and ends with 24;39, which resets just these two attributes and leaves surrounding
            // bold alone.
            if (c.linked) {
                expected = colored ? "\x1b]8;;" + c.url + "\x1b\\\x1b[4;36m" + c.url + "\x1b[24;39m\x1b]8;;\x1b\\"
                                   : "\x1b]8;;" + c.url + "\x1b\\" + c.url + "\x1b]8;;\x1b\\";
            }
            EXPECT_EQ(format_hyperlink(c.url, StdStream::Out).bytes(), expected) << c.url << " colored=" << colored;
        }
    }
    // Without hyperlink support the URL comes back unchanged.
    env_.set("FORCE_HYPERLINK", "0");
    EXPECT_EQ(format_hyperlink("https://example.com", StdStream::Out).bytes(), "https://example.com");
}

// A registration lets a stripping stderr stream recognise a link the program made itself. It isn't
// needed where colours are on, as nothing is stripped there, nor for links meant for stdout.
TEST_F(OutputTest, OnlyStrippedStderrLinksAreRegistered) {
    // Both terminal flags are false here, so stderr has no colours except inside the block that
    // forces them.
    apply({{"FORCE_HYPERLINK", "1"}});
    {
        test::ScopedEnv scope;
        scope.set("CLICOLOR_FORCE", "1");
        std::string styled = format_hyperlink("https://reg.example/colored", StdStream::Err).bytes();
        EXPECT_EQ(registered_hyperlink_count(styled), 0u);
        // The lookup goes by exact bytes, so the unstyled form of the same link is checked too; a
        // registration under that form would escape the check before.
        EXPECT_EQ(registered_hyperlink_count("\x1b]8;;https://reg.example/colored\x1b\\https://reg.example/colored"
                                             "\x1b]8;;\x1b\\"),
                  0u);
    }
    std::string on_stdout = format_hyperlink("https://reg.example/stdout", StdStream::Out).bytes();
    EXPECT_EQ(registered_hyperlink_count(on_stdout), 0u);

    // SetUp doesn't clear the registrations, which is why the tests that count them each use URLs
    // of their own. Formatting the same link twice yields equal bytes and a count of 2, not one
    // shared entry.
    std::string link = format_hyperlink("https://reg.example/stderr", StdStream::Err).bytes();
    EXPECT_EQ(registered_hyperlink_count(link), 1u);
    EXPECT_EQ(format_hyperlink("https://reg.example/stderr", StdStream::Err).bytes(), link);
    EXPECT_EQ(registered_hyperlink_count(link), 2u);
}

// Follows one link from formatting to output: it is registered once, passes the first stripping
// write whole, and is reduced to its text in the second.
TEST_F(OutputTest, StyledStreamPassesRegisteredLinksOnce) {
    // A supporting terminal whose standard error has colours switched off.
    apply({{"WT_SESSION", "1"}, {"CLICOLOR", "0"}});
    g_stderr_tty = true;
    // Checks that this environment really yields a stream with both flags on. The writes below use
    // hand-built streams with the same flags, so that the bytes land in a pipe.
    StyledStream real = styled_stderr();
    EXPECT_TRUE(real.strips());
    EXPECT_TRUE(real.passes_registered_hyperlinks());

    const std::string url = "https://app.example/deploy/1";
    const HumanText made = format_hyperlink(url, StdStream::Err);
    const std::string link = made.bytes();
    ASSERT_EQ(link, "\x1b]8;;" + url + "\x1b\\" + url + "\x1b]8;;\x1b\\");
    // The link sits inside bold text: stripping has to remove the bold codes around it and still
    // leave the link's own sequences whole.
    const HumanText text = styled(Style::Green, "\xe2\x9c\x94") + " Deployed " + styled(Style::Bold, made) + "\n";

    test::Pipe first;
    // The inner flag makes the stream strip escapes, the outer one lets registered links through.
    StyledStream stream(ColorStream(first.write_fd(), true), true);
    ASSERT_TRUE(stream.write_all(text).ok());
    EXPECT_EQ(first.drain(), "\xe2\x9c\x94 Deployed " + link + "\n");
    // The write took the single registration, so the count went from 1 to 0.
    EXPECT_EQ(registered_hyperlink_count(link), 0u);

    // The same bytes again, without a new registration: stripped to the bare URL.
    test::Pipe second;
    // A new stream with the same flags, which shows that the used registration is gone for other
    // streams as well.
    StyledStream again(ColorStream(second.write_fd(), true), true);
    ASSERT_TRUE(again.write_all(text).ok());
    EXPECT_EQ(second.drain(), "\xe2\x9c\x94 Deployed " + url + "\n");
}

// Two registrations meet three uses of the same link: the first two pass and the third comes out
// as the bare URL.
TEST_F(OutputTest, StyledStreamCountsEachRegistration) {
    apply({{"FORCE_HYPERLINK", "1"}, {"NO_COLOR", "1"}});
    const std::string url = "https://app.example/twice";
    const HumanText made = format_hyperlink(url, StdStream::Err);
    const std::string link = made.bytes();
    // Called for its registration alone; the bytes equal those already held in made.
    format_hyperlink(url, StdStream::Err);
    // A link the service wrote into its text is scrubbed on the way in, registered or not.
    const std::string other = "\x1b]8;;https://not.registered\x1b\\https://not.registered\x1b]8;;\x1b\\";

    test::Pipe pipe;
    StyledStream stream(ColorStream(pipe.write_fd(), true), true);
    // The foreign link joins as a plain string, and each of its four ESC bytes becomes U+FFFD (ef
    // bf bd). What is left is ordinary text, so stripping finds no sequence in it.
    ASSERT_TRUE(stream.write_all("a " + made + " b " + other + " c " + made + " d " + made + "\n").ok());
    const std::string scrubbed = "\xef\xbf\xbd]8;;https://not.registered\xef\xbf\xbd\\https://not.registered"
                                 "\xef\xbf\xbd]8;;\xef\xbf\xbd\\";
    EXPECT_EQ(pipe.drain(), "a " + link + " b " + scrubbed + " c " + link + " d " + url + "\n");
    EXPECT_EQ(registered_hyperlink_count(link), 0u);
}

// The opposite cases: a stream that strips links without looking at registrations, and one that
// strips nothing.
TEST_F(OutputTest, StreamsWithoutPassThrough) {
    apply({{"FORCE_HYPERLINK", "1"}, {"NO_COLOR", "1"}});
    const std::string url = "https://app.example/kept";
    const HumanText made = format_hyperlink(url, StdStream::Err);
    const std::string link = made.bytes();

    // Stripping without the flag: the link is stripped and its registration kept.
    test::Pipe stripped;
    // The count must stay at 1 afterwards, because a stream that doesn't pass links on may not use
    // up their registrations.
    StyledStream plain(ColorStream(stripped.write_fd(), true), false);
    ASSERT_TRUE(plain.write_all(styled(Style::Bold, "x") + " " + made).ok());
    EXPECT_EQ(stripped.drain(), "x " + url);
    EXPECT_EQ(registered_hyperlink_count(link), 1u);

    // Pass-through mode keeps every byte.
    test::Pipe kept;
    ColorStream colored(kept.write_fd(), false);
    ASSERT_TRUE(colored.write_all(styled(Style::Bold, "x") + " " + made).ok());
    EXPECT_EQ(kept.drain(), "\x1b[1mx\x1b[0m " + link);
}

// strips means that colours are off. passes needs that and link support as well: in the last row
// links are forced, but nothing is stripped, so there is nothing to let through.
TEST_F(OutputTest, StyledStderrFlags) {
    struct Case {
        Vars vars;
        bool tty;
        bool strips;
        bool passes;
    };
    const Case cases[] = {
        {{{"WT_SESSION", "1"}}, true, false, false},                   // colours on
        {{{"WT_SESSION", "1"}, {"CLICOLOR", "0"}}, true, true, true},  // colours off, links on
        {{{"CLICOLOR", "0"}}, true, true, false},                      // no link support
        {{{"FORCE_HYPERLINK", "1"}}, false, true, true},               // redirected, links forced
        {{{"FORCE_HYPERLINK", "1"}, {"CLICOLOR_FORCE", "1"}}, false, false, false},
    };
    for (const auto& c : cases) {
        test::ScopedEnv scope;
        for (const auto& [name, value] : c.vars) scope.set(name, value);
        g_stderr_tty = c.tty;
        StyledStream stream = styled_stderr();
        EXPECT_EQ(stream.strips(), c.strips) << describe(c.vars, c.tty);
        EXPECT_EQ(stream.passes_registered_hyperlinks(), c.passes) << describe(c.vars, c.tty);
    }
}

// Covers the shapes of escape: style codes, string sequences ended by ESC backslash or by BEL, ESC
// with a single following character, and a lone ESC at the end. Of a hyperlink just the visible
// text remains.
TEST_F(OutputTest, StripAnsiEscapes) {
    struct Case {
        std::string in, out;
    };
    // The literal for ESC 7 is split because a hex escape takes in as many hex digits as follow;
    // unsplit, 7b would become part of it.
    const Case cases[] = {
        {"plain", "plain"},
        {"\x1b[1m\x1b[31merror:\x1b[0m x", "error: x"},
        {"\x1b]8;;https://a\x1b\\https://a\x1b]8;;\x1b\\", "https://a"},
        {"\x1b]0;title\x07rest", "rest"},
        {"a\x1b"
         "7b",
         "ab"},
        {"trailing\x1b", "trailing"},
    };
    for (const auto& c : cases) EXPECT_EQ(strip_ansi_escapes(c.in), c.out);
}

// Leaves by an error return while the guard is alive, so the guard's destructor has to show the
// cursor again. The guard needs a name: an unnamed temporary would be destroyed before the return.
Status fails_after_hiding_cursor() {
    (void)write_fd_all(2, "\x1b[?25l");
    CursorGuard guard;
    return CliError::other("boom");
}

TEST_F(OutputTest, CursorGuardRestoresCursorOnErrorPath) {
    test::CaptureFd capture;
    Status status = fails_after_hiding_cursor();
    EXPECT_FALSE(status.ok());
    // Hide comes first and show follows exactly once.
    EXPECT_EQ(capture.take(), "\x1b[?25l\x1b[?25h");
}

using toy_out::Entry;

// Each value is indented by two spaces and ends with one newline, while empty containers stay on
// one line. An absent optional is written as null and not left out.
TEST(JsonPrinter, RecordsAndValuesArePrettyWithOneNewline) {
    test::CaptureFd out(1);
    ASSERT_TRUE(print_json(Entry{"a", std::nullopt, "p"}, "Failed to serialize entry").ok());
    ASSERT_TRUE(print_json(std::vector<Entry>{}, "Failed to serialize entries").ok());
    ASSERT_TRUE(print_json_value(nlohmann::json::object(), "Failed to serialize value").ok());
    // The keys are added as z, then a, but come out sorted, since nlohmann::json keeps object
    // members in key order.
    nlohmann::json doc = nlohmann::json::object();
    doc["z"] = 1;
    doc["a"] = nlohmann::json::array({true, nullptr});
    {
        // Two documents are written under a single lock, each still with its own newline.
        StdoutLock lock;
        ASSERT_TRUE(write_json_value(lock, doc, "Failed to serialize value").ok());
        ASSERT_TRUE(write_json(lock, std::vector<std::string>{"x"}, "Failed to serialize list").ok());
    }
    EXPECT_EQ(out.take(), "{\n  \"name\": \"a\",\n  \"note\": null,\n  \"path\": \"p\"\n}\n"
                          "[]\n{}\n"
                          "{\n  \"a\": [\n    true,\n    null\n  ],\n  \"z\": 1\n}\n"
                          "[\n  \"x\"\n]\n");
}

// Tells two failures apart: a value that can't be serialized carries the caller's message and kind
// Json, a failed write carries a fixed message and kind Io.
TEST(JsonPrinter, SerializeAndWriteFailures) {
    test::CaptureFd out(1);
    // The path isn't valid UTF-8, so it has no JSON form. The fields before it are fine, yet not
    // even the opening brace may reach stdout.
    auto bad = print_json(Entry{"a", std::nullopt, std::filesystem::path("\xff")}, "Failed to serialize entry");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().kind(), CliError::Kind::Json);
    EXPECT_EQ(bad.error().message(), "Failed to serialize entry");
    ASSERT_TRUE(bad.error().cause());
    EXPECT_EQ(bad.error().cause()->text, "path contains invalid UTF-8 characters");
    EXPECT_EQ(out.take(), "");  // nothing written

    // On Linux this device opens normally but fails each write as if the disk were full.
    int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    // Keeps the captured stdout, to be put back before the capture itself ends.
    int saved = ::dup(1);
    ::dup2(full, 1);
    // The results are stored and checked after stdout is restored, because a failing ASSERT
    // returns at once and would leave descriptor 1 on the full device. The second value is about a
    // megabyte of text, so it is written in more than one step.
    auto failed = print_json_value(nlohmann::json::array(), "Failed to serialize value");
    // Past the first piece too.
    auto failed_late = print_json(std::vector<std::string>(10000, std::string(100, 'x')), "Failed to serialize list");
    ::dup2(saved, 1);
    ::close(saved);
    ::close(full);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind(), CliError::Kind::Io);
    EXPECT_EQ(failed.error().message(), "Failed to write JSON output");
    ASSERT_FALSE(failed_late.ok());
    EXPECT_EQ(failed_late.error().kind(), CliError::Kind::Io);
    EXPECT_EQ(failed_late.error().message(), "Failed to write JSON output");
}

}  // namespace
}  // namespace vlx
