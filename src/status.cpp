/*
 * Formats and writes the status output of a terminal program: one-shot success and warning lines,
 * an animated spinner, a byte progress bar, and short texts for sizes, durations and timestamps.
 * The spinner and the bar each keep their data in a heap-allocated State, which a mutex guards
 * because ticks from the ticker and calls from the owner both redraw from it. Each redraw composes
 * a whole line and sends it with one write, over the previous one. Finishing sets a flag under the
 * mutex, stops the ticker with the mutex released, and then takes the mutex again for the last
 * write. The time functions keep no state; their one-argument forms read the clock and pass it on.
 */
#include "status.h"

#include <sys/ioctl.h>
#include <unistd.h>
#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "json/json.h"
#include "util/display_text.h"
#include "util/ticker.h"
#include "util/utf8.h"

namespace vlx {

namespace {

constexpr std::string_view kReset = "\x1b[0m";

}  // namespace

// ---------------------------------------------------------------------------
// Status lines

HumanText success_line(const HumanText& message) {
    return styled(Style::Green, SPINNER_FINISHED_FRAME) + " " + message + "\n";
}

HumanText warning_line(const HumanText& message) {
    return styled({Style::Bold, Style::Yellow}, "warning:") + " " + message + "\n";
}

// The result of the write is dropped here and in the functions below, so failed status output
// never reaches the caller as an error.
void print_success(const HumanText& message) {
    StyledStream stream = styled_stderr();
    (void)stream.write_all(success_line(message));
}

void write_success(StyledStream& stream, const HumanText& message) { (void)stream.write_all(success_line(message)); }

void print_success_to(ColorStream& stream, const HumanText& message) { (void)stream.write_all(success_line(message)); }

void print_warning(const HumanText& message) { (void)styled_stderr().write_all(warning_line(message)); }

void print_warning_to(ColorStream& stream, const HumanText& message) { (void)stream.write_all(warning_line(message)); }

void print_hint(const HumanText& text) { (void)styled_stderr().write_all(hint_line(text)); }

// ---------------------------------------------------------------------------
// Spinner

namespace {

// Columns of one character: a control takes none, and a byte that is not UTF-8 is drawn as U+FFFD.
int status_char_width(const Utf8Char& ch) {
    char32_t cp = ch.valid() ? ch.code_point : 0xFFFD;
    return cp < 0x20 ? 0 : utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp));
}

// The longest prefix of `text` that fits in `columns` terminal columns.
std::string_view truncate_to_width(std::string_view text, int columns) {
    // Only whole characters are taken. With 3 columns and two characters of width 2, the first
    // brings used to 2, the second would make 4, and the loop stops after the first. Zero-width
    // characters still fit once the columns are full, so a combining mark stays with its base. A
    // negative width gives an empty result.
    std::size_t pos = 0;
    int used = 0;
    while (pos < text.size()) {
        Utf8Char ch = utf8_decode(text, pos);
        int w = status_char_width(ch);
        if (used + w > columns) break;
        used += w;
        pos += ch.length;
    }
    return text.substr(0, pos);
}

int terminal_columns(int fd) {
    struct winsize ws {};
    // The call fails when fd is not a terminal, and some terminals report zero columns; both cases
    // fall back to 80.
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

}  // namespace

// Only the frame is green; the reset comes before the message, so the message keeps its own look.
std::string spinner_line(std::string_view frame, std::string_view message, bool colored) {
    if (colored) return fmt::format("\x1b[32m{}{} {}", frame, kReset, message);
    return fmt::format("{} {}", frame, message);
}

// Lives behind a unique_ptr so that its address stays the same when the Spinner is moved; the
// ticker callback holds a raw pointer to it.
struct Spinner::State {
    std::mutex mutex;
    SpinnerTarget target;
    std::string message;
    std::size_t frame = 0;
    bool finished = false;
    Ticker ticker;  // last: it stops first

