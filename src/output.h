// The output layer: output modes, writes to standard output, colour decisions,
// styled standard streams and terminal hyperlinks.
//
// Data goes to standard output; errors, hints, warnings and progress go to
// standard error. Both are written with plain write(2) on fds 1 and 2, never
// through stdio buffers, so that their order is the order of the calls.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "error.h"
#include "json/json.h"
#include "json/raw_value.h"
#include "util/fd_io.h"

namespace vlx {

// ---------------------------------------------------------------------------
// Terminals

enum class StdStream { Out, Err };

class ColorStream;
namespace tui {
class FullScreen;
class InterruptLatch;
class PromptTerminal;
}  // namespace tui

// The descriptor of a standard stream as the terminal code takes it (the full-screen terminal,
// the interrupt latch, a prompt's terminal, a colour stream). Its number is reached only by the output layer and those
// parts of the terminal layer (src/tui), which write through it; there is no other way to the
// number of standard output or error, so nothing else can keep it as an int and write to it.
class StdStreamFd {
public:
    StdStream stream() const { return stream_; }

private:
    friend StdStreamFd std_stream_fd(StdStream stream);
    friend class ColorStream;
    friend class tui::FullScreen;
    friend class tui::InterruptLatch;
    friend class tui::PromptTerminal;
    explicit StdStreamFd(StdStream stream) : stream_(stream) {}
    // STDOUT_FILENO or STDERR_FILENO.
    int number() const;

    StdStream stream_;
};

StdStreamFd std_stream_fd(StdStream stream);
bool is_terminal_fd(int fd);
// Whether the standard stream is a terminal, as reported by the terminal probe.
bool is_terminal(StdStream stream);
// Whether standard input and standard error are both terminals: only then may a command ask a
// person anything (a confirmation, a name, a choice).
bool is_interactive();

// The function that tells whether a file descriptor is a terminal. Tests replace
// it to take the terminal paths without one; `nullptr` restores isatty.
using TerminalProbe = bool (*)(int fd);
// Installs `probe` and returns the previous one.
TerminalProbe set_terminal_probe(TerminalProbe probe);

// ---------------------------------------------------------------------------
// Text for people
//
// Everything the program shows a person is a HumanText. Text enters one only
// through the scrubber (`safe_display_text`: every control character but line
// feed and tab, and every invalid byte, becomes U+FFFD), and the only escape
// sequences it can hold are the ones this layer makes: the styles below and the
// hyperlinks of `format_hyperlink`. The writers for people take nothing else,
// so text from outside cannot drive a terminal however a caller builds its
// lines. Bytes that must be written exactly go through the exact writers (below).
//
//   write_stdout(styled(Style::Bold, name) + "  " + description + "\n");

// The program's own styles. Several given together open one after another.
enum class Style {
    Bold,           // ESC[1m
    Dim,            // ESC[2m
    Underline,      // ESC[4m
    Red,            // ESC[31m
    Green,          // ESC[32m
    Yellow,         // ESC[33m
    Blue,           // ESC[34m
    Cyan,           // ESC[36m
    BoldRed,        // ESC[1;31m
    BoldUnderline,  // ESC[1;4m
};

struct StyledPiece;
class HumanText;

namespace cli {
class DeclaredText;
}

class HumanText {
public:
    HumanText() = default;
    // Text from anywhere, scrubbed: line feeds and tabs stay.
    HumanText(std::string_view text);                                          // NOLINT(google-explicit-constructor)
    HumanText(const std::string& text) : HumanText(std::string_view(text)) {}  // NOLINT
    HumanText(const char* text) : HumanText(std::string_view(text)) {}         // NOLINT
    // One line of text: line feeds and tabs are replaced too.
    static HumanText one_line(std::string_view text);

    HumanText& operator+=(const HumanText& more) {
        bytes_ += more.bytes_;
        return *this;
    }
    friend HumanText operator+(HumanText left, const HumanText& right) {
        left += right;
        return left;
    }

    // The bytes as written with colours on.
    const std::string& bytes() const { return bytes_; }
    bool empty() const { return bytes_.empty(); }
    // The text without its styles and hyperlinks' escapes: what a person reads.
    std::string plain() const;

private:
    struct Made {};
    HumanText(Made, std::string bytes) : bytes_(std::move(bytes)) {}
    friend HumanText styled(std::initializer_list<Style> styles, const HumanText& text);
    friend HumanText styled_run(std::initializer_list<StyledPiece> pieces);
    friend HumanText format_hyperlink(std::string_view url, StdStream target);
    // The program's own declared text (help, usage and version rendered from the command
    // declarations): the escape sequences of `Style` and its reset stay, everything else is
    // scrubbed. Only the help renderer reaches it (`cli::DeclaredText`, cli/help.h), so text from
    // outside never keeps an escape.
    static HumanText declared(std::string_view text);
    friend class cli::DeclaredText;

