/*
 * Puts text for people and JSON onto the standard streams, and decides when terminal escapes may
 * go along. Outside text is made displayable as it becomes a HumanText, gains styles through
 * styled and styled_run, and has its escapes stripped by a ColorStream opened for a target without
 * colour. Standard output is written under a StdoutLock, and JSON passes through it in pieces,
 * where a failed write stops the producer. Hyperlinks formatted for an uncoloured standard error
 * are counted in a shared table, so format_hyperlink must run before the StyledStream::write_all
 * that is to let them past the stripping. Colour and link choices come from environment variables
 * and a replaceable terminal probe.
 */
#include "output.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <map>
#include <mutex>

#include "json/raw_value.h"
#include "json/reindent.h"
#include "json/writer.h"
#include "util/display_text.h"
#include "util/env.h"
#include "util/utf8.h"

namespace vlx {

// ---------------------------------------------------------------------------
// Terminals

namespace {

bool isatty_probe(int fd) { return ::isatty(fd) == 1; }

// Atomic, so a probe can be swapped while other threads ask about terminals; is_terminal_fd loads
// it anew on each call.
std::atomic<TerminalProbe> g_terminal_probe{&isatty_probe};

int std_stream_number(StdStream stream) { return stream == StdStream::Out ? STDOUT_FILENO : STDERR_FILENO; }

}  // namespace

int StdStreamFd::number() const { return std_stream_number(stream_); }

StdStreamFd std_stream_fd(StdStream stream) { return StdStreamFd(stream); }

bool is_terminal_fd(int fd) { return g_terminal_probe.load()(fd); }

bool is_terminal(StdStream stream) { return is_terminal_fd(std_stream_number(stream)); }

// Standard output is left out on purpose of the test: a run whose output is piped still counts as
// interactive while input and standard error are terminals.
bool is_interactive() { return is_terminal_fd(STDIN_FILENO) && is_terminal(StdStream::Err); }

// Returns the probe that was in place, so a caller can put it back later; null restores
// isatty_probe, which keeps the stored pointer callable.
TerminalProbe set_terminal_probe(TerminalProbe probe) {
    return g_terminal_probe.exchange(probe != nullptr ? probe : &isatty_probe);
}

// ---------------------------------------------------------------------------
// Text for people

namespace {

std::string_view style_sequence(Style style) {
    switch (style) {
        case Style::Bold: return "\x1b[1m";
        case Style::Dim: return "\x1b[2m";
        case Style::Underline: return "\x1b[4m";
        case Style::Red: return "\x1b[31m";
        case Style::Green: return "\x1b[32m";
        case Style::Yellow: return "\x1b[33m";
        case Style::Blue: return "\x1b[34m";
        case Style::Cyan: return "\x1b[36m";
        case Style::BoldRed: return "\x1b[1;31m";
        case Style::BoldUnderline: return "\x1b[1;4m";
    }
    // Reached just for a value outside the enumerators; the empty view then adds no bytes.
    return {};
}

constexpr std::string_view kStyleReset = "\x1b[0m";

}  // namespace

// Line feeds and tabs survive here, so a HumanText made this way may span several lines; one_line
// does not ask for that exception.
HumanText::HumanText(std::string_view text) : bytes_(safe_display_text(text, KeptControls::LineFeedAndTab)) {}

HumanText HumanText::one_line(std::string_view text) { return HumanText(Made{}, safe_display_text(text)); }

// Accepts text that already carries styles: sequences equal to one of style_sequence or the reset
// are copied unchanged, and everything between them is cleaned as in the constructor.
HumanText HumanText::declared(std::string_view text) {
    // A style missing from this list would have its escape treated as foreign text, so a new Style
    // has to be added here as well as in style_sequence.
    static constexpr Style kAll[] = {Style::Bold,    Style::Dim,          Style::Underline, Style::Red,
                                     Style::Green,   Style::Yellow,       Style::Blue,      Style::Cyan,
                                     Style::BoldRed, Style::BoldUnderline};
    // Gives the length of the known sequence at `pos`, or 0. No sequence is a prefix of another
    // (each ends at its own 'm'), so the order of the tests does not matter.
    auto own_sequence = [&](std::size_t pos) -> std::size_t {
        std::string_view rest = text.substr(pos);
        if (rest.starts_with(kStyleReset)) return kStyleReset.size();
        for (Style style : kAll) {
            if (rest.starts_with(style_sequence(style))) return style_sequence(style).size();
        }
        return 0;
    };
    std::string bytes;
    bytes.reserve(text.size());
    std::size_t pos = 0;
    // For "a", bold, "b" the first round cleans "a", finds the escape at 1 and copies its 4 bytes;
    // the second starts at 5, finds no further escape, cleans "b" and leaves.
    while (pos < text.size()) {
        std::size_t esc = text.find('\x1b', pos);
        bytes += safe_display_text(text.substr(pos, esc == std::string_view::npos ? std::string_view::npos : esc - pos),
                                   KeptControls::LineFeedAndTab);
        if (esc == std::string_view::npos) break;
        std::size_t length = own_sequence(esc);
        // A foreign escape byte is cleaned alone and stepped over by one, so the rest of its
        // sequence is read as ordinary text in the next round.
        if (length == 0) {
            bytes += safe_display_text(text.substr(esc, 1));
            length = 1;
        } else {
            bytes += text.substr(esc, length);
        }
        pos = esc + length;
    }
    return HumanText(Made{}, std::move(bytes));
}

std::string HumanText::plain() const { return strip_ansi_escapes(bytes_); }

// The reset at the end clears all styles, not just those given here. A styled text nested in
// another therefore ends the outer style too, and what follows it must be styled again.
HumanText styled(std::initializer_list<Style> styles, const HumanText& text) {
    std::string bytes;
    bytes.reserve(text.bytes().size() + 16);
    for (Style style : styles) bytes += style_sequence(style);
    bytes += text.bytes();
    bytes += kStyleReset;
    return HumanText(HumanText::Made{}, std::move(bytes));
}

// There is one reset, after the last piece, so styles add up along the run: a bold piece followed
// by a red one shows the second bold and red, and a piece without a style keeps what is in force.
HumanText styled_run(std::initializer_list<StyledPiece> pieces) {
    std::string bytes;
    for (const StyledPiece& piece : pieces) {
        if (piece.style) bytes += style_sequence(*piece.style);
        bytes += piece.text.bytes();
    }
    bytes += kStyleReset;
    return HumanText(HumanText::Made{}, std::move(bytes));
}

// ---------------------------------------------------------------------------
// Output modes and standard output

OutputMode output_mode(bool json, bool plain) {
    // JSON wins when both flags are set, and neither flag is needed for Plain when standard output
    // is not a terminal.
    if (json) return OutputMode::Json;
    if (plain || !is_terminal(StdStream::Out)) return OutputMode::Plain;
    return OutputMode::Human;
}

CliError output_write_error(CausePtr io_error) { return CliError::io("Failed to write output", std::move(io_error)); }

CliError json_write_error(CausePtr io_error) {
    return CliError::io("Failed to write JSON output", std::move(io_error));
}

namespace {

std::mutex& stdout_mutex() {
    // Built on first use, which the language makes thread-safe, so it is ready even for a caller
    // that runs during static initialisation.
    static std::mutex mutex;
    return mutex;
}

}  // namespace

// Takes the lock itself, as do the other free functions without a StdoutLock parameter. The mutex
// is not recursive, so a thread already holding a StdoutLock must use that object's methods
// instead.
Status write_stdout(const HumanText& text) {
    StdoutLock lock;
    return lock.write_all(text);
}

Status write_stdout_exact(Exact kind, std::string_view bytes) {
    StdoutLock lock;
    return lock.write_exact(kind, bytes);
}

Status write_stdout_json_text(Exact kind, std::string_view text) {
    StdoutLock lock;
    return lock.write_json_text(kind, text);
}

// The mutex is held for the life of the object, so several writes through one StdoutLock come out
// together, with no other holder's bytes between them.
StdoutLock::StdoutLock() { stdout_mutex().lock(); }
StdoutLock::~StdoutLock() { stdout_mutex().unlock(); }

namespace {

// Bytes this layer made or was given by an exact writer, onto standard output under a StdoutLock;
// 0 or the errno of the failed write.
int write_locked(const StdoutLock&, std::string_view bytes) { return write_fd_all(STDOUT_FILENO, bytes); }

Status write_locked_or_output_error(const StdoutLock& out, std::string_view bytes) {
    if (int err = write_locked(out, bytes); err != 0) return output_write_error(os_error_cause(err));
    return {};
}

}  // namespace

// Hands back the bare errno instead of a Status, which lets callers such as write_json_text choose
// their own error wording.
int StdoutLock::write_exact_raw(Exact, std::string_view bytes) { return write_locked(*this, bytes); }

Status StdoutLock::write_exact(Exact, std::string_view bytes) { return write_locked_or_output_error(*this, bytes); }

Status StdoutLock::write_json_text(Exact kind, std::string_view text) {
    if (int err = write_exact_raw(kind, text); err != 0) return json_write_error(os_error_cause(err));
    return {};
}

// Styles in the text go out as they are; unlike ColorStream, nothing is stripped on this path.
Status StdoutLock::write_all(const HumanText& text) { return write_locked_or_output_error(*this, text.bytes()); }

// ---------------------------------------------------------------------------
// JSON printing

namespace {

// The pieces the JSON module's `write` hands to its sink, then "\n".
Status write_json_pieces(StdoutLock& out,
                         const std::function<Result<bool>(const std::function<bool(std::string_view)>&)>& write,
                         std::string_view context) {
    // Shared by the sink and the code after it: the sink can only say "stop", so the reason for
    // stopping is kept here.
    int err = 0;
    const std::function<bool(std::string_view)> sink = [&](std::string_view piece) {
        err = write_locked(out, piece);
        return err == 0;
    };
    Result<bool> written = write(sink);
    // An error of the producer itself is reported first, under the caller's `context`, with its
    // message kept as the cause.
    if (!written) return CliError::json(std::string(context), make_cause(written.error().message()));
    // The closing line feed is written only after a complete document. When the sink stopped,
    // `err` still holds the failed piece's errno and must not be overwritten.
    if (*written) err = write_locked(out, "\n");
    if (err != 0) return json_write_error(os_error_cause(err));
    return {};
}

}  // namespace

Status StdoutLock::write_json_pieces(
    const std::function<Result<bool>(const std::function<bool(std::string_view)>&)>& write, std::string_view context) {
    return vlx::write_json_pieces(*this, write, context);
}

// JsonOut passes each call straight to its json::Writer, so the writer's rules on order hold here
// too: in an object, key() comes before each value.
void JsonOut::begin_object() { writer_.begin_object(); }
void JsonOut::end_object() { writer_.end_object(); }
void JsonOut::begin_array() { writer_.begin_array(); }
void JsonOut::end_array() { writer_.end_array(); }
void JsonOut::key(std::string_view key) { writer_.key(key); }
void JsonOut::string(std::string_view text) { writer_.string(text); }
void JsonOut::boolean(bool value) { writer_.boolean(value); }
void JsonOut::null() { writer_.null(); }
void JsonOut::u64(std::uint64_t value) { writer_.u64(value); }
void JsonOut::i64(std::int64_t value) { writer_.i64(value); }
void JsonOut::value(const nlohmann::json& value) { writer_.value(value); }
bool JsonOut::stopped() const { return writer_.stopped(); }
void JsonOut::compact(std::string_view text) { writer_.compact_value(text); }

// Runs `write` against a pretty-printing Writer whose pieces go to standard output as they fill,
// so a large document is never held whole in `piece`. The caller keeps the lock throughout.
Status write_json_with(StdoutLock& out, const std::function<Status(JsonOut&)>& write, std::string_view context) {
    return write_json_pieces(
        out,
        [&](const std::function<bool(std::string_view)>& sink) -> Result<bool> {
            // Declared before the Writer because that keeps a reference to it, and a pointer to
            // `sink`; both have to outlive `w`.
            std::string piece;
            json::Writer w(json::Layout::Pretty, piece, &sink);
            JsonOut json_out(w);
            VLX_TRY(write(json_out));
            // Sends what is still in `piece`; a document shorter than the writer's 64 KiB piece is
            // written only at this point. The result is false when the sink asked to stop, which
            // also holds back the final line feed.
            return w.finish();
        },
        context);
}

Status write_json_value(StdoutLock& out, const nlohmann::json& value, std::string_view context) {
    return write_json_with(
        out,
        [&](JsonOut& w) -> Status {
            w.value(value);
            return {};
        },
        context);
}

Status print_json_value(const nlohmann::json& value, std::string_view context) {
    StdoutLock out;
    return write_json_value(out, value, context);
}

namespace {

// The pieces of `text` written pretty and keys sorted; false when the text is not JSON.
Result<bool> write_pretty_text(std::string_view text, const std::function<bool(std::string_view)>& sink) {
    // A stop by the sink is no error here but a false result, since the sink's owner knows what
    // failed; text that is not JSON becomes an error.
    switch (json::write_text(text, json::Layout::Pretty, sink)) {
        case json::CompactRewrite::Written: return true;
        case json::CompactRewrite::Stopped: return false;
        case json::CompactRewrite::NotJson: break;
    }
    return CliError::json("invalid JSON text", nullptr);
}

}  // namespace

Status print_json_text(std::string_view text, std::string_view context) {
    StdoutLock out;
    return write_json_pieces(
        out, [&](const std::function<bool(std::string_view)>& sink) { return write_pretty_text(text, sink); }, context);
}

// Differs from print_json_text in its errors: a failed write gets the general output wording, and
// a JSON error is passed on without a context around it.
Status write_stdout_json_exact(std::string_view text) {
    StdoutLock out;
    // Keeps the sink's last write result outside the lambda, so the reason for a stop is still
    // there once write_pretty_text returns.
    Status written;
    Result<bool> whole = write_pretty_text(text, [&](std::string_view piece) {
        written = write_locked_or_output_error(out, piece);
        return static_cast<bool>(written);
    });
    // Text that is not JSON is reported before a write failure is looked at; the line feed follows
    // only when both checks have passed.
    if (!whole) return std::move(whole).error();
    VLX_TRY(written);
    return write_locked_or_output_error(out, "\n");
}

// ---------------------------------------------------------------------------
// Colours

ColorChoice color_choice(StdStream stream) {
    // A variable set to the empty string counts as unset for the two tests that use this.
    auto non_empty = [](const char* name) {
        auto value = env_raw(name);
        return value && !value->empty();
    };
    // The order is the rule: NO_COLOR beats CLICOLOR_FORCE, and both are settled before the
    // terminal test. With NO_COLOR empty and CLICOLOR_FORCE=1, even a pipe gets colour.
    if (non_empty("NO_COLOR")) return ColorChoice::Never;
    if (non_empty("CLICOLOR_FORCE")) return ColorChoice::Always;
    auto clicolor = env_raw("CLICOLOR");
    // An unset variable compares unequal to "0", so only an explicit 0 turns colour off here.
    if (clicolor == "0") return ColorChoice::Never;
    if (!is_terminal(stream)) return ColorChoice::Never;
    auto term = env_raw("TERM");
    // An unset TERM also differs from "dumb" and so gives colour.
    if (term != "dumb") return ColorChoice::Always;
    // Reached with TERM=dumb only: colour then needs CLICOLOR set to something other than "0", or
    // CI present.
    if (clicolor || env_present("CI")) return ColorChoice::Always;
    return ColorChoice::Never;
}

// Copies the text without its escape sequences. Text between sequences is kept, so a hyperlink
// loses its address part but not its visible label.
std::string strip_ansi_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c != '\x1b') {
            out += c;
            ++i;
            continue;
        }
        // A lone escape as the last byte is dropped, and the check keeps the read of the next byte
        // in range.
        if (i + 1 >= text.size()) break;
        char next = text[i + 1];
        // For ESC "[1;31mX" the scan starts at index 2, passes "1;31" and meets the final 'm' at
        // 6, so copying resumes with the X at 7.
        if (next == '[') {
            // CSI: parameters and intermediates, then one final byte in 0x40..0x7e.
            std::size_t j = i + 2;
            while (j < text.size() && !(text[j] >= 0x40 && text[j] <= 0x7e)) ++j;
            // Without a final byte `j` is at the end already, and the rest of the text is dropped
            // as part of the unfinished sequence.
            i = j < text.size() ? j + 1 : j;
        } else if (next == ']') {
            // OSC: ends with BEL or ESC backslash.
            std::size_t j = i + 2;
            // An OSC without a terminator swallows the rest of the text. An escape byte inside it
            // ends it only when a backslash follows.
            while (j < text.size()) {
                if (text[j] == '\x07') {
                    ++j;
                    break;
                }
                if (text[j] == '\x1b' && j + 1 < text.size() && text[j + 1] == '\\') {
                    j += 2;
                    break;
                }
                ++j;
            }
            i = j;
        } else {
            // Any other escape is taken as two bytes long: the escape and the byte after it.
            i += 2;
        }
    }
    return out;
}