    // Redraws the line in place; the caller holds the mutex.
    void draw(std::string_view frame_text, std::string_view text, std::string_view end) {
        if (!target.draw) return;
        int columns = target.width > 0 ? target.width : terminal_columns(target.fd);
        // Frame, space, and one column kept free so that the line never wraps.
        std::string_view shown = truncate_to_width(text, columns - 3);
        // Carriage return, then erase the entire line: without the erase, a shorter message would
        // leave the end of a longer one on screen.
        std::string out = "\r\x1b[2K";
        out += spinner_line(frame_text, shown, target.colored);
        out += end;
        (void)write_fd_all(target.fd, out);
    }

    void draw_running() { draw(SPINNER_FRAMES[frame % SPINNER_FRAMES.size()], message, ""); }

    // The next frame; the caller does not hold the mutex.
    void tick() {
        std::lock_guard lock(mutex);
        // A tick can be waiting for the mutex while the spinner is being finished. This check
        // drops it, so it cannot draw over the final line.
        if (finished) return;
        ++frame;
        draw_running();
    }

    // Stops the ticker; the caller does not hold the mutex.
    void stop_ticker() {
        {
            // The lock ends with this block, before the ticker is stopped. tick() needs the same
            // mutex, so a stop that waits for a running tick would deadlock if it were still held.
            std::lock_guard lock(mutex);
            finished = true;
        }
        ticker.stop();
    }
};

// The first frame is drawn at once, before the ticker starts. Without drawing or with a tick
// interval of zero no ticker runs, and frames advance only through tick().
Spinner::Spinner(std::string message, SpinnerTarget target) : state_(std::make_unique<State>()) {
    state_->target = target;
    state_->message = safe_display_text(message);
    {
        std::lock_guard lock(state_->mutex);
        state_->draw_running();
    }
    if (target.draw && target.tick.count() > 0) {
        // Captures the State and not this, since the Spinner object may move while the ticker
        // runs.
        state_->ticker.start(target.tick, [state = state_.get()] { state->tick(); });
    }
}

Spinner::Spinner(Spinner&&) noexcept = default;
Spinner& Spinner::operator=(Spinner&& other) noexcept {
    if (this != &other) {
        // Our old state moves into a local whose destructor stops its ticker and erases its line.
        // On self-assignment this would throw away the live spinner, hence the check above.
        Spinner previous(std::move(*this));  // clears our own spinner when it goes
        state_ = std::move(other.state_);
    }
    return *this;
}

Spinner::~Spinner() {
    // A moved-from spinner has no state. One that has already finished is left alone, so its final
    // line stays on screen.
    if (state_ && !is_finished()) finish_and_clear();
}

// After finishing, the new text is stored but not drawn.
void Spinner::set_message(std::string message) {
    std::lock_guard lock(state_->mutex);
    state_->message = safe_display_text(message);
    if (!state_->finished) state_->draw_running();
}

void Spinner::finish_with_message(std::string message) {
    // Must come before the lock: stop_ticker() takes the same non-recursive mutex itself.
    // Afterwards no tick can redraw, and the final line with its newline stays last.
    state_->stop_ticker();
    std::lock_guard lock(state_->mutex);
    state_->message = safe_display_text(message);
    state_->draw(SPINNER_FINISHED_FRAME, state_->message, "\n");
}

void Spinner::finish_and_clear() {
    state_->stop_ticker();
    std::lock_guard lock(state_->mutex);
    if (state_->target.draw) (void)write_fd_all(state_->target.fd, "\r\x1b[2K");
}

void Spinner::tick() { state_->tick(); }

bool Spinner::is_finished() const {
    std::lock_guard lock(state_->mutex);
    return state_->finished;
}

// When stderr is not a terminal, drawing is off: the spinner still keeps its state but writes
// nothing and starts no ticker.
Spinner start_spinner(std::string message) {
    SpinnerTarget target;
    target.fd = STDERR_FILENO;
    target.draw = is_terminal(StdStream::Err);
    target.colored = color_choice(StdStream::Err) == ColorChoice::Always;
    return Spinner(std::move(message), target);
}

namespace {

// Display columns of plain text (invalid bytes count one).
std::size_t utf8proc_width(std::string_view text) {
    std::size_t used = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        Utf8Char ch = utf8_decode(text, pos);
        // utf8proc may report a negative width; clamping it keeps the unsigned sum from wrapping.
        used += static_cast<std::size_t>(std::max(status_char_width(ch), 0));
        pos += ch.length;
    }
    return used;
}

}  // namespace