    std::string bytes_;
};

// `text` in the styles, reset after it (ESC[0m).
HumanText styled(std::initializer_list<Style> styles, const HumanText& text);
inline HumanText styled(Style style, const HumanText& text) { return styled({style}, text); }

// One piece of a styled run: its text, opened in its style (none: the styles already open).
struct StyledPiece {
    std::optional<Style> style;
    HumanText text;
};
// The pieces one after another with one reset after the last, each piece's style opened on top of
// those before it: `styled_run({{Style::Bold, "a  "}, {Style::Green, "b"}})` is
// ESC[1ma  ESC[32mbESC[0m, "b" bold and green.
HumanText styled_run(std::initializer_list<StyledPiece> pieces);

// ---------------------------------------------------------------------------
// Exact output
//
// Some output must stay byte for byte what this program or the service made, for a program to
// read or to be fed back: `--plain` lines, JSON, a document written to a pipe, the service's
// answer body. The exact writers (`write_stdout_exact`, `StdoutLock::write_exact`,
// `StdoutLock::write_exact_raw`, `write_stdout_json_text`, `StdoutLock::write_json_text`) take the
// kind of such output as their first argument, one of the kinds below, each saying why its bytes
// are not scrubbed, so every exact write says at its call what it writes. The bytes are written
// within that call: nothing holds them, so nothing outlives them. Text for people has no kind here.
//
//   write_stdout_exact(Exact::PlainLines, worker_id + "\n");
class Exact {
public:
    // Plain lines (`--plain`, and the output of a command whose standard output is not a
    // terminal): one record a line, its values joined by tabs, made by the command's plain-line
    // code for plain mode only. A value is written as the service or the user gave it, so that a
    // script reads what is held: nothing is scrubbed, and where a line joins values their tabs,
    // line feeds and carriage returns become spaces (`plain_field`, util/text_table.h). The
    // answers to a shell's completion request are such lines too (`cli::format_candidates`, which
    // leaves out what a shell could not take).
    static const Exact PlainLines;
    // JSON text: made by this program's serializer (json/writer.h, `json::serialize`,
    // `json::write_value`, or a piece of their output) or the text of a RawValue, which the reader
    // checked. It is for programs; its strings hold every control character escaped.
    static const Exact Json;
    // A document the user asked for, written as it is so that it can be saved or fed back: a
    // page's Markdown, an API documentation page and a dotenv file written to a pipe, a run's logs
    // as they were logged, what a local run of a worker printed, a shell's completion script. The
    // bytes are the document; scrubbing them would change it.
    static const Exact Document;
    // The body of the service's answer printed as it came (`vlx api`): what was asked for is the
    // answer itself, byte for byte.
    static const Exact AnswerBody;

private:
    // Only the kinds above exist: `{}` names none.
    constexpr Exact() = default;
};
inline constexpr Exact Exact::PlainLines{};
inline constexpr Exact Exact::Json{};
inline constexpr Exact Exact::Document{};
inline constexpr Exact Exact::AnswerBody{};

// ---------------------------------------------------------------------------
// Output modes

enum class OutputMode { Human, Plain, Json };

// Json when `json` is set (even with `plain`), else Plain when `plain` is set
// or standard output is not a terminal, else Human.
OutputMode output_mode(bool json, bool plain);

// CliError::Io "Failed to write output" with the I/O error as cause.
CliError output_write_error(CausePtr io_error);
// CliError::Io "Failed to write JSON output" with the I/O error as cause.
CliError json_write_error(CausePtr io_error);

// Exclusive use of standard output for several writes that must not be
// interleaved with other threads' output. One process-wide lock.
class StdoutLock {
public:
    StdoutLock();
    ~StdoutLock();
    StdoutLock(const StdoutLock&) = delete;
    StdoutLock& operator=(const StdoutLock&) = delete;