namespace {

// The descriptor picks the wording; one that is neither standard output nor standard error is
// taken to be a terminal.
Status write_failure(int fd, int err) {
    const char* what = fd == STDOUT_FILENO   ? "Failed to write output"
                       : fd == STDERR_FILENO ? "Failed to write to standard error"
                                             : "Failed to write to the terminal";
    return CliError::io(what, os_error_cause(err));
}

}  // namespace

// Colour is decided once, here. Later changes of the environment do not affect a stream that is
// already open.
ColorStream ColorStream::open(StdStream stream) {
    return ColorStream(std_stream_fd(stream), color_choice(stream) == ColorChoice::Never);
}

Status ColorStream::write_all(const HumanText& text) { return write_bytes(text.bytes()); }

Status ColorStream::write_bytes(std::string_view bytes) {
    int err = strip_ ? write_fd_all(fd_, strip_ansi_escapes(bytes)) : write_fd_all(fd_, bytes);
    if (err != 0) return write_failure(fd_, err);
    return {};
}

// ---------------------------------------------------------------------------
// Hyperlinks

namespace {

// Opens a link when an address follows, and closes it when the string terminator follows at once.
constexpr std::string_view kOscLinkOpen = "\x1b]8;;";
constexpr std::string_view kStringTerminator = "\x1b\\";

// Maps the full bytes of a formatted link to how many times it may still pass unstripped;
// formatting the same address twice gives 2. The transparent comparison lets a string_view be
// looked up without making a string. Hold `mutex` for every use of `counts`.
struct HyperlinkTable {
    std::mutex mutex;
    std::map<std::string, std::size_t, std::less<>> counts;
};

HyperlinkTable& registered_hyperlinks() {
    static HyperlinkTable table;
    return table;
}

bool is_one_of(std::string_view value, std::initializer_list<std::string_view> names) {
    for (auto name : names) {
        if (value == name) return true;
    }
    return false;
}

// The length of the plain hyperlink form ESC]8;;U ESC\ U ESC]8;; ESC\ that
// starts at `pos`, or 0 when there is none.
std::size_t plain_hyperlink_length(std::string_view bytes, std::size_t pos) {
    // The caller has already found the opener at `pos`; it is not checked again here.
    std::size_t url_start = pos + kOscLinkOpen.size();
    std::size_t st = bytes.find(kStringTerminator, url_start);
    if (st == std::string_view::npos) return 0;
    std::string_view url = bytes.substr(url_start, st - url_start);
    std::size_t after = st + kStringTerminator.size();
    // The label must repeat the address exactly, so a link whose visible text names another target
    // is not matched. Each later substr starts within the text, because the part before it was
    // just found or matched.
    if (bytes.substr(after, url.size()) != url) return 0;
    after += url.size();
    if (bytes.substr(after, kOscLinkOpen.size()) != kOscLinkOpen) return 0;
    after += kOscLinkOpen.size();
    if (bytes.substr(after, kStringTerminator.size()) != kStringTerminator) return 0;
    // For an 8-byte address this is 5 + 8 + 2 + 8 + 5 + 2 = 30 bytes.
    return after + kStringTerminator.size() - pos;
}

}  // namespace