// ---------------------------------------------------------------------------
// Byte progress bar

std::string format_binary_bytes(std::uint64_t bytes) {
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024) return fmt::format("{} B", bytes);
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    // 1536 bytes become 1.50 KiB; 1048576 bytes give 1024 KiB, which goes round once more to 1.00
    // MiB. The index check keeps unit inside the table; the largest 64-bit count is about 16 EiB.
    while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    return fmt::format("{:.2f} {}", value, kUnits[unit]);
}

std::string format_eta_seconds(double seconds) {
    // Written as a negated comparison so that NaN is caught along with zero and negative values.
    if (!(seconds > 0) || !std::isfinite(seconds)) return "0s";
    // The cap keeps llround within its range. Rounding comes before the unit is chosen, so 59.6
    // becomes 60 and prints as 1m; the larger units then truncate, so 90 also prints as 1m.
    auto whole = static_cast<std::uint64_t>(std::llround(std::min(seconds, 1e12)));
    if (whole < 60) return fmt::format("{}s", whole);
    if (whole < 3600) return fmt::format("{}m", whole / 60);
    if (whole < 86400) return fmt::format("{}h", whole / 3600);
    return fmt::format("{}d", whole / 86400);
}

// The bar takes the columns that the text leaves. For 512 of 1024 bytes, verb "Uploading", message
// "a", ETA 5 s and 60 columns: the head is 12 wide, the tail 21, fixed is 37, and the bar gets 23
// cells. Half of that truncates to 11, drawn as ten '=' and a '>', followed by twelve '-'.
std::string progress_line(std::string_view frame, std::string_view verb, std::string_view message,
                          std::uint64_t position, std::uint64_t total, double eta_seconds, int columns, bool colored) {
    position = std::min(position, total);
    // The tail is pure ASCII, so its byte count is also its width. The head holds the caller's
    // message and has to be measured in columns.
    std::string tail = fmt::format("] {}/{} ({})", format_binary_bytes(position), format_binary_bytes(total),
                                   format_eta_seconds(eta_seconds));
    std::string head = fmt::format("{} {} ", verb, message);
    // Frame and blank, head, "[", tail, and one column free so that the line never wraps.
    int fixed = 2 + static_cast<int>(utf8proc_width(head)) + 1 + static_cast<int>(tail.size()) + 1;
    int bar_width = std::max(10, columns - fixed);
    // An empty total counts as complete, which also avoids dividing by zero.
    int done = total == 0 ? bar_width
                          : static_cast<int>(static_cast<double>(position) / static_cast<double>(total) * bar_width);
    done = std::clamp(done, 0, bar_width);
    std::string filled(static_cast<std::size_t>(done), '=');
    std::string rest;
    if (done < bar_width) {
        // The head replaces a cell and does not add one, so the width stays bar_width: it is the
        // last filled cell or, with nothing filled, the first empty one. A full bar has no head.
        if (done > 0) filled.back() = '>';  // the head of the bar
        rest.assign(static_cast<std::size_t>(bar_width - done), '-');
        if (done == 0) rest.front() = '>';
    }
    if (!colored) return fmt::format("{} {}[{}{}{}", frame, head, filled, rest, tail);
    return fmt::format("\x1b[32m{}{} {}[\x1b[36m{}{}\x1b[34m{}{}{}", frame, kReset, head, filled, kReset, rest, kReset,
                       tail);
}

// As with the spinner, the ticker callback points at this object, so it must keep its address when
// the ProgressBar moves.
struct ProgressBar::State {
    std::mutex mutex;
    SpinnerTarget target;
    std::string verb;
    std::string message;
    std::uint64_t total = 0;
    std::uint64_t position = 0;
    std::size_t frame = 0;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    bool finished = false;
    Ticker ticker;  // last: it stops first

    // The caller holds the mutex.
    void draw() {
        if (!target.draw) return;
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Assumes the average speed since the start: 25 of 100 bytes after 10 s gives 10 * 75 / 25
        // = 30 s. Before the first byte there is no speed, so the ETA is 0. The min keeps the
        // unsigned subtraction from wrapping when position passes total.
        double eta = position == 0 ? 0.0
                                   : elapsed * static_cast<double>(total - std::min(position, total)) /
                                         static_cast<double>(position);
        int columns = target.width > 0 ? target.width : terminal_columns(target.fd);
        std::string out = "\r\x1b[2K";
        out += progress_line(SPINNER_FRAMES[frame % SPINNER_FRAMES.size()], verb, message, position, total, eta,
                             columns, target.colored);
        (void)write_fd_all(target.fd, out);
    }