    // Text for people; a failure becomes `output_write_error`.
    Status write_all(const HumanText& text);
    // Exact bytes of a kind; a failure becomes `output_write_error`.
    Status write_exact(Exact kind, std::string_view bytes);
    // Exact bytes of a kind; returns 0 or the errno of the failed write.
    int write_exact_raw(Exact kind, std::string_view bytes);
    // JSON text made by the caller (`Exact::Json`), exact; a failure becomes `json_write_error`.
    Status write_json_text(Exact kind, std::string_view text);

private:
    // The pieces `write` hands to its sink, then "\n"; `write` gives a serialization's result
    // (json::serialize_to). Only the JSON printers below reach it, with the JSON module's pieces.
    Status write_json_pieces(const std::function<Result<bool>(const std::function<bool(std::string_view)>&)>& write,
                             std::string_view context);
    template <class T>
    friend Status write_json(StdoutLock& out, const T& value, std::string_view context);
    template <class T>
    friend Status print_json_sorted(const T& value, std::string_view context);
};

// Writes text for people to standard output; a failure becomes `output_write_error`.
Status write_stdout(const HumanText& text);
// Writes exact bytes of a kind to standard output; a failure becomes `output_write_error`.
Status write_stdout_exact(Exact kind, std::string_view bytes);
// Writes JSON text made by the caller (`Exact::Json`) to standard output, exact; a failure becomes
// `json_write_error`.
Status write_stdout_json_text(Exact kind, std::string_view text);

// ---------------------------------------------------------------------------
// JSON printing: pretty JSON (two-space indent) and one "\n", written in pieces of about 64 KiB as
// the text is made: the whole text is never held. A value that cannot be written gives
// CliError::Json with `context` ("Failed to serialize ...") as message, before anything is
// written; a failed write gives CliError::Io "Failed to write JSON output".

namespace json {
class Writer;
}  // namespace json

// What `write_json_with` hands its caller to write with: the pretty writer's own values, records
// and lists kept as text written as their printing writes them, and never text of the caller's,
// so that what goes to standard output is the JSON module's text.
class JsonOut {
public:
    JsonOut(const JsonOut&) = delete;
    JsonOut& operator=(const JsonOut&) = delete;

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view key);
    void string(std::string_view text);
    void boolean(bool value);
    void null();
    void u64(std::uint64_t value);
    void i64(std::int64_t value);
    void value(const nlohmann::json& value);
    // A record, value set, tagged union or list of them (json/json.h), written as it is made (a long
    // one is never held as text); fails as `json::serialize` does, before any of it is written.
    template <class T>
    Status record(const T& value) {
        static_assert(!std::is_convertible_v<const T&, std::string_view>,
                      "JSON output is made by the JSON module: give the record, not its text");
        return json::write_into(writer_, value);
    }
    // Element `i` of a list kept as text (json/raw_value.h), as the list writes it.
    template <class T>
    Status element(const json::RawList<T>& list, std::size_t i) {
        if (!list.numbers_as_came()) {
            compact(list.compact(i));
            return {};
        }
        // Its kept text holds numbers as they came: decoded and written.
        VLX_TRY_ASSIGN(T value, list.at(i));
        return record(value);
    }
    // Whether the writes stopped: what is written after it is dropped.
    bool stopped() const;

private:
    friend Status write_json_with(StdoutLock& out, const std::function<Status(JsonOut&)>& write,
                                  std::string_view context);
    explicit JsonOut(json::Writer& writer) : writer_(writer) {}
    // Compact text the JSON module wrote.
    void compact(std::string_view text);

    json::Writer& writer_;
};

// The JSON text `write` writes, its pieces written as they are made, then "\n"; a failure `write`
// returns ends the text there.
Status write_json_with(StdoutLock& out, const std::function<Status(JsonOut&)>& write, std::string_view context);

// A list of `count` elements made one at a time: `element(i)` gives element i (a Result of a
// record, value set, tagged union or list of them), written as a list of them would be printed.
// A failure to make an element ends the text there.
template <class MakeElement>
Status write_json_elements(StdoutLock& out, std::size_t count, const MakeElement& element, std::string_view context) {
    return write_json_with(
        out,
        [&](JsonOut& w) -> Status {
            w.begin_array();
            for (std::size_t i = 0; i < count && !w.stopped(); ++i) {
                VLX_TRY_ASSIGN(const auto value, element(i));
                VLX_TRY(w.record(value));
            }
            w.end_array();
            return {};
        },
        context);
}

// A record, value set, tagged union or list of them (json/json.h), in its declared key order.
template <class T>
Status write_json(StdoutLock& out, const T& value, std::string_view context) {
    return out.write_json_pieces(
        [&](const auto& sink) { return json::serialize_to(value, json::Layout::Pretty, sink); }, context);
}
// The same for output whose JSON text is written as any other text: a failed write gives
// `output_write_error` ("Failed to write output").
template <class T>
Status write_json_as_text(StdoutLock& out, const T& value, std::string_view context) {
    Status written = write_json(out, value, context);
    if (!written && written.error().kind() == CliError::Kind::Io) return output_write_error(written.error().cause());
    return written;
}
template <class T>
Status print_json(const T& value, std::string_view context) {
    StdoutLock out;
    return write_json(out, value, context);
}

// A JSON document built at run time: object keys in byte order.
Status write_json_value(StdoutLock& out, const nlohmann::json& value, std::string_view context);
Status print_json_value(const nlohmann::json& value, std::string_view context);

