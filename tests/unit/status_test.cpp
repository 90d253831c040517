/*
 * Compares the exact bytes of status lines, spinners and progress bars, and the wording of
 * durations and timestamps. Functions that take a stream or target write into a pipe that the test
 * drains; those that write to standard error directly run under a capture of that descriptor, with
 * the environment variables that force colours or links set beforehand. Spinners and bars mostly
 * get a target without a running ticker, so a frame appears only when the test causes it. They
 * usually live in an inner block, so the bytes read afterwards include whatever their destructors
 * draw.
 */
#include "status.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "fd_capture.h"
#include "scoped_env.h"

namespace vlx {
namespace {

using namespace std::string_literals;

TEST(StatusLines, ColouredAndStripped) {
    struct Case {
        void (*print)(ColorStream&, const HumanText&);
        std::string colored, plain;
    };
    const Case cases[] = {
        {&print_success_to, "\x1b[32m✔\x1b[0m Template files extracted\n", "✔ Template files extracted\n"},
        {&print_warning_to, "\x1b[1m\x1b[33mwarning:\x1b[0m Template files extracted\n",
         "warning: Template files extracted\n"},
    };
    // Stripping may remove only the escape sequences; the symbol and the words must be the same in
    // both forms.
    for (const auto& c : cases) {
        for (bool strip : {false, true}) {
            test::Pipe pipe;
            ColorStream stream(pipe.write_fd(), strip);
            c.print(stream, "Template files extracted");
            EXPECT_EQ(pipe.drain(), strip ? c.plain : c.colored);
        }
    }
    // A line break inside a hint stays within the dim style, and the second line gets no indent.
    EXPECT_EQ(hint_line("Run 'vlx login'\nnow").bytes(),
              "  \x1b[1m\x1b[36mhint:\x1b[0m \x1b[2mRun 'vlx login'\nnow\x1b[0m\n");
}

// Colours are stripped here, yet the link built by format_hyperlink must arrive byte for byte. It
// is therefore passed as HumanText, not as a plain string.
TEST(StatusLines, WriteSuccessKeepsRegisteredLink) {
    test::ScopedEnv env;
    env.set("FORCE_HYPERLINK", "1").set("NO_COLOR", "1");
    const HumanText link = format_hyperlink("https://app.example/status", StdStream::Err);
    test::Pipe pipe;
    StyledStream stream(ColorStream(pipe.write_fd(), true), true);
    write_success(stream, "Deployed to " + link);
    EXPECT_EQ(pipe.drain(), "✔ Deployed to " + link.bytes() + "\n");
}

TEST(StatusLines, RedirectedStderrHasNoEscapes) {
    test::ScopedEnv env;
    // Either variable could force escapes into output that is not a terminal, so values inherited
    // from the caller's environment would break this test.
    env.unset("CLICOLOR_FORCE").unset("FORCE_HYPERLINK");
    test::CaptureFd capture;  // standard error into a file: not a terminal
    print_success("Logged in");
    print_warning("Token expires soon");
    print_hint("Run 'vlx login'\nagain");
    EXPECT_EQ(capture.take(), "✔ Logged in\nwarning: Token expires soon\n  hint: Run 'vlx login'\nagain\n");
}

// Escapes in the message text are replaced while the line's own colours, forced on here, remain.
// Each control character becomes one U+FFFD: the escape, the bell, and the two bytes C2 9B, which
// are the single character U+009B. A tab is kept, and what followed the escape is left as visible
// text.
TEST(StatusLines, OutsideTextLosesItsControls) {
    test::ScopedEnv env;
    env.set("CLICOLOR_FORCE", "1").unset("FORCE_HYPERLINK");
    test::CaptureFd capture;
    print_success("Logged in to \x1b]52;c;SGVsbG8=\x07");
    print_warning("name\x1b[2J\tx\xc2\x9b");
    const std::string r = "\xef\xbf\xbd";
    EXPECT_EQ(capture.take(), "\x1b[32m✔\x1b[0m Logged in to " + r + "]52;c;SGVsbG8=" + r + "\n" +
                                  "\x1b[1m\x1b[33mwarning:\x1b[0m name" + r + "[2J\tx" + r + "\n");
}

// Draws into a pipe although it is no terminal. A zero tick leaves the frames to explicit calls of
// tick(), which makes the output repeatable, and the width of 200 is large enough that short
// messages are not cut.
SpinnerTarget manual_target(int fd, bool colored = false, int width = 200) {
    SpinnerTarget target;
    target.fd = fd;
    target.draw = true;
    target.colored = colored;
    target.tick = std::chrono::milliseconds(0);
    target.width = width;
    return target;
}

TEST(Spinner, FramesTurnInOrderAndWrap) {
    test::Pipe pipe;
    {
        Spinner spinner("Extracting template files...", manual_target(pipe.write_fd()));
        // Creating the spinner draws the first frame, so 11 ticks make 12 in all. There are ten
        // symbols, so the last two frames are the first two again.
        for (int i = 0; i < 11; ++i) spinner.tick();
        spinner.finish_with_message("Template files extracted");
        EXPECT_TRUE(spinner.is_finished());
        spinner.tick();  // a finished spinner stays as it is
    }
    std::string expected;
    const char* frames[] = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏", "⠋", "⠙"};
    // Each frame returns to the line start and erases the line before drawing; only the final
    // message ends in a newline.
    for (const char* frame : frames) expected += "\r\x1b[2K"s + frame + " Extracting template files...";
    expected += "\r\x1b[2K✔ Template files extracted\n";
    EXPECT_EQ(pipe.drain(), expected);
}

TEST(Spinner, MessageColoursClearAndDrop) {
    test::Pipe colored;
    {
        Spinner spinner("Working", manual_target(colored.write_fd(), true));
        // A new message is drawn at once but does not advance the frame, so the same symbol
        // appears twice.
        spinner.set_message("Still working");
        spinner.finish_with_message("Done");
    }
    EXPECT_EQ(colored.drain(), "\r\x1b[2K\x1b[32m⠋\x1b[0m Working\r\x1b[2K\x1b[32m⠋\x1b[0m Still working"
                               "\r\x1b[2K\x1b[32m✔\x1b[0m Done\n");

    test::Pipe cleared;
    {
        Spinner spinner("Working", manual_target(cleared.write_fd()));
        // Clearing erases the line and writes no newline, so later output starts in its place.
        spinner.finish_and_clear();
    }
    EXPECT_EQ(cleared.drain(), "\r\x1b[2K⠋ Working\r\x1b[2K");

    // Dropped while running: the line goes, as with finish_and_clear; a moved-from handle draws nothing.
    test::Pipe dropped;
    {
        Spinner spinner("Working", manual_target(dropped.write_fd()));
        { Spinner moved(std::move(spinner)); }
        // Read while the moved-from spinner still exists; the drain after the block then shows
        // what its destructor adds.
        EXPECT_EQ(dropped.read_available(), "\r\x1b[2K⠋ Working\r\x1b[2K");
    }
    EXPECT_EQ(dropped.drain(), "");
}

TEST(ProgressBar, LineLayoutUnitsAndEta) {
    // The unit changes at powers of 1024, and plain bytes have no decimals: 1536 / 1024 gives 1.50
    // KiB.
    EXPECT_EQ(format_binary_bytes(0), "0 B");
    EXPECT_EQ(format_binary_bytes(1023), "1023 B");
    EXPECT_EQ(format_binary_bytes(1536), "1.50 KiB");
    EXPECT_EQ(format_binary_bytes(5242880), "5.00 MiB");
    EXPECT_EQ(format_binary_bytes(1073741824), "1.00 GiB");
    // Only the largest unit is shown and the rest is dropped: 125 seconds are 2m, not 2m 5s.
    EXPECT_EQ(format_eta_seconds(0), "0s");
    EXPECT_EQ(format_eta_seconds(59.4), "59s");
    EXPECT_EQ(format_eta_seconds(125), "2m");
    EXPECT_EQ(format_eta_seconds(7300), "2h");

    // On 60 columns every line takes 59 (one is kept free); the bar takes what the rest leaves.
    EXPECT_EQ(progress_line("⠋", "Uploading", "a.png", 512, 1024, 3, 60, false),
              "⠋ Uploading a.png [========>----------] 512 B/1.00 KiB (3s)");
    // The text takes 19 columns up to the opening bracket and 19 from the closing one, which
    // leaves 59 - 38 = 21 for the bar: the head and 20 dashes.
    EXPECT_EQ(progress_line("⠋", "Uploading", "a.png", 0, 1024, 0, 60, false),
              "⠋ Uploading a.png [>--------------------] 0 B/1.00 KiB (0s)");
    // The longer byte count takes 24 columns on the right, so the bar shrinks to 59 - 19 - 24 =
    // 16. A full bar has no head.
    EXPECT_EQ(progress_line("⠋", "Uploading", "a.png", 1024, 1024, 0, 60, false),
              "⠋ Uploading a.png [================] 1.00 KiB/1.00 KiB (0s)");
    // A narrow terminal still gets a bar of 10.
    EXPECT_EQ(progress_line("⠋", "Uploading", "a.png", 1024, 1024, 0, 20, false),
              "⠋ Uploading a.png [==========] 1.00 KiB/1.00 KiB (0s)");
}

TEST(ProgressBar, AdvancesClearsAndAbandons) {
    test::Pipe cleared;
    {
        ProgressBar bar(1024, "Uploading", "a.png", manual_target(cleared.write_fd(), false, 60));
        bar.inc(1024);
        EXPECT_EQ(bar.position(), 1024u);
        bar.finish_and_clear();
        bar.inc(1);  // a finished bar draws nothing more
    }
    std::string drawn = cleared.drain();
    // The compared text stops before the remaining time, so this check does not depend on the
    // clock.
    EXPECT_TRUE(drawn.starts_with("\r\x1b[2K⠋ Uploading a.png [>--------------------] 0 B/1.00 KiB")) << drawn;
    EXPECT_NE(drawn.find("\r\x1b[2K⠋ Uploading a.png [================] 1.00 KiB/1.00 KiB"), std::string::npos)
        << drawn;
    EXPECT_TRUE(drawn.ends_with("\r\x1b[2K")) << drawn;

    // Abandoned or dropped: the last state stays and output continues below it.
    test::Pipe abandoned;
    {
        ProgressBar bar(1024, "Uploading", "a.png", manual_target(abandoned.write_fd(), false, 60));
        bar.abandon();
    }
    EXPECT_TRUE(abandoned.drain().ends_with("(0s)\n"));
}

// The erase sequence clears a single terminal row, so a message that wrapped would leave its upper
// rows behind on every redraw.
TEST(Spinner, LongMessageIsCutToTheTerminalWidth) {
    test::Pipe pipe;
    {
        Spinner spinner("abcdefghij✔✔✔", manual_target(pipe.write_fd(), false, 12));
        spinner.finish_and_clear();
    }
    // Frame, space and one free column leave nine columns for the message.
    EXPECT_EQ(pipe.drain(), "\r\x1b[2K⠋ abcdefghi\r\x1b[2K");
}

TEST(Spinner, TickerThreadTurnsUntilFinishedOrDropped) {
    for (bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "dropped" : "finished");
        test::Pipe pipe;
        SpinnerTarget target = manual_target(pipe.write_fd());
        // A tick above zero makes the spinner redraw by itself, from another thread, so the test
        // can only wait for frames and not count them.
        target.tick = std::chrono::milliseconds(1);
        std::string out;
        {
            Spinner spinner("Waiting", target);
            // Wait for the second frame however busy the machine is.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // The deadline turns a ticker that never runs into a failure instead of an endless
            // loop. Reading inside the loop also keeps the pipe from filling up, which would block
            // the writer.
            while (out.find("⠙ Waiting") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                out += pipe.read_available();
            }
            EXPECT_NE(out.find("⠙ Waiting"), std::string::npos) << out;
            // In the dropped round nothing is called, so the destructor alone has to stop the
            // ticker and remove the line.
            if (!dropped) spinner.finish_with_message("Ready");
        }
        out += pipe.drain();
        // Nothing is drawn after the final line, or after the running line is removed.
        EXPECT_TRUE(out.ends_with(dropped ? " Waiting\r\x1b[2K" : "\r\x1b[2K✔ Ready\n")) << out;
    }
}

// Standard error is captured into a file, so even the final message is left out. with_spinner
// still runs its function and hands back the result.
TEST(Spinner, NothingDrawnWhenStderrIsNotATerminal) {
    test::CaptureFd capture;
    {
        Spinner spinner = start_spinner("Extracting template files...");
        spinner.set_message("Almost");
        spinner.finish_with_message("Template files extracted");
    }
    { Spinner dropped = start_spinner("Dropped"); }
    EXPECT_EQ(with_spinner("Counting", [] { return 42; }), 42);
    EXPECT_EQ(capture.take(), "");
}

// The unit is chosen from the unrounded value: 59999 is below a minute and then rounds to 60.0s.
// From a minute up values are cut, not rounded, and at most two units are shown. Negative values
// stay in milliseconds, and -0.2 gives 0ms without a sign.
TEST(TimeFormat, Durations) {
    struct Case {
        double ms;
        std::string text;
    };
    const Case cases[] = {
        {0, "0ms"},        {250, "250ms"},       {999.4, "999ms"}, {-1500, "-1500ms"},  {-0.2, "0ms"},
        {1000, "1.0s"},    {1500, "1.5s"},       {59999, "60.0s"}, {60000, "1m"},       {61000, "1m 1s"},
        {125000, "2m 5s"}, {3599999, "59m 59s"}, {3600000, "1h"},  {5400000, "1h 30m"}, {86399999, "23h 59m"},
        {86400000, "1d"},  {90000000, "1d 1h"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_duration_ms(c.ms), c.text) << c.ms;
}

// Both functions cut to whole units, so 59.9 seconds ago reads 59s. The past switches to days, but
// the time until something stays in hours: three days ahead are 72h. At an offset of zero the
// moment counts as reached.
TEST(TimeFormat, RelativeTimes) {
    const double now = 1'700'000'000'000.0;
    struct Case {
        double offset_ms;  // timestamp minus now
        std::string ago, until;
    };
    const Case cases[] = {
        {-500, "0s ago", "now"},
        {-59'900, "59s ago", "now"},
        {-60'000, "1m ago", "now"},
        {-7'200'000, "2h ago", "now"},
        {-7'500'000, "2h 5m ago", "now"},
        {-3 * 86'400'000.0, "3d ago", "now"},
        {0, "0s ago", "now"},
        {500, "just now", "in 0s"},
        {1'000, "just now", "in 1s"},
        {90 * 60'000.0, "just now", "in 1h 30m"},
        {30 * 3'600'000.0, "just now", "in 30h"},
        {3 * 86'400'000.0, "just now", "in 72h"},
        {59 * 60'000.0, "just now", "in 59m"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_time_ago(now + c.offset_ms, now), c.ago) << c.offset_ms;
        EXPECT_EQ(format_time_until(now + c.offset_ms, now), c.until) << c.offset_ms;
    }
    // The one-argument forms read the clock.
    EXPECT_EQ(format_time_ago(current_time_ms() + 60'000), "just now");
    EXPECT_EQ(format_time_until(current_time_ms() - 1), "now");
    // The clock can move on between the two reads, which only makes the age slightly larger, so
    // exactly three days is a stable input.
    EXPECT_EQ(format_time_ago(current_time_ms() - 3 * 86'400'000.0), "3d ago");
}

// An interval type without a usable number reads "interval (unknown)"; numeric strings and
// booleans do not count as numbers. The type is matched by case, and anything that is not an
// object is "unknown". The largest unsigned 64-bit value must not overflow: divided by 86400000 it
// gives 213503982334 days and a remainder of about 14.4 hours.
TEST(TimeFormat, ScheduleInterval) {
    using nlohmann::json;
    const std::pair<json, std::string> cases[] = {
        {json{{"type", "interval"}, {"intervalMs", 900000}}, "every 15m"},
        {json{{"type", "interval"}, {"intervalMs", 1500.0}}, "every 1.5s"},
        {json{{"type", "interval"}, {"intervalMs", "900000"}}, "interval (unknown)"},
        {json{{"type", "interval"}, {"intervalMs", true}}, "interval (unknown)"},
        {json{{"type", "interval"}}, "interval (unknown)"},
        {json{{"type", "interval"}, {"intervalMs", nullptr}}, "interval (unknown)"},
        {json{{"type", "interval"}, {"intervalMs", -1500}}, "every -1500ms"},
        {json{{"type", "interval"}, {"intervalMs", 18446744073709551615u}}, "every 213503982334d 14h"},
        {json{{"type", "continuous"}, {"intervalMs", 5}}, "continuous"},
        {json{{"type", "Interval"}, {"intervalMs", 900000}}, "unknown"},
        {json{{"type", 1}}, "unknown"},
        {json{{"intervalMs", 900000}}, "unknown"},
        {json::array({"interval"}), "unknown"},
        {json("interval"), "unknown"},
        {json(nullptr), "unknown"},
    };
    for (const auto& [schedule, text] : cases) EXPECT_EQ(format_schedule_interval(schedule.dump()), text) << schedule;
}

// The timestamp is edited as text, never parsed: each T becomes a space, everything from the dot
// on is cut, and trailing Zs go. An offset therefore disappears along with a fraction but stays
// when there is none, and the time is not converted.
TEST(TimeFormat, Timestamps) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"2025-01-02T03:04:05.678Z", "2025-01-02 03:04:05"},
        {"2025-01-02T03:04:05Z", "2025-01-02 03:04:05"},
        {"2025-01-02T03:04:05.678+02:00", "2025-01-02 03:04:05"},
        {"2025-01-02T03:04:05+02:00", "2025-01-02 03:04:05+02:00"},
        {"2025-01-02T03:04:05ZZ", "2025-01-02 03:04:05"},
        {"T1T2T", " 1 2 "},
        {"2025-01-02 03:04:05", "2025-01-02 03:04:05"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(format_timestamp(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vlx