    // The next frame; the caller does not hold the mutex.
    void tick() {
        std::lock_guard lock(mutex);
        if (finished) return;
        ++frame;
        draw();
    }

    // Stops the ticker; the caller does not hold the mutex. False when it had stopped already.
    bool stop() {
        bool was_finished;
        {
            std::lock_guard lock(mutex);
            // Reading and setting the flag under one lock lets exactly one caller see it unset, so
            // only the first of finish_and_clear(), abandon() and the destructor writes the
            // ending.
            was_finished = finished;
            finished = true;
        }
        ticker.stop();
        return !was_finished;
    }
};

ProgressBar::ProgressBar(std::uint64_t total, std::string verb, std::string message, SpinnerTarget target)
    : state_(std::make_unique<State>()) {
    state_->target = target;
    state_->verb = safe_display_text(verb);
    state_->message = safe_display_text(message);
    state_->total = total;
    {
        std::lock_guard lock(state_->mutex);
        state_->draw();
    }
    if (target.draw && target.tick.count() > 0) {
        state_->ticker.start(target.tick, [state = state_.get()] { state->tick(); });
    }
}

ProgressBar::ProgressBar(ProgressBar&&) noexcept = default;

ProgressBar::~ProgressBar() {
    // Does nothing more if the bar was already finished, because stop() then returns false.
    if (state_) abandon();
}

void ProgressBar::inc(std::uint64_t bytes) {
    std::lock_guard lock(state_->mutex);
    // Bytes are counted even after the bar has finished, so position() stays correct; only the
    // drawing ends.
    state_->position += bytes;
    if (!state_->finished) state_->draw();
}

std::uint64_t ProgressBar::position() const {
    std::lock_guard lock(state_->mutex);
    return state_->position;
}

// Erases the bar, while abandon() leaves its last state visible and moves to the next line.
void ProgressBar::finish_and_clear() {
    if (!state_->stop()) return;
    std::lock_guard lock(state_->mutex);
    if (state_->target.draw) (void)write_fd_all(state_->target.fd, "\r\x1b[2K");
}

void ProgressBar::abandon() {
    if (!state_->stop()) return;
    std::lock_guard lock(state_->mutex);
    if (state_->target.draw) (void)write_fd_all(state_->target.fd, "\n");
}

void ProgressBar::tick() { state_->tick(); }

// Without a terminal on stderr there is no bar at all, so callers must handle an empty optional.
std::optional<ProgressBar> start_byte_progress(std::uint64_t total, std::string message) {
    if (!is_terminal(StdStream::Err)) return std::nullopt;
    SpinnerTarget target;
    target.fd = STDERR_FILENO;
    target.draw = true;
    target.colored = color_choice(StdStream::Err) == ColorChoice::Always;
    target.tick = PROGRESS_TICK;
    return std::optional<ProgressBar>(std::in_place, total, "Uploading", std::move(message), target);
}

// ---------------------------------------------------------------------------
// Time formats

