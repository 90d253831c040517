// The full-screen terminal of the terminal UI: raw mode and the alternate screen on one output
// descriptor (standard error in the program), two cell buffers drawn with differential updates,
// and the keyboard read without blocking so that an event loop can wait on it with other work.
//
//     VLX_TRY_ASSIGN(FullScreen screen, FullScreen::open(STDIN_FILENO, std_stream_fd(StdStream::Err)));
//     ... each pass:  screen.draw([&](Frame& f) { draw_everything(f, state); }, no_color);
//                     wait until screen.input_fd() is readable or screen.input_deadline() passes,
//                     then screen.read_input() and take keys with screen.next_key()
//     VLX_TRY(screen.restore());
//
// Every step that changes the terminal has its own error message (CliError::Io with the
// operating-system error as cause). While the screen is open, a terminating or crash signal puts
// the terminal back (settings, main screen, cursor) with async-signal-safe writes before the
// signal takes its course; and the object's destructor undoes whatever `restore` did not, so no
// way out of a scope leaves the terminal changed.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "error.h"
#include "output.h"
#include "tui/cells.h"
#include "tui/terminal.h"

namespace vlx::tui {

// One frame being drawn: the buffer of the whole window and, when the frame wants the cursor
// shown, where.
class Frame {
public:
    explicit Frame(Buffer& buffer) : buffer_(buffer) {}
    Rect area() const { return buffer_.area(); }
    Buffer& buffer() { return buffer_; }
    void set_cursor(int col, int row) { cursor_ = std::pair<int, int>(col, row); }
    const std::optional<std::pair<int, int>>& cursor() const { return cursor_; }

private:
    Buffer& buffer_;
    std::optional<std::pair<int, int>> cursor_;
};

// The sequences the screen writes.
inline constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";
inline constexpr std::string_view kLeaveAlternateScreen = "\x1b[?1049l";
inline constexpr std::string_view kClearScreen = "\x1b[0m\x1b[H\x1b[2J";

class FullScreen {
public:
    // In order: raw mode on the terminal of `input_fd` ("enable raw mode"), the alternate screen
    // on `output_fd` ("enter alternate screen"; raw mode is undone on failure), the window size
    // read and the buffers made ("create terminal"; the alternate screen is left and raw mode
    // undone on failure).
    static Result<FullScreen> open(int input_fd, int output_fd);
    static Result<FullScreen> open(int input_fd, StdStreamFd output);

    FullScreen(FullScreen&&) noexcept;
    FullScreen& operator=(FullScreen&&) = delete;
    ~FullScreen();

    // Draws one frame: when the window size changed the buffers take the new size and the
    // screen is cleared; `render` draws into a blank buffer of the whole window; with
    // `no_color` every cell's colours become the terminal default; then only the cells that
    // differ from the previous frame are written, the cursor is hidden (or shown where the frame
    // asked), the output is flushed and the buffers swap. An error is the failed write.
    Status draw(const std::function<void(Frame&)>& render, bool no_color = false);

    // Puts the terminal back, stopping at the first step that fails: raw mode off ("disable raw
    // mode"), the alternate screen left ("leave alternate screen"), the cursor shown ("show
    // cursor").
    Status restore();

    // Keyboard input: the descriptor to wait on, the bytes that are there read without blocking
    // (an error or the end of input closes the input for good: `input_open` turns false), and
    // the keys decoded from them. A lone escape byte becomes the Esc key once `input_deadline`
    // passes without more bytes (call `next_key` again then).
    int input_fd() const { return raw_.input_fd(); }
    bool input_open() const { return input_open_; }
    Status read_input();
    std::optional<Key> next_key();
    std::optional<std::chrono::steady_clock::time_point> input_deadline() const;

    // The current window size (columns, rows) as the last draw saw it.
    Rect area() const { return current_.area(); }

    // Whether the cursor is hidden by this object.
    bool cursor_hidden() const { return cursor_hidden_; }

    // Replaces the system clipboard's text through the terminal (OSC 52, tui/clipboard.h); an
    // error is a text too large for it or the failed write.
    Status copy_to_clipboard(std::string_view text);

private:
    FullScreen(RawMode raw, Rect area);
    Status write(std::string_view bytes, std::string_view what);

    RawMode raw_;
    bool raw_on_ = true;
    bool alternate_ = true;
    bool cursor_hidden_ = false;
    bool input_open_ = true;
    Buffer current_;
    Buffer previous_;
    KeyDecoder decoder_;
    std::optional<std::chrono::steady_clock::time_point> pending_since_;
    bool moved_from_ = false;
};

// While it lives, a fatal internal error (std::terminate) first puts the terminal back (raw
// mode off, alternate screen left, errors ignored) and then runs the handler that was installed
// before, so that its report shows on the normal screen. The previous handler is put back when
// the object goes. One at a time.
class RestoreOnTerminate {
public:
    RestoreOnTerminate();
    ~RestoreOnTerminate();
    RestoreOnTerminate(const RestoreOnTerminate&) = delete;
    RestoreOnTerminate& operator=(const RestoreOnTerminate&) = delete;
};

// The size (columns, rows) of the terminal of `fd`, or the error of reading it.
Result<Rect> window_area(int fd);

}  // namespace vlx::tui