std::optional<std::uint32_t> parse_vte_version(std::string_view text) {
    // One leading plus is allowed: "+5000" gives 5000, while "+" and "++1" give nothing.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone can still overflow 32 bits: "4294967296" is out of range and gives nothing
    // rather than a wrapped value.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool terminal_supports_hyperlinks() {
    std::string term_program = env_text("TERM_PROGRAM").value_or("");
    if (is_one_of(term_program, {"rex", "Rio", "tern", "Hyper", "Tabby", "vscode", "WezTerm", "ghostty", "iTerm.app",
                                 "WarpTerminal", "WaveTerminal"})) {
        return true;
    }
    std::string term = env_text("TERM").value_or("");
    if (is_one_of(term, {"foot", "alacritty", "foot-extra", "xterm-kitty"})) return true;
    auto vte = parse_vte_version(env_text("VTE_VERSION").value_or(""));
    // A missing or malformed version fails the first test, "4999" the second; "5000" is the lowest
    // that passes.
    return vte && *vte >= 5000;
}

bool supports_hyperlinks(StdStream target) {
    // When set, this decides alone, either way, ahead of the other variables and the terminal
    // test; the empty string counts as off.
    if (auto force = env_text("FORCE_HYPERLINK")) return !is_one_of(*force, {"", "0", "off", "false"});
    if (auto no = env_text("NO_HYPERLINK"); no && *no != "" && *no != "0") return false;
    if (env_present("NO_COLOR")) return false;
    // The terminal variables tested below are inherited by child processes whatever their output
    // is, so they mean something only once the target itself is known to be a terminal.
    if (!is_terminal(target)) return false;
    if (env_present("WT_SESSION") || env_present("KITTY_WINDOW_ID") || env_present("DOMTERM")) return true;
    return terminal_supports_hyperlinks();
}

