// Strict pull reader over JSON text: whitespace, literals, strings, numbers,
// iterative skipping, the nesting budget and positioned error messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "json/json.h"

namespace vlx::json {

struct Number {
    enum class Kind : std::uint8_t { U64, I64, F64 } kind = Kind::U64;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
};

// "null", "boolean `true`", "integer `5`", "floating point `1.5`", "string \"a\"".
std::string describe_number(const Number& n);
std::string describe_string(std::string_view s);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string backquoted_list(const std::string_view* names, std::size_t count);

// Offset of the first quote from `p` on that no backslash (from `p` on) escapes; `end - p` when
// there is none. Sixty-four bytes at a time, however many escapes they hold.
std::size_t unescaped_quote(const char* p, const char* end);

class TextReader {
public:
    explicit TextReader(std::string_view input)
        : begin_(input.data()), p_(input.data()), end_(input.data() + input.size()) {}

    // Skips whitespace; returns the next byte or -1 at the end of the input.
    int peek() {
        while (p_ != end_) {
            char c = *p_;
            if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
                ++p_;
                continue;
            }
            return static_cast<unsigned char>(c);
        }
        return -1;
    }
    void bump() { ++p_; }
    bool at_end() const { return p_ == end_; }
    // The cursor as an offset into the input, and a return to an offset read before.
    std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }
    void seek(std::size_t offset) { p_ = begin_ + offset; }
    // The whole input.
    std::string_view input() const { return std::string_view(begin_, static_cast<std::size_t>(end_ - begin_)); }

    // Errors: the message gets " at line L column C" of the position named.
    // `fail_next` points at the byte under the cursor (or the end of the input),
    // `fail_prev` at the last byte consumed.
    bool fail_next(std::string_view message);
    bool fail_prev(std::string_view message);
    bool eof_value() { return fail_prev("EOF while parsing a value"); }
    // An error found in buffered content: no position.
    bool fail_plain(std::string message) {
        if (!failed_) raise(Fault{std::move(message), nullptr});
        return false;
    }
    // The error, with its position when it has one; the reader holds none afterwards.
    std::string take_error() { return written(take_fault()); }
    bool failed() const { return failed_; }

    // An error kept aside while the reader goes on: its message and the byte it names (null for
    // none). Its position is worked out only when it is written.
    struct Fault {
        std::string message;
        const char* at = nullptr;
    };
    // Takes the error out of the reader, which goes on as if it had not failed.
    Fault take_fault() {
        failed_ = false;
        return Fault{std::move(error_), error_at_};
    }
    // Makes `fault` the reader's error; false.
    bool raise(Fault fault) {
        error_ = std::move(fault.message);
        error_at_ = fault.at;
        failed_ = true;
        return false;
    }

    // A place in the text to come back to, with the nesting budget open there: after a failed
    // read, `resume` goes on from it as if nothing had been read since.
    struct Mark {
        std::size_t offset = 0;
        int budget = 0;
    };
    Mark mark() const { return Mark{offset(), budget_}; }
    void resume(Mark m) {
        seek(m.offset);
        budget_ = m.budget;
    }
    // Reads as a read of the tree parsed from the text would: messages without " at line L
    // column C", and of repeated keys the last wins. For text checked whole to be JSON first: a
    // value skipped is passed over unchecked.
    void read_as_tree() { as_tree_ = true; }
    bool as_tree() const { return as_tree_; }
    // The input is compact text this module wrote (a kept list's element): a value kept as text
    // is taken as it stands, since reading it again would write the very same text.
    void read_own_text() { own_text_ = true; }
    bool own_text() const { return own_text_; }
    // Of the module's own text, the text a kept list or map wrote of one of its elements (so every
    // list in it holds elements read before): a kept list's elements are taken as they stand too.
    void read_written_text() { own_text_ = written_ = true; }
    bool written_text() const { return written_; }
    // The input was read before (the text of a list's element, kept as it came once it read): its
    // strings are well formed, and a pass that only needs their ends takes them unchecked.
    void read_sound_text() { sound_ = true; }
    // Whether the input is known to be JSON: read before, this module's own text, or checked whole
    // before it is read as a tree.
    bool sound() const { return sound_ || own_text_ || as_tree_; }
    // Reads as the buffered entries of a tagged union's variant were read once its tag was known:
    // messages without " at line L column C", and a null found named "unit value". For text
    // already checked to be JSON.
    void set_buffered(bool on) { buffered_ = on; }
    bool buffered() const { return buffered_; }

    // Opens one level of nesting at the bracket under the cursor (consumes it).
    bool enter() {
        if (--budget_ == 0) return fail_next("recursion limit exceeded");
        ++p_;
        return true;
    }
    void leave() { ++budget_; }

    // Cursor after the opening quote. On success `out` views the decoded text,
    // either in the input or in a scratch buffer valid until the next string.
    bool parse_string(std::string_view& out);
    // As parse_string, checking the string without keeping its decoded text.
    bool check_string();
    // Cursor after the opening quote of a string known to be well formed (read before): moves past
    // its closing quote without checking it.
    void pass_sound_string();
    // Past the value under the cursor (blanks before it included) in text known to be JSON (this
    // module's own, or read before), without checking it. False, the cursor unmoved, at the end of
    // the input or at a byte no value starts with.
    bool pass_sound_value();
    // Cursor at '-' or a digit.
    bool parse_number(Number& out);
    // Cursor at the first letter of `word` (null, true or false).
    bool parse_ident(std::string_view word);
    // Skips one well-formed value without building it; no nesting limit unless `budgeted`, when the
    // levels it opens count against the nesting budget as a read's do.
    bool skip_value(bool budgeted = false);
    // Reads any JSON value as the compact text the writer gives for its tree (objects sorted by
    // key, last repeated key wins), appended to `out`, without building the tree: the compact
    // rewrite of json/reindent.h.
    bool parse_compact(std::string& out);
    // Reads any JSON value into a tree (objects sorted, last repeated key wins).
    bool parse_any(nlohmann::json& out);
    bool parse_content(Content& out);

    // Fails with "invalid type: <found>, expected <expected>" for the value under
    // the cursor, reading a scalar whole first (its syntax errors win).
    bool invalid_type(std::string_view expected);

    // Sequence steps shared by every array reader. Returns 1 when an element
    // follows, 0 at the closing bracket (not consumed), -1 on error.
    int next_element(bool& first);
    // Object steps: 1 when a key follows (cursor after its opening quote), 0 at '}'.
    int next_key(bool& first);
    // The same with the key read: 1 with `key` decoded (cursor after its closing quote).
    int next_member(bool& first, std::string_view& key) {
        const int step = next_key(first);
        return step <= 0 || parse_string(key) ? step : -1;
    }
    bool colon();
    // After the last element a record's array form needs: ']' (consumed).
    bool end_fixed_array();

private:
    bool fail_at(const char* at, std::string_view message);
    std::string written(Fault fault) const;
    // Cursor after the backslash of an escape other than the one-letter ones: its code point.
    bool parse_escape(std::uint32_t& code_point);
    template <bool kKeep>
    bool read_string(std::string_view* out);
    bool skip_string();
    bool validate_utf8(const char*& p);

    const char* begin_;
    const char* p_;
    const char* end_;
    int budget_ = kNestingBudget;
    bool as_tree_ = false;
    bool own_text_ = false;
    bool written_ = false;
    bool sound_ = false;
    bool buffered_ = false;
    bool failed_ = false;
    std::string error_;
    const char* error_at_ = nullptr;
    std::string scratch_;
};

}  // namespace vlx::json
