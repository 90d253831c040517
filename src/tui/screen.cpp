/*
 * Runs a full-screen session on the alternate screen, from taking over the terminal to giving it
 * back. draw renders into current_, sends its difference from previous_ and swaps the two;
 * read_input feeds bytes to the decoder and next_key takes keys out of it. The flags raw_on_,
 * alternate_ and cursor_hidden_ record what is still to be undone. restore works through them and
 * reports errors, and the destructor handles whatever remains.
 */
#include "tui/screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "output.h"
#include "tui/clipboard.h"

namespace vlx::tui {

namespace {

// The leave sequence a signal writes while the alternate screen is shown.
constexpr std::string_view kSignalLeave = "\x1b[0m\x1b[?1049l\x1b[?25h";

CliError step_error(std::string_view step, const CliError& error) {
    // The step name becomes the message. The error's own message survives only when it has no
    // cause to pass on.
    CausePtr cause = error.cause() ? error.cause() : make_cause(error.message());
    return CliError::io(std::string(step), std::move(cause));
}

// A terminate handler takes no arguments, so the one to chain to has to live in a global.
std::terminate_handler g_previous_terminate = nullptr;

[[noreturn]] void terminate_restoring_terminal() {
    restore_terminal_now();
    if (g_previous_terminate != nullptr) g_previous_terminate();
    // Reached when there is no earlier handler or when it returns, as a terminate handler must not
    // return.
    std::abort();
}

}  // namespace

RestoreOnTerminate::RestoreOnTerminate() { g_previous_terminate = std::set_terminate(&terminate_restoring_terminal); }

RestoreOnTerminate::~RestoreOnTerminate() {
    std::set_terminate(g_previous_terminate);
    g_previous_terminate = nullptr;
}

Result<Rect> window_area(int fd) {
    struct winsize ws {};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return CliError::io("create terminal", last_os_error_cause());
    return Rect{0, 0, ws.ws_col, ws.ws_row};
}

Result<FullScreen> FullScreen::open(int input_fd, int output_fd) {
    Result<RawMode> raw = RawMode::enter(input_fd, output_fd);
    if (!raw) return step_error("enable raw mode", raw.error());
    RawMode mode = std::move(raw).value();

    if (int err = write_fd_all(output_fd, std::string(kEnterAlternateScreen) + std::string(kClearScreen)); err != 0) {
        mode.leave();
        return CliError::io("enter alternate screen", os_error_cause(err));
    }
    // From here on a signal has to leave the alternate screen too, which it had no reason to do
    // before.
    mode.set_leave_sequence(kSignalLeave);

    Result<Rect> area = window_area(output_fd);
    if (!area) {
        // The steps above are undone by hand, so the signal sequence is withdrawn first.
        mode.set_leave_sequence({});
        (void)write_fd_all(output_fd, kLeaveAlternateScreen);
        mode.leave();
        return std::move(area).error();
    }
    return FullScreen(std::move(mode), *area);
}

FullScreen::FullScreen(RawMode raw, Rect area) : raw_(std::move(raw)), current_(area), previous_(area) {}

FullScreen::FullScreen(FullScreen&& other) noexcept
    : raw_(std::move(other.raw_)),
      raw_on_(other.raw_on_),
      alternate_(other.alternate_),
      cursor_hidden_(other.cursor_hidden_),
      input_open_(other.input_open_),
      current_(std::move(other.current_)),
      previous_(std::move(other.previous_)),
      decoder_(std::move(other.decoder_)),
      pending_since_(other.pending_since_) {
    // Keeps the destructor of the emptied object from restoring a terminal that the new object is
    // still using.
    other.moved_from_ = true;
}

FullScreen::~FullScreen() {
    if (moved_from_) return;
    // Whatever restore() did not undo (it failed, or was never reached), errors ignored; the
    // cursor last, reported when it cannot be shown.
    if (raw_on_) (void)raw_.disable();
    raw_on_ = false;
    if (alternate_) (void)write_fd_all(raw_.output_fd(), kLeaveAlternateScreen);
    alternate_ = false;
    raw_.set_leave_sequence({});
    if (cursor_hidden_) {
        if (int err = write_fd_all(raw_.output_fd(), kShowCursor); err != 0) {
            std::string line = "Failed to show the cursor: " + os_error_cause(err)->text + "\n";
            (void)write_fd_all(STDERR_FILENO, line);
        }
        cursor_hidden_ = false;
    }
    raw_.leave();
}

Result<FullScreen> FullScreen::open(int input_fd, StdStreamFd output) { return open(input_fd, output.number()); }

Status FullScreen::copy_to_clipboard(std::string_view text) {
    // Text over the limit fails here, before a byte reaches the terminal.
    VLX_TRY_ASSIGN(std::string sequence, clipboard_sequence(text));
    return write(sequence, "Failed to write to the terminal");
}

Status FullScreen::write(std::string_view bytes, std::string_view what) {
    if (int err = write_fd_all(raw_.output_fd(), bytes); err != 0)
        return CliError::io(std::string(what), os_error_cause(err));
    return {};
}

Status FullScreen::draw(const std::function<void(Frame&)>& render, bool no_color) {
    std::string out;
    // When the size cannot be read, the last known one stays. A new size goes to both buffers and
    // clears the screen, since the old picture no longer fits.
    if (Result<Rect> area = window_area(raw_.output_fd()); area && *area != current_.area()) {
        current_.resize(*area);
        previous_.resize(*area);
        out += kClearScreen;
    }
    // After the swap below, current_ holds the frame before last, so it is reset and render has to
    // draw the whole picture each time.
    current_.reset();
    Frame frame(current_);
    render(frame);
    // Colours are removed after rendering, so render need not know about the setting; the other
    // cell attributes stay.
    if (no_color) {
        const Rect& a = current_.area();
        for (int row = a.top(); row < a.bottom(); ++row) {
            for (int col = a.left(); col < a.right(); ++col) {
                Cell& cell = current_.at(col, row);
                cell.fg = Color::Reset;
                cell.bg = Color::Reset;
            }
        }
    }
    out += render_diff(previous_, current_);
    bool hide = !frame.cursor().has_value();
    if (hide && !cursor_hidden_) out += kHideCursor;
    if (!hide) {
        auto [col, row] = *frame.cursor();
        // Terminal positions count from 1, so column 4 of row 0 is sent as "1;5". This goes out on
        // every draw with a cursor, because writing the cells moves it.
        out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
        if (cursor_hidden_) out += kShowCursor;
    }
    if (!out.empty()) VLX_TRY(write(out, "Failed to write to the terminal"));
    // The flag and the swap wait for a successful write, so a failed one leaves previous_ as the
    // last frame sent in full.
    cursor_hidden_ = hide;
    std::swap(current_, previous_);
    return {};
}

Status FullScreen::restore() {
    if (raw_on_) {
        // substr(4) drops the four bytes of the style reset; a signal during this step still
        // leaves the alternate screen and shows the cursor.
        raw_.set_leave_sequence(std::string(kSignalLeave.substr(4)));
        if (Status s = raw_.disable(); !s) return step_error("disable raw mode", s.error());
        // Each flag falls only after its step worked, so a failure leaves the remaining steps to
        // the destructor or another call.
        raw_on_ = false;
    }
    if (alternate_) {
        VLX_TRY(write(std::string("\x1b[0m") + std::string(kLeaveAlternateScreen), "leave alternate screen"));
        alternate_ = false;
        // With the alternate screen gone, a signal has only the cursor left to show.
        raw_.set_leave_sequence(kShowCursor);
    }
    if (cursor_hidden_) {
        VLX_TRY(write(kShowCursor, "show cursor"));
    }
    cursor_hidden_ = false;
    raw_.set_leave_sequence({});
    raw_.leave();
    return {};
}

Status FullScreen::read_input() {
    // After an error or the end of input has been reported once, later calls do nothing and
    // succeed.
    if (!input_open_) return {};
    char buffer[1024];
    ssize_t n = read_fd_some(raw_.input_fd(), buffer, sizeof buffer);
    if (n < 0) {
        // No bytes are waiting right now, which is not a failure.
        if (errno == EAGAIN) return {};
        int err = errno;
        input_open_ = false;
        return CliError::io("Failed to read from the terminal", os_error_cause(err));
    }
    if (n == 0) {
        input_open_ = false;
        return CliError::io("The terminal input was closed", nullptr);
    }
    // The bytes may stop in the middle of a key's sequence; the decoder holds the rest until more
    // arrive.
    decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    return {};
}

std::optional<Key> FullScreen::next_key() {
    if (auto key = decoder_.next()) {
        pending_since_.reset();
        return key;
    }
    if (!decoder_.has_pending()) {
        pending_since_.reset();
        return std::nullopt;
    }
    auto now = std::chrono::steady_clock::now();
    // A lone escape byte may be the Esc key or the start of a longer sequence. The clock starts
    // when the unfinished bytes are first seen here, and after kEscapeTimeout they are flushed as
    // they are.
    if (!pending_since_) pending_since_ = now;
    if (now - *pending_since_ >= kEscapeTimeout) {
        pending_since_.reset();
        return decoder_.flush();
    }
    return std::nullopt;
}

std::optional<std::chrono::steady_clock::time_point> FullScreen::input_deadline() const {
    // Set only by next_key, so ask after draining the keys. A caller that waits no longer than
    // this can call next_key again in time for the flush.
    if (!pending_since_) return std::nullopt;
    return *pending_since_ + kEscapeTimeout;
}

}  // namespace vlx::tui