HumanText format_hyperlink(std::string_view url, StdStream target) {
    ColorChoice colors = color_choice(target);
    bool supported = supports_hyperlinks(target);
    // A control character in the address could end the link sequence early and let the remainder
    // act on the terminal, so such an address is shown as cleaned text, as is one with another
    // scheme.
    bool linkable = (url.starts_with("https://") || url.starts_with("http://")) && !has_control_character(url);
    if (!supported || !linkable) return HumanText::one_line(url);

    std::string out;
    // The address appears twice; the fixed sequences take at most 29 bytes, two openers, two
    // terminators and the label's styling, so 32 covers them.
    out.reserve(url.size() * 2 + 32);
    out += kOscLinkOpen;
    out += url;
    out += kStringTerminator;
    // Without colour the label is the bare address, which gives exactly the form
    // plain_hyperlink_length recognises.
    if (colors == ColorChoice::Never) {
        out += url;
    } else {
        out += "\x1b[4;36m";
        out += url;
        // Switches off just the underline and the foreground colour, so a style such as bold
        // around the link stays on, which kStyleReset would end.
        out += "\x1b[24;39m";
    }
    out += kOscLinkOpen;
    out += kStringTerminator;

    // Only here would a stream strip the link again, so each one formatted is entered as good for
    // one pass through StyledStream::write_all.
    if (target == StdStream::Err && colors == ColorChoice::Never) {
        auto& table = registered_hyperlinks();
        std::lock_guard lock(table.mutex);
        ++table.counts[out];
    }
    return HumanText(HumanText::Made{}, std::move(out));
}

