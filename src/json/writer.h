// The one JSON writer: compact and pretty layouts, exact string escapes and
// float text. Used by every record writer and JSON printer of the program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "json/json.h"

namespace vlx::json {

// Appends the float text: shortest round-trip digits, plain when
// 1e-5 <= |x| < 1e16 (".0" on integral values), else d[.ddd]e±N; non-finite as null.
void append_f64(std::string& out, double value);
// Appends `text` as a quoted JSON string with the program's escapes.
void append_quoted(std::string& out, std::string_view text);
// Appends the escapes of `text` without the quotes. Escapes are chosen byte by byte, so a text cut
// anywhere gives the same bytes piece by piece.
void append_escaped(std::string& out, std::string_view text);

// Appends the escapes append_escaped gives for the decoded text of a string, the string given as
// its JSON text from after its opening quote on, already read as a string (so well formed), without
// decoding it first. Stops after the closing quote, or once `limit` bytes or more of `sent` are
// taken, at the end of an escape. Returns how many bytes of `sent` it took, and sets `closed` when
// the closing quote is among them (not appended).
std::size_t append_reescaped(std::string& out, std::string_view sent, std::size_t limit, bool& closed);

// Writes the UTF-8 bytes of code point `cp` at `dst`, which has room for four; returns their end.
char* put_utf8(char* dst, std::uint32_t cp);

// Takes the written text in pieces; returns false to stop.
using PieceSink = std::function<bool(std::string_view)>;

// Writes into `out`; with a sink, `out` holds one piece at a time: it goes to the sink once it
// reaches about 64 KiB (a long string, a long compact value included), and the rest at `finish`.
class Writer {
public:
    explicit Writer(Layout layout, std::string& out, const PieceSink* sink = nullptr)
        : pretty_(layout == Layout::Pretty), out_(out), sink_(sink) {}

    static constexpr std::size_t kPiece = 64 * 1024;

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    // Starts an object entry; the value follows.
    void key(std::string_view k);

    void null() {
        element();
        out_ += "null";
    }
    void boolean(bool b) {
        element();
        out_ += b ? "true" : "false";
    }
    void u64(std::uint64_t v);
    void i64(std::int64_t v);
    void f64(double v) {
        element();
        append_f64(out_, v);
    }
    void string(std::string_view s) {
        element();
        quoted(s);
    }
    // A string or a key given as its JSON text from after its opening quote on, already read as a
    // string: written as string() or key() writes its decoded text. Returns the length of the
    // string's text in `sent`, its closing quote included.
    std::size_t sent_string(std::string_view sent) {
        element();
        return sent_quoted(sent);
    }
    std::size_t sent_key(std::string_view sent);
    // A number given as the text this writer writes for it.
    void number_text(std::string_view text) {
        element();
        out_ += text;
    }
    void value(const nlohmann::json& v);
    // A value given as the text this module writes in the compact layout, laid out
    // anew in this writer's layout (so a document can be kept compact and printed pretty).
    void compact_value(std::string_view compact);

    // Without a sink: room for `length` bytes more in the text written, for a long value whose
    // length is known about.
    void make_room(std::size_t length) {
        if (sink_ == nullptr) out_.reserve(out_.size() + length);
    }

    // With a sink: hands it what is left (never an empty piece); false when it asked to stop.
    // Without one: true.
    bool finish();
    // Whether the sink asked to stop: what is written after it is dropped.
    bool stopped() const { return stopped_; }

private:
    // With a sink: hands `out` to it once it holds a piece.
    void spill() {
        if (sink_ != nullptr && out_.size() >= kPiece) flush();
    }
    void flush();
    void emit(std::string_view piece);
    void quoted(std::string_view s);
    std::size_t sent_quoted(std::string_view sent);
    void key_start();
    void open(char bracket);
    void close(char bracket);
    // Called before every value: separators and indentation of array elements.
    void element();
    void newline_indent();

    struct Level {
        bool is_object;
        bool empty = true;
    };
    // The open levels: the first few in place, so that writing a small value (a kept element, a
    // request body) takes no allocation for them.
    class Levels {
    public:
        std::size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        Level& back() { return size_ <= kInPlace ? in_place_[size_ - 1] : deeper_.back(); }
        void push_back(Level level) {
            if (size_ < kInPlace) in_place_[size_] = level;
            else deeper_.push_back(level);
            ++size_;
        }
        void pop_back() {
            if (size_ > kInPlace) deeper_.pop_back();
            --size_;
        }

    private:
        static constexpr std::size_t kInPlace = 16;
        Level in_place_[kInPlace]{};
        std::vector<Level> deeper_;
        std::size_t size_ = 0;
    };
    bool pretty_;
    bool after_key_ = false;
    std::string& out_;
    const PieceSink* sink_;
    bool stopped_ = false;
    Levels levels_;
};

}  // namespace vlx::json