namespace {

// A whole number of a floating-point value: truncated toward zero, negative
// values and NaN as 0, saturated at the largest unsigned 64-bit value.
std::uint64_t whole(double value) {
    if (!(value > 0)) return 0;
    // The bound is 2^64, which a double holds exactly. Converting a value at or above it would be
    // undefined behavior.
    if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. NaN gives 0, and values beyond the
// signed 64-bit range saturate, because casting them would be undefined. The limits are compared
// as powers of two, since a double cannot hold 2^63 - 1.
std::int64_t rounded(double value) {
    if (std::isnan(value)) return 0;
    double r = std::round(value);
    if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(r);
}

// A zero minor unit is left out, so an exact hour prints as "1h" and not "1h 0m".
std::string two_units(std::uint64_t major, std::string_view major_unit, std::uint64_t minor,
                      std::string_view minor_unit) {
    if (minor == 0) return fmt::format("{}{}", major, major_unit);
    return fmt::format("{}{} {}{}", major, major_unit, minor, minor_unit);
}

}  // namespace

// From one minute up, the two largest units are shown and the rest is cut off: 90000 gives "1m
// 30s", and 90061000 gives "1d 1h", dropping the last minute and second. fmod leaves what remains
// below the major unit.
std::string format_duration_ms(double d) {
    if (d < 1000) return fmt::format("{}ms", rounded(d));
    if (d < 60000) return fmt::format("{:.1f}s", d / 1000);
    if (d < 3600000) return two_units(whole(d / 60000), "m", whole(std::fmod(d, 60000) / 1000), "s");
    if (d < 86400000) return two_units(whole(d / 3600000), "h", whole(std::fmod(d, 3600000) / 60000), "m");
    return two_units(whole(d / 86400000), "d", whole(std::fmod(d, 86400000) / 3600000), "h");
}

// Uses the system clock, not the steady one, because the result is compared with timestamps
// counted from the epoch.
double current_time_ms() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    return ms > 0 ? static_cast<double>(ms) : 0.0;
}

std::string format_time_ago(double timestamp_ms) { return format_time_ago(timestamp_ms, current_time_ms()); }

std::string format_time_ago(double timestamp_ms, double now_ms) {
    double diff = now_ms - timestamp_ms;
    // A timestamp ahead of now, as from a clock that differs slightly, is not shown as a negative
    // age.
    if (diff < 0) return "just now";
    std::uint64_t s = whole(diff / 1000);
    if (s < 60) return fmt::format("{}s ago", s);
    if (s < 3600) return fmt::format("{}m ago", s / 60);
    // 7500 s gives 2 hours and 125 % 60 = 5 minutes, so "2h 5m ago".
    if (s < 86400) return two_units(s / 3600, "h", (s / 60) % 60, "m") + " ago";
    return fmt::format("{}d ago", s / 86400);
}

std::string format_time_until(double timestamp_ms) { return format_time_until(timestamp_ms, current_time_ms()); }

std::string format_time_until(double timestamp_ms, double now_ms) {
    double diff = timestamp_ms - now_ms;
    if (diff <= 0) return "now";
    std::uint64_t s = whole(diff / 1000);
    if (s < 60) return fmt::format("in {}s", s);
    if (s < 3600) return fmt::format("in {}m", s / 60);
    // Hours are the largest unit here, unlike in format_time_ago: 90000 s gives "in 25h".
    return "in " + two_units(s / 3600, "h", (s / 60) % 60, "m");
}

namespace {

// A task's schedule, as far as its members have their types.
struct Schedule {
    std::optional<std::string> type;
    std::optional<double> interval_ms;
};

VLX_JSON_RECORD(Schedule);
VLX_JSON_RECORD(Schedule) {
    // clang-format off
    static const auto d = json::record<Schedule>("Schedule",
        json::field("type", &Schedule::type).lenient(),
        json::field("intervalMs", &Schedule::interval_ms).lenient());
    return d;
    // clang-format on
}

}  // namespace

std::string format_schedule_interval(std::string_view schedule) {
    // Only the two members are read from the text; an answer of another shape reads as absent.
    Result<Schedule> read = json::deserialize<Schedule>(schedule, json::Reading::Answer);
    if (!read) return "unknown";
    // An absent type compares unequal to both names and ends at "unknown". An interval of 300000
    // ms reads "every 5m"; one without a usable length still says that it is an interval.
    if (read->type == "interval") {
        if (read->interval_ms) return "every " + format_duration_ms(*read->interval_ms);
        return "interval (unknown)";
    }
    if (read->type == "continuous") return "continuous";
    return "unknown";
}

// Works on the characters alone and does not check that the text is a timestamp: "T10:20:30.123Z"
// becomes " 10:20:30". Everything from the first dot on is dropped, and empty text stays empty.
std::string format_timestamp(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == 'T') c = ' ';
    }
    while (!out.empty() && out.back() == 'Z') out.pop_back();
    if (auto dot = out.find('.'); dot != std::string::npos) out.resize(dot);
    return out;
}

}  // namespace vlx
