// The small terminal layer under the prompts and the terminal UI: raw mode
// that is always undone, key decoding, display widths and safe text.
//
// Raw mode is entered on the terminal of an input descriptor. While any
// RawMode lives, SIGINT, SIGTERM, SIGHUP, SIGQUIT and the crash signals (those
// whose disposition is still the default) restore the saved terminal settings
// and write the registered "leave" sequence (for example showing the cursor)
// before the signal takes its default course; the handler uses only
// async-signal-safe calls.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace vlx::tui {

// The sequences that hide and show the cursor.
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";

// ---------------------------------------------------------------------------
// Text

// The number of terminal columns the text takes, escape sequences ignored
// (wide characters count two, combining marks none; invalid bytes count one).
int display_width(std::string_view text);
// The longest prefix of `text` (plain text, no escapes) that fits in `columns`.
std::string_view truncate_to_width(std::string_view text, int columns);

// ---------------------------------------------------------------------------
// Keys

enum class KeyKind {
    Char,  // a printable character, in `text` as UTF-8
    Enter,
    Escape,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Backspace,
    Delete,
    Tab,
    BackTab,
    Interrupt,  // Ctrl-C
    EndOfFile,  // Ctrl-D
    Control,    // another control key: `text` holds its letter ("u" for Ctrl-U)
    Unknown,    // an escape sequence or byte this layer does not name
};

struct Key {
    KeyKind kind = KeyKind::Unknown;
    std::string text;
    // Alt (Meta) was held: the terminal sent an escape byte before the key.
    bool alt = false;

    static Key of(KeyKind kind) { return Key{kind, {}}; }
    static Key character(std::string text) { return Key{KeyKind::Char, std::move(text)}; }
    static Key alt_character(std::string text) { return Key{KeyKind::Char, std::move(text), true}; }
    bool operator==(const Key&) const = default;
};

// Turns the bytes a terminal sends into keys. Bytes may arrive in any pieces;
// an escape byte alone stays pending until more bytes come or `flush` says
// that none will come soon (the Esc key).
class KeyDecoder {
public:
    void feed(std::string_view bytes) { buffer_.append(bytes); }
    // The next complete key, or none when more bytes are needed.
    std::optional<Key> next();
    // No more bytes came in time: a pending lone escape becomes the Esc key,
    // an unfinished sequence an Unknown key.
    std::optional<Key> flush();
    bool has_pending() const { return !buffer_.empty(); }

private:
    std::string buffer_;
};

// ---------------------------------------------------------------------------
// Raw mode

// How long a lone escape byte waits for the rest of a sequence.
inline constexpr std::chrono::milliseconds kEscapeTimeout{50};

class RawMode {
public:
    // Puts the terminal of `input_fd` into raw mode (no echo, no line
    // editing, no signals from keys, no flow control; output processing kept, with
    // "\n" written as CR LF).
    // `leave_sequence` is written to `output_fd` when the mode ends, also
    // through a signal. Only one RawMode may live at a time.
    static Result<RawMode> enter(int input_fd, int output_fd, std::string leave_sequence = {});

    RawMode(RawMode&& other) noexcept;
    RawMode& operator=(RawMode&&) = delete;
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;
    ~RawMode();

    // Restores the terminal now (idempotent).
    void leave();
    // Restores the saved terminal settings now, reporting a failure, without writing the
    // leave sequence: the caller undoes its own screen changes next. Until leave() the
    // signal handlers stay in place and write whatever leave sequence is set then.
    Status disable();
    // Replaces the bytes written when the mode ends, also through a signal (at most 256).
    void set_leave_sequence(std::string_view bytes);

    int input_fd() const { return input_fd_; }
    int output_fd() const { return output_fd_; }

    // Waits for the next key. `timeout` none waits for ever; a time-out gives
    // none. A failed read, or the end of the input, is an error.
    Result<std::optional<Key>> read_key(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // Writes all bytes to the output descriptor (CliError::Io on failure).
    Status write(std::string_view bytes);

    // The terminal's size as (rows, columns); 24 x 80 when it cannot be read.
    std::pair<int, int> size() const;

private:
    RawMode(int input_fd, int output_fd) : input_fd_(input_fd), output_fd_(output_fd) {}

    int input_fd_ = -1;
    int output_fd_ = -1;
    bool active_ = false;
    KeyDecoder decoder_;
};

// Puts the terminal of the living RawMode back now, as a terminating signal would: its saved
// settings and its leave sequence, errors ignored. For handlers of fatal errors; async-signal-safe.
void restore_terminal_now();

// Writes terminal control that is not text (hiding the cursor, moving it back over a redrawn
// view, clearing below it) to standard error; a failed write is ignored.
void write_terminal_control(std::string_view sequence);

// The terminal size of a descriptor as (rows, columns), when it has one.
std::optional<std::pair<int, int>> terminal_size(int fd);

}  // namespace vlx::tui
