/*
 * Pins down what a user sees when a command fails: the report text, the exit code and the
 * flattened form of an error. Errors are built through the CliError factories, adjusted with
 * with_hint and with_status, and then rendered by format_error_report, whose two flags turn on
 * causes and colours. The last test sends the same error through report_error and compares the
 * bytes that reach standard error, where the environment decides on colour. Expected texts are
 * complete, so a changed blank or line break fails a test.
 */
#include <gtest/gtest.h>

#include "error.h"
#include "fd_capture.h"
#include "output.h"
#include "scoped_env.h"

namespace vlx {
namespace {

TEST(CliErrorReport, HintLinesAndCauses) {
    struct Case {
        CliError error;
        bool verbose;
        std::string expected;
    };
    // Two causes deep, so that the verbose case shows the whole chain being walked, outermost
    // first, and not just its head.
    auto chain = make_cause("outer cause", make_cause("inner cause"));
    // A hint is split into lines and each gets its own prefix; a line end, "\n" or "\r\n", closes
    // a line without opening another. So "a\nb\n" gives two hint lines and a lone "\n" gives one
    // with no text. Causes appear only when verbose is set, and an HTTP status does not appear in
    // the report at all.
    std::vector<Case> cases = {
        {CliError::auth("Login session expired.", "Run 'vlx login' to start a new one."), false,
         "error: Login session expired.\n  hint: Run 'vlx login' to start a new one.\n"},
        {CliError::other("m", "a\nb\n"), false, "error: m\n  hint: a\n  hint: b\n"},
        {CliError::other("m", "a\r\nb"), false, "error: m\n  hint: a\n  hint: b\n"},
        {CliError::other("m", ""), false, "error: m\n"},
        {CliError::other("m", "\n"), false, "error: m\n  hint: \n"},
        {CliError::io("Failed to write x", chain), false, "error: Failed to write x\n"},
        {CliError::io("Failed to write x", chain), true,
         "error: Failed to write x\n  caused by: outer cause\n  caused by: inner cause\n"},
        {CliError::keyring("Failed to store token in keychain", make_cause("no service")), false,
         "error: Failed to store token in keychain\n  hint: Set VELLIX_KEYRING=0 to use file-based auth instead "
         "of the OS keychain.\n"},
        {CliError::api("boom").with_status(404), false, "error: boom\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_error_report(c.error, c.verbose, false), c.expected);
    }
}

TEST(CliErrorReport, ColouredLayout) {
    // Only the labels and the hint text are styled; the message and the text of a cause stay
    // plain. Each styled piece ends with its own reset, so no style runs on into the text after
    // it.
    auto error = CliError::usage("bad").with_hint("fix it");
    EXPECT_EQ(format_error_report(error, false, true),
              "\x1b[1m\x1b[31merror:\x1b[0m bad\n  \x1b[1m\x1b[36mhint:\x1b[0m \x1b[2mfix it\x1b[0m\n");
    auto io = CliError::io("Failed", make_cause("why"));
    EXPECT_EQ(format_error_report(io, true, true),
              "\x1b[1m\x1b[31merror:\x1b[0m Failed\n  \x1b[2mcaused by:\x1b[0m why\n");
}

// with_hint can be called on an error of any kind, but the kind decides the result: io, json and
// plain_message errors drop the hint, a keyring error keeps its standard one, while other and
// usage errors take the new one, replacing what was there.
TEST(CliError, WithHintOnlyWhereTheKindCarriesOne) {
    EXPECT_EQ(CliError::io("x", make_cause("c")).with_hint("h").hint(), std::nullopt);
    EXPECT_EQ(CliError::json("x", nullptr).with_hint("h").hint(), std::nullopt);
    EXPECT_EQ(CliError::plain_message("x").with_hint("h").hint(), std::nullopt);
    EXPECT_EQ(CliError::keyring("x", nullptr).with_hint("h").hint(), std::string(KEYCHAIN_HINT));
    EXPECT_EQ(CliError::other("x", "old").with_hint("new").hint(), "new");
    EXPECT_EQ(CliError::usage("x").with_hint("h").hint(), "h");
}

TEST(CliError, ExitCodesAndFlattenKinds) {
    struct Case {
        CliError error;
        int exit_code;
        // The number flatten gives for the kind. Several factories share one, so it cannot be
        // turned back into the factory that made the error.
        std::uint8_t kind;
    };
    // Exit code and flattened kind vary independently: request and csv errors both flatten to 4,
    // yet exit with 5 and 1. exit_code_error is the one whose exit code is passed in by the
    // caller, here 7.
    std::vector<Case> cases = {
        {CliError::usage("m"), 2, 3},
        {CliError::auth("m", "h"), 4, 0},
        {CliError::api("m"), 5, 1},
        {CliError::request_with_hint("m", "h", nullptr), 5, 2},
        {CliError::request("m", nullptr), 5, 4},
        {CliError::response_parse("m", nullptr), 5, 4},
        {CliError::csv("m", nullptr), 1, 4},
        {CliError::plain_message("m"), 1, 4},
        {CliError::other("m", "h"), 1, 3},
        {CliError::operation("m", "h"), 1, 3},
        {CliError::io_with_hint("m", "h", nullptr), 1, 4},
        {CliError::io("m", nullptr), 1, 4},
        {CliError::json("m", nullptr), 1, 4},
        {CliError::keyring("m", nullptr), 1, 4},
        {CliError::exit_code_error("m", std::nullopt, 7), 7, 1},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.error.exit_code(), c.exit_code) << c.error.message();
        // Flattening a temporary copy leaves the error in the table as it was.
        EXPECT_EQ(CliError(c.error).flatten().kind, c.kind);
    }
    // The status survives flattening for an api error, 410 here, but is dropped for a usage error,
    // as the last check of this test shows.
    auto parts = CliError::api("gone").with_status(410).flatten();
    EXPECT_EQ(parts, (CliErrorParts{"gone", std::nullopt, 410, 1}));
    EXPECT_EQ(CliError::keyring("k", nullptr).flatten().hint, std::string(KEYCHAIN_HINT));
    // A hint passed to the keyring factory itself does replace the standard one, unlike a hint
    // added later through with_hint.
    EXPECT_EQ(CliError::keyring("k", "Unlock it.", nullptr).flatten().hint, "Unlock it.");
    EXPECT_EQ(CliError::usage("u").with_status(400).flatten().status, std::nullopt);
}

TEST(CliErrorReport, EveryVariantVerbose) {
    // Builds a new chain at each call, so no two errors in the table share their causes.
    auto c = [] { return make_cause("c1", make_cause("c2")); };
    const std::string causes = "  caused by: c1\n  caused by: c2\n";
    const std::string hint = "  hint: h\n";
    const std::string keychain = "  hint: " + std::string(KEYCHAIN_HINT) + "\n";
    struct Case {
        CliError error;
        std::string expected;
    };
    // The order is fixed: message, then hint, then causes, with a missing part leaving no blank
    // line. The last case shows that a message of several lines is printed as it is, without the
    // prefix that each line of a hint gets.
    std::vector<Case> cases = {
        {CliError::usage("m").with_hint("h"), "error: m\n" + hint},
        {CliError::auth("m", "h"), "error: m\n" + hint},
        {CliError::api_with_hint("m", "h").with_status(500), "error: m\n" + hint},
        {CliError::request_with_hint("m", "h", c()), "error: m\n" + hint + causes},
        {CliError::request("m", c()), "error: m\n" + causes},
        {CliError::response_parse("m", c()), "error: m\n" + causes},
        {CliError::csv("m", c()), "error: m\n" + causes},
        {CliError::plain_message("m"), "error: m\n"},
        {CliError::other("m", "h"), "error: m\n" + hint},
        {CliError::operation("m", "h"), "error: m\n" + hint},
        {CliError::io_with_hint("m", "h", c()), "error: m\n" + hint + causes},
        {CliError::io("m", c()), "error: m\n" + causes},
        {CliError::json("m", c()), "error: m\n" + causes},
        {CliError::keyring("m", c()), "error: m\n" + keychain + causes},
        {CliError::exit_code_error("m", "h", 6), "error: m\n" + hint},
        {CliError::other("two\nlines", "h"), "error: two\nlines\n" + hint},
    };
    for (const auto& k : cases) EXPECT_EQ(format_error_report(k.error, true, false), k.expected) << k.error.message();
}

TEST(CliErrorReport, WrittenThroughStyledStderr) {
    auto error = CliError::auth("Login session expired.", "Run 'vlx login' to start a new one.");
    test::ScopedEnv env;
    // Settings inherited from the shell could switch colours on or off and so decide the outcome
    // of both blocks.
    env.unset("NO_COLOR").unset("FORCE_HYPERLINK").unset("CLICOLOR");
    {
        env.unset("CLICOLOR_FORCE");
        test::CaptureFd capture;  // a file: colours off
        report_error(error, false);
        EXPECT_EQ(capture.take(), "error: Login session expired.\n  hint: Run 'vlx login' to start a new one.\n");
    }
    {
        // Forcing wins over the check for a terminal: the capture is still a file, yet the output
        // must equal the coloured report.
        env.set("CLICOLOR_FORCE", "1");
        test::CaptureFd capture;
        report_error(error, false);
        EXPECT_EQ(capture.take(), format_error_report(error, false, true));
    }
}

}  // namespace
}  // namespace vlx