std::size_t registered_hyperlink_count(std::string_view sequence) {
    auto& table = registered_hyperlinks();
    std::lock_guard lock(table.mutex);
    auto it = table.counts.find(sequence);
    return it == table.counts.end() ? 0 : it->second;
}

// Walks the text for registered links: the stretches between them go through the stripping stream,
// the links straight to its descriptor, all in their original order.
Status StyledStream::write_all(const HumanText& text) {
    if (!pass_links_) return inner_.write_all(text);
    const std::string_view bytes = text.bytes();

    auto& table = registered_hyperlinks();
    // Held until the return, writes included, so finding a registration and using it up cannot be
    // split by another thread.
    std::lock_guard lock(table.mutex);
    // Everything before `written` has been sent; `pos` runs ahead of it in search of the next
    // link.
    std::size_t written = 0;
    std::size_t pos = 0;
    while ((pos = bytes.find(kOscLinkOpen, pos)) != std::string_view::npos) {
        std::size_t length = plain_hyperlink_length(bytes, pos);
        auto it = length != 0 ? table.counts.find(bytes.substr(pos, length)) : table.counts.end();
        // An unregistered link stays in the unsent stretch, and write_bytes strips its escapes
        // later. The search moves on by one byte, past this opener.
        if (it == table.counts.end()) {
            ++pos;
            continue;
        }
        // The pass is used up before the write, so it is spent even when the write fails. Removing
        // the entry at 0 keeps the count from wrapping and the table from growing.
        if (--it->second == 0) table.counts.erase(it);
        if (pos > written) {
            if (auto status = inner_.write_bytes(bytes.substr(written, pos - written)); !status) return status;
        }
        if (int err = write_fd_all(inner_.fd_, bytes.substr(pos, length)); err != 0) {
            return write_failure(inner_.fd_, err);
        }
        pos += length;
        written = pos;
    }
    // Sends the tail after the last link, or the whole text when no link was found.
    if (written < bytes.size()) return inner_.write_bytes(bytes.substr(written));
    return {};
}

