/*
 * Decodes keyboard bytes into keys and switches a terminal to raw mode and back. RawMode::enter()
 * saves the old settings in the one static g_saved, installs signal handlers and then changes the
 * terminal. leave(), the destructor, restore_terminal_now() and the signal handler all go through
 * restore_saved_terminal(), which acts only for the first to get there. Since that state belongs
 * to the whole process, a second enter() is refused while one is active. read_key() polls the
 * input, feeds what it reads to its KeyDecoder and returns one key per call, using flush() when a
 * pending escape has waited long enough.
 */
#include "tui/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include "output.h"
#include "util/display_text.h"
#include "util/signal_cleanup.h"
#include "util/utf8.h"

namespace vlx::tui {

// ---------------------------------------------------------------------------
// Text

int display_width(std::string_view text) { return static_cast<int>(text_display_width(strip_ansi_escapes(text))); }

// A negative count is taken as 0; cast straight to size_t, -1 would become the largest width and
// cut nothing.
std::string_view truncate_to_width(std::string_view text, int columns) {
    return truncate_to_display_width(text, columns < 0 ? 0 : static_cast<std::size_t>(columns));
}

// ---------------------------------------------------------------------------
// Keys

namespace {

Key key_of_csi(std::string_view params, char final_byte) {
    switch (final_byte) {
        case 'A': return Key::of(KeyKind::Up);
        case 'B': return Key::of(KeyKind::Down);
        case 'C': return Key::of(KeyKind::Right);
        case 'D': return Key::of(KeyKind::Left);
        case 'H': return Key::of(KeyKind::Home);
        case 'F': return Key::of(KeyKind::End);
        case 'Z': return Key::of(KeyKind::BackTab);
        case '~': {
            // Only the number before the first semicolon counts: "3;5" gives "3" and so Delete.
            // Without a semicolon the whole string is taken.
            std::string_view number = params.substr(0, params.find(';'));
            if (number == "1" || number == "7") return Key::of(KeyKind::Home);
            if (number == "4" || number == "8") return Key::of(KeyKind::End);
            if (number == "3") return Key::of(KeyKind::Delete);
            if (number == "5") return Key::of(KeyKind::PageUp);
            if (number == "6") return Key::of(KeyKind::PageDown);
            return Key::of(KeyKind::Unknown);
        }
        default: return Key::of(KeyKind::Unknown);
    }
}

Key key_of_control(unsigned char byte) {
    switch (byte) {
        case '\r':
        case '\n': return Key::of(KeyKind::Enter);
        case '\t': return Key::of(KeyKind::Tab);
        case 0x7f:
        case 0x08: return Key::of(KeyKind::Backspace);
        case 0x03: return Key::of(KeyKind::Interrupt);
        case 0x04: return Key::of(KeyKind::EndOfFile);
        default:
            // The named keys above lie partly in this range and must be matched first: 0x09 is
            // Tab, not Ctrl-I. Byte 0x15 gives 'a' + 21 - 1 = 'u'.
            if (byte >= 1 && byte <= 26)
                return Key{KeyKind::Control, std::string(1, static_cast<char>('a' + byte - 1))};
            return Key::of(KeyKind::Unknown);
    }
}

}  // namespace

// Bytes leave the buffer only when a key is returned, so an unfinished sequence stays whole until
// feed() adds to it. Several keys from one read come out one per call.
std::optional<Key> KeyDecoder::next() {
    if (buffer_.empty()) return std::nullopt;
    auto take = [this](std::size_t n, Key key) {
        buffer_.erase(0, n);
        return key;
    };
    auto lead = static_cast<unsigned char>(buffer_[0]);
    if (lead == 0x1b) {
        if (buffer_.size() == 1) return std::nullopt;  // Esc, or the start of a sequence
        char second = buffer_[1];
        if (second == '[') {
            // CSI: parameter and intermediate bytes, then a final byte 0x40..0x7e.
            for (std::size_t i = 2; i < buffer_.size(); ++i) {
                auto c = static_cast<unsigned char>(buffer_[i]);
                if (c >= 0x40 && c <= 0x7e) {
                    // ESC [ 3 ~ gets here with i = 3: the parameters are substr(2, 1) = "3", and
                    // take(4) removes the whole sequence.
                    Key key = key_of_csi(std::string_view(buffer_).substr(2, i - 2), static_cast<char>(c));
                    return take(i + 1, key);
                }
                // The byte that breaks the sequence stays in the buffer: ESC [ 3 followed by 0x03
                // gives Unknown now and Interrupt on the next call.
                if (c < 0x20 || c > 0x3f) return take(i, Key::of(KeyKind::Unknown));  // broken sequence
            }
            return std::nullopt;
        }
        if (second == 'O') {
            if (buffer_.size() < 3) return std::nullopt;
            // ESC O A and ESC [ A thus both give Up.
            return take(3, key_of_csi({}, buffer_[2]));
        }
        // Esc before a character: that character with Alt held. Before anything else (a
        // control byte, another Esc): the Esc key, then that key on its own.
        auto next_lead = static_cast<unsigned char>(second);
        if (next_lead >= 0x20 && next_lead != 0x7f) {
            std::size_t length = utf8_sequence_length(next_lead);
            if (length == 0) return take(1, Key::of(KeyKind::Escape));
            if (buffer_.size() < 1 + length) return std::nullopt;
            Utf8Char ch = utf8_decode(buffer_, 1);
            if (!ch.valid()) return take(1, Key::of(KeyKind::Escape));
            return take(1 + ch.length, Key::alt_character(buffer_.substr(1, ch.length)));
        }
        return take(1, Key::of(KeyKind::Escape));
    }
    if (lead < 0x20 || lead == 0x7f) return take(1, key_of_control(lead));
    std::size_t length = utf8_sequence_length(lead);
    if (length == 0) return take(1, Key::of(KeyKind::Unknown));
    if (buffer_.size() < length) return std::nullopt;
    Utf8Char ch = utf8_decode(buffer_, 0);
    if (!ch.valid()) return take(1, Key::of(KeyKind::Unknown));
    return take(ch.length, Key::character(buffer_.substr(0, ch.length)));
}

// next() goes first, as the buffer may hold a complete key. What remains is unfinished: a lone ESC
// gives Escape, ESC [ gives Unknown, and the whole buffer is dropped.
std::optional<Key> KeyDecoder::flush() {
    if (auto key = next()) return key;
    if (buffer_.empty()) return std::nullopt;
    Key key = buffer_ == "\x1b" ? Key::of(KeyKind::Escape) : Key::of(KeyKind::Unknown);
    // An escape before an unfinished character is the Esc key; the character's bytes are
    // dropped with it.
    buffer_.clear();
    return key;
}

// ---------------------------------------------------------------------------
// Raw mode and its restoration

namespace {

constexpr int kRestoreSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kMaxLeaveSequence = 256;

// Everything the signal handler needs, kept in plain static storage.
struct SavedTerminal {
    // Claimed with exchange(), so that a signal arriving during a normal exit does not restore the
    // terminal a second time.
    std::atomic<bool> active{false};
    std::atomic<bool> raw{false};  // the saved settings still have to be put back
    int input_fd = -1;
    int output_fd = -1;
    struct termios settings {};
    char leave[kMaxLeaveSequence] = {};
    std::atomic<std::size_t> leave_length{0};
    struct sigaction previous[std::size(kRestoreSignals)] = {};
    bool installed[std::size(kRestoreSignals)] = {};
};

SavedTerminal g_saved;

void restore_saved_terminal() {
    if (!g_saved.active.exchange(false)) return;
    // Skipped when disable() has already put the settings back; the leave sequence is still
    // written.
    if (g_saved.raw.exchange(false)) (void)::tcsetattr(g_saved.input_fd, TCSANOW, &g_saved.settings);
    (void)write_fd_all(g_saved.output_fd, std::string_view(g_saved.leave, g_saved.leave_length.load()));
}

void uninstall_handlers() {
    for (std::size_t i = 0; i < std::size(kRestoreSignals); ++i) {
        if (!g_saved.installed[i]) continue;
        (void)::sigaction(kRestoreSignals[i], &g_saved.previous[i], nullptr);
        g_saved.installed[i] = false;
    }
}

void on_fatal_signal(int signal_number) {
    if (pass_signal_to_main_thread(signal_number)) return;
    int saved_errno = errno;
    restore_saved_terminal();
    remove_registered_paths();
    // The previous dispositions must be back before raise(), or the signal would enter this
    // handler again. A signal that is blocked while the handler runs is delivered once it returns.
    uninstall_handlers();
    errno = saved_errno;
    // The default action now runs: the process ends as the signal demands.
    (void)::raise(signal_number);
}

void install_handlers() {
    for (std::size_t i = 0; i < std::size(kRestoreSignals); ++i) {
        struct sigaction current {};
        if (::sigaction(kRestoreSignals[i], nullptr, &current) != 0) continue;
        // A signal the program or its parent already handles or ignores keeps
        // its disposition.
        // The removal of temporary paths on a signal is kept: this handler
        // does it too.
        bool replaceable = current.sa_handler == SIG_DFL || is_signal_cleanup_handler(current.sa_handler);
        // With SA_SIGINFO the handler is held in sa_sigaction, so sa_handler says nothing about it
        // and the signal is left alone.
        if ((current.sa_flags & SA_SIGINFO) || !replaceable) continue;
        struct sigaction action {};
        action.sa_handler = &on_fatal_signal;
        sigemptyset(&action.sa_mask);
        if (is_held_signal(kRestoreSignals[i])) {
            // Passed on to the main thread from any other, the handler must
            // still be in place when the signal comes back there: no reset on
            // delivery, and the held signals wait while it runs.
            for (int held : kRestoreSignals) {
                if (is_held_signal(held)) sigaddset(&action.sa_mask, held);
            }
        } else {
            // A crash inside the handler ends the process at once.
            action.sa_flags = SA_RESETHAND | SA_NODEFER;
        }
        // Marked only on success, so that uninstall_handlers() does not put back an entry that was
        // not filled.
        if (::sigaction(kRestoreSignals[i], &action, &g_saved.previous[i]) == 0) g_saved.installed[i] = true;
    }
}

CliError terminal_error(std::string message, int errno_value) {
    return CliError::io(std::move(message), os_error_cause(errno_value));
}

}  // namespace

Result<RawMode> RawMode::enter(int input_fd, int output_fd, std::string leave_sequence) {
    if (g_saved.active.load()) {
        return CliError::io("The terminal is already in raw mode", nullptr);
    }
    if (leave_sequence.size() > kMaxLeaveSequence) leave_sequence.resize(kMaxLeaveSequence);

    struct termios original {};
    if (::tcgetattr(input_fd, &original) != 0) return terminal_error("Failed to read terminal settings", errno);

    struct termios raw = original;
    // With ISIG off Ctrl-C arrives as byte 0x03, and with ICRNL off Enter arrives as "\r";
    // key_of_control() turns both into keys.
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cflag |= CS8;
    raw.c_oflag |= OPOST | ONLCR;  // "\n" starts a new line at its first column
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;

    // g_saved is filled before active is set, and the handlers are installed before the switch to
    // raw mode, so a signal right after the switch finds complete settings to restore. Restoring
    // them before the switch changes nothing.
    g_saved.input_fd = input_fd;
    g_saved.output_fd = output_fd;
    g_saved.settings = original;
    std::memcpy(g_saved.leave, leave_sequence.data(), leave_sequence.size());
    g_saved.leave_length.store(leave_sequence.size());
    g_saved.raw.store(true);
    g_saved.active.store(true);
    install_handlers();

    if (::tcsetattr(input_fd, TCSANOW, &raw) != 0) {
        int err = errno;
        g_saved.active.store(false);
        g_saved.raw.store(false);
        uninstall_handlers();
        return terminal_error("Failed to set terminal to raw mode", err);
    }
    RawMode mode(input_fd, output_fd);
    mode.active_ = true;
    return mode;
}

RawMode::RawMode(RawMode&& other) noexcept
    : input_fd_(other.input_fd_),
      output_fd_(other.output_fd_),
      active_(other.active_),
      decoder_(std::move(other.decoder_)) {
    // The moved-from object must not restore the terminal when it is destroyed. The saved settings
    // are in g_saved and need no move.
    other.active_ = false;
}

RawMode::~RawMode() { leave(); }

// The handlers go last, so a signal during the restoration still meets them. Clearing active_
// makes a second call do nothing.
void RawMode::leave() {
    if (!active_) return;
    active_ = false;
    restore_saved_terminal();
    uninstall_handlers();
}

void restore_terminal_now() { restore_saved_terminal(); }

// raw is cleared only once the settings are back, so after a failure leave() or a signal tries
// again. active_ stays set because the leave sequence is still to be written.
Status RawMode::disable() {
    if (!active_ || !g_saved.raw.load()) return {};
    if (::tcsetattr(input_fd_, TCSANOW, &g_saved.settings) != 0)
        return terminal_error("Failed to restore terminal settings", errno);
    g_saved.raw.store(false);
    return {};
}

void RawMode::set_leave_sequence(std::string_view bytes) {
    if (!active_) return;
    if (bytes.size() > kMaxLeaveSequence) bytes = bytes.substr(0, kMaxLeaveSequence);
    // A signal in between writes nothing rather than half a sequence.
    g_saved.leave_length.store(0);
    if (!bytes.empty()) std::memcpy(g_saved.leave, bytes.data(), bytes.size());
    g_saved.leave_length.store(bytes.size());
}

Result<std::optional<Key>> RawMode::read_key(std::optional<std::chrono::milliseconds> timeout) {
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> deadline;
    // A fixed end point, so that going round the loop after EINTR or half a sequence does not
    // lengthen the wait.
    if (timeout) deadline = Clock::now() + *timeout;

    while (true) {
        if (auto key = decoder_.next()) return std::optional<Key>(std::move(*key));

        // A pending escape waits only briefly for the rest of its sequence.
        int wait_ms = -1;
        bool escape_wait = decoder_.has_pending();
        if (escape_wait) wait_ms = static_cast<int>(kEscapeTimeout.count());
        if (deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left < 0) left = 0;
            // The shorter wait wins: with an escape pending, a timeout of 200 ms waits 50 and one
            // of 20 ms waits 20. With neither limit, -1 makes poll() wait for ever.
            if (wait_ms < 0 || left < wait_ms) {
                wait_ms = static_cast<int>(left);
                escape_wait = false;
            }
        }

        struct pollfd pfd {
            input_fd_, POLLIN, 0
        };
        int ready = ::poll(&pfd, 1, wait_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return terminal_error("Failed to read from the terminal", errno);
        }
        if (ready == 0) {
            // Pending bytes are flushed as a key even when the caller's deadline came first, so a
            // pressed Esc is returned rather than none.
            if (escape_wait || decoder_.has_pending()) {
                if (auto key = decoder_.flush()) return std::optional<Key>(std::move(*key));
            }
            // The time left is rounded down to whole milliseconds, so poll() may end just before
            // the deadline; the loop then goes round again.
            if (deadline && Clock::now() >= *deadline) return std::optional<Key>();
            continue;
        }

        char buffer[256];
        ssize_t n = read_fd_some(input_fd_, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EAGAIN) continue;
            return terminal_error("Failed to read from the terminal", errno);
        }
        if (n == 0) return CliError::io("The terminal input was closed", nullptr);
        decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
}

Status RawMode::write(std::string_view bytes) {
    if (int err = write_fd_all(output_fd_, bytes); err != 0) {
        return terminal_error("Failed to write to the terminal", err);
    }
    return {};
}

std::optional<std::pair<int, int>> terminal_size(int fd) {
    struct winsize ws {};
    // A size of 0 means the terminal does not know it; size() then tries its next source.
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return std::nullopt;
    return std::pair<int, int>(ws.ws_row, ws.ws_col);
}

std::pair<int, int> RawMode::size() const {
    if (auto s = terminal_size(output_fd_)) return *s;
    if (auto s = terminal_size(input_fd_)) return *s;
    return {24, 80};
}

void write_terminal_control(std::string_view sequence) { (void)write_fd_all(STDERR_FILENO, sequence); }

}  // namespace vlx::tui
