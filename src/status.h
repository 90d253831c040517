// Status lines on standard error (success, warning, hint), the spinner, and the
// short texts of durations and timestamps.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "output.h"

namespace vlx {

// ---------------------------------------------------------------------------
// Status lines. Each writes one line and ignores a failed write. The message is text for people
// (outside text in it is scrubbed on its way into the HumanText).

// "✔" in green, one space, the message, on a new StyledStream.
void print_success(const HumanText& message);
// The same on the caller's StyledStream (several lines with hyperlinks).
void write_success(StyledStream& stream, const HumanText& message);
// The same on the caller's colour-aware stream, without hyperlink pass-through.
void print_success_to(ColorStream& stream, const HumanText& message);
// "warning:" in bold yellow, one space, the message.
void print_warning(const HumanText& message);
void print_warning_to(ColorStream& stream, const HumanText& message);
// Two spaces, "hint:" in bold cyan, one space, the text dimmed.
void print_hint(const HumanText& text);

// The lines above with their styles.
HumanText success_line(const HumanText& message);
HumanText warning_line(const HumanText& message);

// ---------------------------------------------------------------------------
// Spinner

inline constexpr std::array<std::string_view, 10> SPINNER_FRAMES = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};
inline constexpr std::string_view SPINNER_FINISHED_FRAME = "✔";
inline constexpr std::chrono::milliseconds SPINNER_TICK{80};

// How a spinner draws: onto which fd, whether at all (only on a terminal),
// with colours, and how often the ticker thread turns it (zero: no thread; the
// owner calls `tick`).
struct SpinnerTarget {
    int fd = 2;
    bool draw = false;
    bool colored = false;
    std::chrono::milliseconds tick = SPINNER_TICK;
    // Terminal width used to keep the line from wrapping; 0 asks the terminal.
    int width = 0;
};

class Spinner {
public:
    explicit Spinner(std::string message, SpinnerTarget target);
    Spinner(Spinner&&) noexcept;
    Spinner& operator=(Spinner&&) noexcept;
    Spinner(const Spinner&) = delete;
    Spinner& operator=(const Spinner&) = delete;
    // A spinner dropped while running stops turning and removes its line, as `finish_and_clear` does.
    ~Spinner();

    void set_message(std::string message);
    // Leaves "✔ <message>" (check mark in green) on screen.
    void finish_with_message(std::string message);
    // Removes the line (needed only when something is printed while the spinner lives on).
    void finish_and_clear();
    // Turns to the next frame and redraws (the ticker thread calls it).
    void tick();
    bool is_finished() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// A spinner on standard error: "{spinner:.green} {msg}", turning every 80 ms;
// drawn only when standard error is a terminal.
Spinner start_spinner(std::string message);

// Runs `step` under a spinner with `message`; the spinner's line is gone when it returns.
template <class F>
auto with_spinner(std::string message, F&& step) {
    Spinner spinner = start_spinner(std::move(message));
    return std::forward<F>(step)();
}

// One drawn spinner line, without cursor movement: the frame (green when
// `colored`), a space and the message.
std::string spinner_line(std::string_view frame, std::string_view message, bool colored);

// ---------------------------------------------------------------------------
// Byte progress bar

inline constexpr std::chrono::milliseconds PROGRESS_TICK{120};

// "1023 B", "1.50 KiB", "20.00 MiB", "1.00 GiB": binary units, two decimals above bytes.
std::string format_binary_bytes(std::uint64_t bytes);
// A short estimate: "7s", "3m", "2h", "4d".
std::string format_eta_seconds(double seconds);

// One drawn line of a byte progress bar, `columns` wide at most:
// "<spinner> Uploading <message> [<bar>] <bytes>/<total> (<eta>)". The bar takes the columns
// the rest leaves (at least 10): "=" done, ">" at the head, "-" to go; done part cyan, the rest
// blue, the spinner green when `colored`. The message must be safe to show.
std::string progress_line(std::string_view frame, std::string_view verb, std::string_view message,
                          std::uint64_t position, std::uint64_t total, double eta_seconds, int columns, bool colored);

// A progress bar of `total` bytes on one terminal line, redrawn by a ticker thread. Drop it or
// `abandon` it to leave its last state on screen; `finish_and_clear` removes it.
class ProgressBar {
public:
    ProgressBar(std::uint64_t total, std::string verb, std::string message, SpinnerTarget target);
    ProgressBar(ProgressBar&&) noexcept;
    ProgressBar& operator=(ProgressBar&&) = delete;
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    ~ProgressBar();

    void inc(std::uint64_t bytes);
    std::uint64_t position() const;
    void finish_and_clear();
    // Stops and leaves the bar as drawn, the cursor on the next line.
    void abandon();
    // Turns the spinner and redraws (the ticker thread calls it).
    void tick();

    struct State;

private:
    std::unique_ptr<State> state_;
};

// An upload bar on standard error ("Uploading <message>"), ticking every 120 ms; none when
// standard error is not a terminal.
std::optional<ProgressBar> start_byte_progress(std::uint64_t total, std::string message);

// ---------------------------------------------------------------------------
// Time formats. Durations are milliseconds; timestamps are milliseconds since
// 1970-01-01 UTC.

std::string format_duration_ms(double milliseconds);
// Milliseconds since 1970 by the system clock (0 before 1970).
double current_time_ms();
std::string format_time_ago(double timestamp_ms);
std::string format_time_ago(double timestamp_ms, double now_ms);
std::string format_time_until(double timestamp_ms);
std::string format_time_until(double timestamp_ms, double now_ms);
// "every <duration>", "interval (unknown)", "continuous" or "unknown", of a schedule given as its
// JSON text.
std::string format_schedule_interval(std::string_view schedule);
// An ISO 8601 time shortened for tables: "T" becomes a space, trailing "Z"s and
// everything from the first "." are dropped.
std::string format_timestamp(std::string_view text);

}  // namespace vlx
