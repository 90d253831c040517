// The run log of the workers terminal app.
#include <gtest/gtest.h>

#include "commands/workers/tui/capability_sections.h"
#include "commands/workers/tui/run_log.h"
#include "workers_tui_samples.h"

namespace vlx::workers::tui {
namespace {

using test::line_text;
using test::run;
using test::texts;
using vlx::tui::Color;
using vlx::tui::Style;

TEST(WorkersTuiRunLog, WrapsTheErrorMessageByCharacters) {
    // Nine characters per row: "abcd abcde" would need ten, so it breaks, while "abcdefghi" just
    // fits.
    EXPECT_EQ(wrap_error_rows("abcd abcde abcdefgh abc abcdefghi", 9),
              (std::vector<std::string>{"abcd", "abcde", "abcdefgh", "abc", "abcdefghi"}));
    // A word longer than the width is kept whole on a row of its own and not split.
    EXPECT_EQ(wrap_error_rows("abcdefghijkl ab", 9), (std::vector<std::string>{"abcdefghijkl", "ab"}));
    // Runs of blanks, no-break spaces included, collapse to one and the ends are trimmed, which
    // leaves "a b c", exactly five wide.
    EXPECT_EQ(wrap_error_rows("  a  b\u00a0\u00a0c\n", 5), (std::vector<std::string>{"a b c"}));
    EXPECT_EQ(wrap_error_rows("ééé ééé", 7), (std::vector<std::string>{"ééé ééé"}));  // 7 characters, 13 bytes
    // Empty text still gives one row, so the label has something to stand beside.
    EXPECT_EQ(wrap_error_rows("", 9), std::vector<std::string>{""});
    // Width 0 gives one word per row and must not loop forever.
    EXPECT_EQ(wrap_error_rows("a b", 0), (std::vector<std::string>{"a", "b"}));
}

TEST(WorkersTuiRunLog, CutsLogLinesByBytesOnCharacterBoundaries) {
    // Width counts bytes, but a character is not split: 日本語字 is 12 bytes, so at width 10 the cut
    // falls after the third character, at byte 9. Width 0 means no cutting.
    const struct {
        std::string logs;
        std::size_t width;
        std::vector<std::string> lines;
    } cases[] = {
        {std::string(25, 'x').append("\n"), 10, {std::string(10, 'x'), std::string(10, 'x'), std::string(5, 'x')}},
        {"日本語字\n", 10, {"日本語", "字"}},
        {"one\r\ntwo\n", 10, {"one", "two"}},
        {"\n", 10, {""}},
        {"a\n\nb", 10, {"a", "", "b"}},  // no final line feed
        {"😀x", 3, {"😀", "x"}},           // one character wider than the width stands alone
        {std::string(25, 'x'), 0, {std::string(25, 'x')}},
        {"a\tb\r", 20, {"a       b\xef\xbf\xbd"}},  // a lone carriage return is shown replaced
    };
    for (const auto& c : cases) EXPECT_EQ(log_display_lines(c.logs, c.width), c.lines) << c.logs;
    // Only as many lines as a frame needs are made.
    EXPECT_EQ(log_display_lines("a\nb\nc\n", 10, 2), (std::vector<std::string>{"a", "b"}));
    // The limit counts rows after cutting, not source lines: 25 characters would make three rows,
    // and two are returned.
    EXPECT_EQ(log_display_lines(std::string(25, 'x'), 10, 2),
              (std::vector<std::string>{std::string(10, 'x'), std::string(10, 'x')}));
    // Both a title-setting sequence and ordinary screen and colour codes are fed in; no escape
    // byte may reach a drawn line.
    for (const std::string& line : log_display_lines("\x1b]0;title\x07\x1b[2Jred\x1b[31m!\n", 80)) {
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    }
}

TEST(WorkersTuiRunLog, SummaryBodyAndPlaceholders) {
    RunLogsScreen screen;
    screen.run = run("sync:mail");
    screen.run.run_id = "r-1";
    // An empty actor name is treated like a missing one and shown as "-".
    screen.run.actor_name = "";
    screen.loading = true;
    // Text is present while loading is set, to show that the loading line takes its place.
    screen.logs = "already here\n";
    std::vector<Line> lines = run_log_lines(screen, 40);
    EXPECT_EQ(texts(lines), (std::vector<std::string>{
                                "  Run      r-1",
                                "  Name     sync:mail",
                                "  Actor    -",
                                "  Exit     —",
                                "  Started  2026-03-04 05:06:07",
                                "  Ended    running",
                                line_text(rule_line(2, 40)),
                                "  Loading logs...",
                            }));
    // In a summary line span 0 is the label and span 1 the value; index 3 is Exit. No exit code is
    // yellow, 0 green and others, such as 137, red.
    EXPECT_EQ(lines[3].spans[1].style, Style{}.fg(Color::Yellow));
    EXPECT_EQ(lines[0].spans[0].style, Style{}.fg(Color::Cyan));

    screen.loading = false;
    screen.logs.clear();
    EXPECT_EQ(line_text(run_log_lines(screen, 40).back()), "  (no logs)");
    // A single line feed is a log with one empty line, which differs from no log at all.
    screen.logs = "\n";
    EXPECT_EQ(line_text(run_log_lines(screen, 40).back()), "");

    screen.run.exit_code = 0;
    EXPECT_EQ(run_log_lines(screen, 40)[3].spans[1].style, Style{}.fg(Color::Green));
    screen.run.exit_code = 137;
    EXPECT_EQ(run_log_lines(screen, 40)[3].spans[1].text, "137");
    EXPECT_EQ(run_log_lines(screen, 40)[3].spans[1].style, Style{}.fg(Color::Red));

    // The message of a user_error is not shown: seven summary lines and one log line remain.
    screen.run.result = json::RawValue(nlohmann::json{{"type", "user_error"}, {"message", "nope"}});
    EXPECT_EQ(run_log_lines(screen, 40).size(), 8u);  // no Error line
    screen.run.result =
        json::RawValue(nlohmann::json{{"type", "timeout_error"}, {"message", "abcd abcde abcdefgh abc abcdefghi"}});
    // Width 20 less the 11-column label leaves 9, the width of the first wrapping test, so the
    // same five rows come out, right after Exit at index 3.
    lines = run_log_lines(screen, 20);
    std::vector<std::string> all = texts(lines);
    std::vector<std::string> error(all.begin() + 4, all.begin() + 9);
    EXPECT_EQ(error, (std::vector<std::string>{"  Error    abcd", "           abcde", "           abcdefgh",
                                               "           abc", "           abcdefghi"}));
    // The second error row has no label, so its first span is plain and not cyan.
    EXPECT_EQ(lines[5].spans[0].style, Style{});
}

}  // namespace
}  // namespace vlx::workers::tui