// JSON text (this module's own, such as a RawValue's) printed as the tree of it would be: object
// keys in byte order, the last of repeated keys; without the tree. `print_json_text` fails as the
// other JSON printing does, `write_stdout_json_exact` as other exact output ("Failed to write
// output"), for a value printed as a command's plain result.
Status print_json_text(std::string_view text, std::string_view context);
Status write_stdout_json_exact(std::string_view text);
// A record printed as the tree made of it would be (keys in byte order), without the tree.
template <class T>
Status print_json_sorted(const T& value, std::string_view context) {
    StdoutLock out;
    return out.write_json_pieces(
        [&](const auto& sink) { return json::serialize_sorted_to(value, json::Layout::Pretty, sink); }, context);
}

// ---------------------------------------------------------------------------
// Colours

enum class ColorChoice { Never, Always };

// The colour decision for a standard stream: NO_COLOR (non-empty) gives Never;
// CLICOLOR_FORCE (non-empty) gives Always; CLICOLOR "0" gives Never; a stream
// that is not a terminal gives Never; TERM unset or not "dumb" gives Always;
// with TERM "dumb", CLICOLOR or CI present gives Always, else Never.
ColorChoice color_choice(StdStream stream);

// Removes every ANSI escape sequence (CSI, OSC and two-byte escapes).
std::string strip_ansi_escapes(std::string_view text);

// A colour-aware writer over one file descriptor: escape sequences pass
// unchanged, or are all stripped when colours are off.
class ColorStream {
public:
    ColorStream(int fd, bool strip) : fd_(fd), strip_(strip) {}
    ColorStream(StdStreamFd fd, bool strip) : fd_(fd.number()), strip_(strip) {}
    // Over a standard stream, stripping when its colour decision is Never.
    static ColorStream open(StdStream stream);

    bool strips() const { return strip_; }
    // Writes the text (its styles stripped in strip mode). Fails with CliError::Io.
    Status write_all(const HumanText& text);

private:
    friend class StyledStream;
    // Bytes of a HumanText, or a piece of them.
    Status write_bytes(std::string_view bytes);

    int fd_;
    bool strip_;
};

// The colour-aware standard error stream of reports and status lines. When it
// strips and the terminal takes hyperlinks, it lets through the hyperlinks that
// `format_hyperlink` registered for standard error, once per registration.
class StyledStream {
public:
    StyledStream(ColorStream inner, bool pass_registered_hyperlinks)
        : inner_(inner), pass_links_(pass_registered_hyperlinks) {}

    bool strips() const { return inner_.strips(); }
    bool passes_registered_hyperlinks() const { return pass_links_; }
    ColorStream& inner() { return inner_; }

    Status write_all(const HumanText& text);

private:
    ColorStream inner_;
    bool pass_links_;
};

// A new StyledStream over standard error.
StyledStream styled_stderr();

// Writes text for people to standard error on a new StyledStream; a failure is ignored
// (as for every message on standard error).
void write_stderr(const HumanText& text);
// Writes `text` to standard error as it stands, taking no memory: for a program that ends having
// none left. A failure is ignored.
void write_stderr_raw(std::string_view text) noexcept;

// ---------------------------------------------------------------------------
// Hyperlinks

// Whether OSC 8 hyperlinks may be written to the stream (FORCE_HYPERLINK,
// NO_HYPERLINK, NO_COLOR, terminal, then the terminal's own variables).
bool supports_hyperlinks(StdStream target);
// The terminal rules alone: TERM_PROGRAM, TERM and VTE_VERSION.
bool terminal_supports_hyperlinks();
// An unsigned 32-bit decimal number: digits only after an optional "+".
std::optional<std::uint32_t> parse_vte_version(std::string_view text);

// The text to print for `url` on `target`: the URL itself (scrubbed), or the URL as an
// OSC 8 hyperlink (underlined cyan when the stream keeps colours) when it is an http(s)
// address without control characters. A link made
// for a standard error that strips colours is registered so that one
// StyledStream write lets it through.
HumanText format_hyperlink(std::string_view url, StdStream target);

// How many more times the exact hyperlink bytes may pass a stripping
// StyledStream (0 when not registered).
std::size_t registered_hyperlink_count(std::string_view sequence);

// While it lives the terminal cursor is hidden: create it right after writing
// ESC "[?25l" to standard error; it shows the cursor again when dropped.
class CursorGuard {
public:
    CursorGuard() = default;
    ~CursorGuard();
    CursorGuard(const CursorGuard&) = delete;
    CursorGuard& operator=(const CursorGuard&) = delete;
};

// Two spaces, "hint:" in bold cyan, one space, the text dimmed, a line feed: a hint line of the
// error report and of `print_hint`.
HumanText hint_line(const HumanText& text);

// Writes the error report on standard error; never fails. With `verbose`
// the chain of causes follows the hints.
void report_error(const CliError& error, bool verbose);
// The report as text, as written when colours are `colored`.
std::string format_error_report(const CliError& error, bool verbose, bool colored);
// The report with its styles.
HumanText error_report_text(const CliError& error, bool verbose);

}  // namespace vlx