StyledStream styled_stderr() {
    ColorStream inner = ColorStream::open(StdStream::Err);
    // Links need the special path only where escapes are stripped; a colour stream lets them
    // through anyway.
    bool pass = inner.strips() && supports_hyperlinks(StdStream::Err);
    return StyledStream(inner, pass);
}

void write_stderr(const HumanText& text) { (void)styled_stderr().write_all(text); }

// Writes the bytes as given, without the cleaning, stripping or hyperlink table that write_stderr
// goes through.
void write_stderr_raw(std::string_view text) noexcept { (void)write_fd_all(STDERR_FILENO, text); }

// Makes the cursor visible again on every way out of the scope, early returns and exceptions
// included; no colour setting is consulted.
CursorGuard::~CursorGuard() { (void)write_fd_all(STDERR_FILENO, "\x1b[?25h"); }

// ---------------------------------------------------------------------------
// The error report.

HumanText hint_line(const HumanText& text) {
    return "  " + styled({Style::Bold, Style::Cyan}, "hint:") + " " + styled(Style::Dim, text) + "\n";
}

namespace {

void append_hint_lines(HumanText& out, const std::string& hint) {
    std::size_t start = 0;
    // Each line gets its own "hint:" prefix. "a\nb\n" gives two lines, since the last line feed
    // leaves `start` at the end, while an empty line in the middle still gives a hint line.
    while (start < hint.size()) {
        std::size_t end = hint.find('\n', start);
        std::string_view line;
        if (end == std::string::npos) {
            line = std::string_view(hint).substr(start);
            start = hint.size();
        } else {
            line = std::string_view(hint).substr(start, end - start);
            start = end + 1;
        }
        // Drops the carriage return of a CRLF line end, which would otherwise reach the display
        // text.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out += hint_line(line);
    }
}

}  // namespace

// Every piece of the report may carry text from outside (a service message, an archive entry
// name, a job's error), so it is all HumanText, colour on or off, terminal or pipe, since error
// text is for people. Line feeds and tabs stay.
HumanText error_report_text(const CliError& error, bool verbose) {
    HumanText out = styled({Style::Bold, Style::Red}, "error:") + " " + error.headline() + "\n";
    if (auto hint = error.hint()) append_hint_lines(out, *hint);
    if (verbose) {
        // Follows the chain from the outermost cause inwards, one line for each.
        for (const ErrorCause* cause = error.cause().get(); cause != nullptr; cause = cause->source.get()) {
            out += "  " + styled(Style::Dim, "caused by:") + " " + cause->text + "\n";
        }
    }
    return out;
}

std::string format_error_report(const CliError& error, bool verbose, bool colored) {
    // The report is always built with its styles; the uncoloured form is the same text with the
    // escapes stripped, so both have the same wording.
    HumanText report = error_report_text(error, verbose);
    return colored ? report.bytes() : report.plain();
}

void report_error(const CliError& error, bool verbose) {
    StyledStream stream = styled_stderr();
    (void)stream.write_all(error_report_text(error, verbose));
}

}  // namespace vlx
