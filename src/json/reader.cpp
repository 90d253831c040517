/*
 * Reads JSON text strictly in one pass: a cursor moves from byte to byte towards `end_`, and each
 * step consumes what it accepts or records a fault and reports failure. Strings, numbers and
 * literals are the base; `next_element`, `next_key` and `colon` step through containers, and
 * `parse_any`, `parse_content` and `skip_value` are built on these to make a tree, make a buffered
 * value or pass a value over. The first fault stands, so callers simply return on failure, and
 * `written` turns it into a message with line and column. Strings with escapes share one scratch
 * buffer, so a view of one must be copied before the next string is read.
 */
#include "json/reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <nlohmann/json.hpp>

#include "json/bit_blocks.h"
#include "json/content.h"
#include "json/reindent.h"
#include "json/skim.h"
#include "json/writer.h"
#include "util/ascii.h"
#include "util/utf8.h"

namespace vlx::json {

namespace {

// The result is signed so that -1 can mark a byte that is no hex digit; `parse_escape` tests for
// it before adding the digit in.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void append_utf8(std::string& out, std::uint32_t cp) {
    // UTF-8 needs at most four bytes for a code point. The surrogates never arrive here:
    // `parse_escape` has refused them or joined them into one code point.
    char bytes[4];
    out.append(bytes, put_utf8(bytes, cp));
}

}  // namespace

std::string describe_number(const Number& n) {
    // Only the member that `kind` names is read. An integer too large for 64 bits was read as F64,
    // so it is described as a floating point number.
    switch (n.kind) {
        case Number::Kind::U64: return "integer `" + std::to_string(n.u) + "`";
        case Number::Kind::I64: return "integer `" + std::to_string(n.i) + "`";
        case Number::Kind::F64: break;
    }
    std::string s = "floating point `";
    append_f64(s, n.f);
    s += '`';
    return s;
}

std::string describe_string(std::string_view s) {
    std::string out = "string ";
    append_quoted(out, s);
    return out;
}

// The wording follows the count: one name gives `a`, two give `a` or `b`, three give one of `a`,
// `b`, `c`. No names give an empty text.
std::string backquoted_list(const std::string_view* names, std::size_t count) {
    std::string out;
    if (count >= 3) out += "one of ";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += count == 2 ? " or " : ", ";
        out += '`';
        out += names[i];
        out += '`';
    }
    return out;
}

bool TextReader::fail_at(const char* at, std::string_view message) {
    if (failed_) return false;  // the first error stands
    // Only the pointer is kept here; counting lines waits until `written`. A reader over a tree or
    // buffered value has no place in the input to name, so its fault carries a null position and
    // the message stays bare.
    return raise(Fault{std::string(message), as_tree_ || buffered_ ? nullptr : at});
}

std::string TextReader::written(Fault fault) const {
    std::string out = std::move(fault.message);
    if (fault.at == nullptr) return out;
    std::size_t line = 1;
    const char* line_start = begin_;
    for (const char* q = begin_; q < fault.at;) {
        const void* nl = std::memchr(q, '\n', static_cast<std::size_t>(fault.at - q));
        if (nl == nullptr) break;
        ++line;
        q = static_cast<const char*>(nl) + 1;
        line_start = q;
    }
    out += " at line ";
    out += std::to_string(line);
    out += " column ";
    out += std::to_string(fault.at - line_start);
    return out;
}

// For a byte looked at but not consumed: one past it makes the column name that byte. At the end
// of the text there is no such byte, and the position stays at `end_`.
bool TextReader::fail_next(std::string_view message) { return fail_at(p_ == end_ ? end_ : p_ + 1, message); }

// For a byte already consumed: `p_` stands just past it, which is the position a fault wants.
// Calling this before stepping over the bad byte would name the byte before it.
bool TextReader::fail_prev(std::string_view message) { return fail_at(p_, message); }

// Moves `p` past one whole character, or leaves it where it is on failure. The caller makes sure
// that at least one byte is left.
bool TextReader::validate_utf8(const char*& p) {
    const Utf8Char ch = utf8_scan(std::string_view(p, static_cast<std::size_t>(end_ - p)), 0);
    if (ch.valid()) {
        p += ch.length;
        return true;
    }
    auto lead = static_cast<unsigned char>(*p);
    // Bytes 0x80 to 0xBF only continue a character, 0xC0 and 0xC1 could only begin overlong forms,
    // and those above 0xF4 would pass U+10FFFF. None can lead a character, so the lead itself is
    // the byte named.
    if (lead < 0xC2 || lead > 0xF4) return fail_at(p + 1, "invalid unicode code point");
    // A lead byte whose character breaks off: at the end of the text, or at the byte after it.
    const char* broken = p + ch.length;
    if (broken == end_) return fail_at(end_, "EOF while parsing a string");
    return fail_at(broken + 1, "invalid unicode code point");
}

namespace {

// The first byte from `p` on that a string's reader must look at: a quote, a backslash, a control
// character or the lead of a multi-byte character; `end` when there is none. Sixteen bytes at a
// time where the machine has SSE2 (a signed compare below 0x20 catches both the controls and the
// bytes from 0x80 on).
const char* plain_run_end(const char* p, const char* end) {
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    // A block is loaded only when 16 bytes are left, so nothing past `end` is read; the loop below
    // takes the remainder.
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                         _mm_cmplt_epi8(bytes, space));
        // Bit i of the mask stands for byte i, so the lowest set bit is the first byte that stops
        // the run.
        if (const int mask = _mm_movemask_epi8(hit); mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++p;
    }
    return p;
}

}  // namespace

// The decoded text of an escape that stands for one character of its own ('"', '\\', '/' and the
// controls b, f, n, r, t), or 0 for any other.
constexpr char simple_escape(char c) {
    switch (c) {
        case '"': return '"';
        case '\\': return '\\';
        case '/': return '/';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        // `u` ends up here too, which sends it on to `parse_escape`. No escape listed above
        // decodes to a NUL, so 0 cannot be mistaken for a decoded character.
        default: return 0;
    }
}

// Expects `p_` just past the opening quote and leaves it just past the closing one. With kKeep,
// `*out` views the input when the string has no escape, and `scratch_` otherwise; that second view
// lasts only until another string with an escape is read. Without kKeep the same checks run and
// nothing is stored, so `out` may be null.
template <bool kKeep>
bool TextReader::read_string(std::string_view* out) {
    const char* start = p_;
    const char* p = p_;
    // Fast path: no escapes, the text is a view of the input.
    while (true) {
        p = plain_run_end(p, end_);
        if (p == end_) {
            p_ = end_;
            return fail_at(end_, "EOF while parsing a string");
        }
        auto c = static_cast<unsigned char>(*p);
        if (c == '"') {
            if constexpr (kKeep) *out = std::string_view(start, static_cast<std::size_t>(p - start));
            p_ = p + 1;
            return true;
        }
        if (c == '\\') break;
        if (c < 0x20) {
            // Steps over the control character first, since `fail_prev` names the byte just
            // consumed.
            p_ = p + 1;
            return fail_prev("control character (\\u0000-\\u001F) found while parsing a string");
        }
        if (!validate_utf8(p)) return false;
    }
    // With escapes: decoded into the scratch text (or, only checking, nowhere).
    std::string& decoded = scratch_;
    // Everything before the first backslash was checked by the loop above, so it is copied whole
    // and the decoding goes on at the backslash. `assign` also drops what an earlier string left
    // in the buffer.
    if constexpr (kKeep) scratch_.assign(start, p);
    p_ = p;
    while (true) {
        const char* run = plain_run_end(p_, end_);
        if constexpr (kKeep) decoded.append(p_, run);
        p_ = run;
        if (p_ == end_) return fail_at(end_, "EOF while parsing a string");
        auto c = static_cast<unsigned char>(*p_);
        if (c == '"') {
            ++p_;
            if constexpr (kKeep) *out = scratch_;
            return true;
        }
        if (c == '\\') {
            // The byte after the backslash may be looked at only if there is one. A backslash that
            // ends the text goes on to `parse_escape`, which reports the end of input.
            if (end_ - p_ >= 2) {
                if (const char simple = simple_escape(p_[1]); simple != 0) {
                    if constexpr (kKeep) decoded += simple;
                    p_ += 2;
                    continue;
                }
            }
            ++p_;
            std::uint32_t code_point = 0;
            if (!parse_escape(code_point)) return false;
            if constexpr (kKeep) append_utf8(decoded, code_point);
            continue;
        }
        if (c < 0x20) {
            ++p_;
            return fail_prev("control character (\\u0000-\\u001F) found while parsing a string");
        }
        // Checked through a copy of the cursor, so that `p_` still marks where the character
        // begins when its bytes are appended.
        const char* q = p_;
        if (!validate_utf8(q)) return false;
        if constexpr (kKeep) decoded.append(p_, q);
        p_ = q;
    }
}

bool TextReader::parse_string(std::string_view& out) { return read_string<true>(&out); }

bool TextReader::check_string() { return read_string<false>(nullptr); }

namespace {

// Bit i set where byte i of the 64 at `p` is `c`.
#ifdef __SSE2__
std::uint64_t byte_mask(const char* p, char c) {
    const __m128i wanted = _mm_set1_epi8(c);
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        // The load needs no alignment, but all 64 bytes from `p` must be readable;
        // `unescaped_quote` pads a shorter tail for this reason.
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))))
                << (16 * i);
    }
    return mask;
}
#else
std::uint64_t byte_mask(const char* p, char c) {
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i) mask |= static_cast<std::uint64_t>(p[i] == c) << i;
    return mask;
}
#endif

}  // namespace

// Offset of the first quote from `p` on that no backslash escapes; `end - p` when there is none.
std::size_t unescaped_quote(const char* p, const char* end) {
    const char* const begin = p;
    // Most strings are short: their first bytes are looked at one by one, before a block is.
    for (const char* scalar_end = end - p < 16 ? end : p + 16; p < scalar_end; ++p) {
        if (*p == '"') return static_cast<std::size_t>(p - begin);
        // Steps over the escaped byte along with its backslash, even across the 16-byte mark: a
        // backslash at offset 15 leaves `p` at 17. The block walk thus never begins between a
        // backslash and the byte it escapes, which is why `carry` can start at 0.
        if (*p == '\\' && ++p == end) return static_cast<std::size_t>(end - begin);
    }
    std::uint64_t carry = 0;
    char tail[64];
    while (p < end) {
        const char* block = p;
        if (end - p < 64) {
            // The padding is zero bytes, which match neither a quote nor a backslash, so a hit
            // always lies within the text.
            std::memset(tail, 0, sizeof tail);
            std::memcpy(tail, p, static_cast<std::size_t>(end - p));
            block = tail;
        }
        // `carry` takes from one block to the next whether a backslash at its end escapes the next
        // block's first byte. It must therefore live outside the loop, and the blocks must be
        // taken in order.
        const std::uint64_t quotes = byte_mask(block, '"') & ~blocks::escaped_bytes(byte_mask(block, '\\'), carry);
        if (quotes != 0) return static_cast<std::size_t>(p - begin) + static_cast<std::size_t>(__builtin_ctzll(quotes));
        p += 64;
    }
    return static_cast<std::size_t>(end - begin);
}

void TextReader::pass_sound_string() {
    // `p_` stands just past the opening quote. The bytes are not checked, so this is only for text
    // already known to be sound.
    p_ += unescaped_quote(p_, end_);
    if (p_ != end_) ++p_;
}

bool TextReader::pass_sound_value() {
    const int first = peek();
    // No value begins with these bytes. Returning false with nothing consumed but white space lets
    // `skip_value` go on to its checked walk, which words the error.
    if (first < 0 || first == ',' || first == ':' || first == ']' || first == '}') return false;
    // Walked 64 bytes at a time where the walk can take the value; byte by byte where it cannot
    // (a value nested past its budget).
    if (const std::size_t length = skim_length(std::string_view(p_, static_cast<std::size_t>(end_ - p_)));
        length != 0) {
        p_ += length;
        return true;
    }
    // Counts open brackets and stops when the count is back at 0. In [1,{"a":2}] it goes 1, 2, 1,
    // 0, and the last bracket ends the value. Strings are jumped whole, so a bracket inside one is
    // not counted.
    int depth = 0;
    while (p_ != end_) {
        const char c = *p_++;
        if (c == '"') {
            pass_sound_string();
        } else if (c == '[' || c == '{') {
            ++depth;
            continue;
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (depth == 0 && c != ' ' && c != '\n' && c != '\t' && c != '\r' && c != ',' && c != ':') {
            // A number or a literal at the top: up to the byte that ends it.
            while (p_ != end_ && *p_ != ',' && *p_ != ']' && *p_ != '}' && *p_ != ' ' && *p_ != '\n' && *p_ != '\t' &&
                   *p_ != '\r')
                ++p_;
        }
        if (depth == 0) return true;
    }
    return true;
}

bool TextReader::parse_escape(std::uint32_t& cp) {
    // `p_` stands just past the backslash. `read_string` has already dealt with the one-character
    // escapes, so anything but `u` here is invalid.
    if (p_ == end_) return fail_at(end_, "EOF while parsing a string");
    if (*p_++ != 'u') return fail_prev("invalid escape");
    auto hex4 = [this](std::uint32_t& v) {
        // Fewer than four bytes left counts as the end of the input, whatever those bytes are; the
        // digits are looked at only after this test.
        if (end_ - p_ < 4) {
            p_ = end_;
            return fail_at(end_, "EOF while parsing a string");
        }
        v = 0;
        for (int i = 0; i < 4; ++i) {
            int h = hex_value(*p_++);
            if (h < 0) return fail_prev("invalid escape");
            v = v * 16 + static_cast<std::uint32_t>(h);
        }
        return true;
    };
    if (!hex4(cp)) return false;
    // The second half of a surrogate pair cannot come first.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_prev("lone leading surrogate in hex escape");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (p_ == end_ || *p_ != '\\') return fail_next("unexpected end of hex escape");
        ++p_;
        if (p_ == end_ || *p_ != 'u') return fail_next("unexpected end of hex escape");
        ++p_;
        std::uint32_t low = 0;
        if (!hex4(low)) return false;
        if (low < 0xDC00 || low > 0xDFFF) return fail_prev("lone leading surrogate in hex escape");
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    return true;
}

// Expects `p_` on a minus or a digit, and stops at the first byte that cannot go on the number,
// leaving that byte for the caller to judge. The grammar is checked by hand while the integer
// value is gathered; only a number that is not kept as an integer is converted from its text
// afterwards.
bool TextReader::parse_number(Number& out) {
    const char* start = p_;
    bool negative = false;
    if (*p_ == '-') {
        negative = true;
        ++p_;
        if (p_ == end_) return eof_value();
    }
    std::uint64_t value = 0;
    bool overflow = false;
    bool is_float = false;
    if (*p_ == '0') {
        ++p_;
        // A leading zero stands alone: 0 and 0.5 pass, 01 does not.
        if (p_ != end_ && is_ascii_digit(*p_)) return fail_next("invalid number");
    } else if (is_ascii_digit(*p_)) {
        while (p_ != end_ && is_ascii_digit(*p_)) {
            auto d = static_cast<std::uint64_t>(*p_ - '0');
            // Tests before multiplying whether value * 10 + d would pass the maximum.
            // 18446744073709551615 still fits; with a last digit of 6 the limit (max - 6) / 10 is
            // one below `value`, and the number becomes an F64. After an overflow `value` has
            // wrapped and is not used.
            if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) overflow = true;
            value = value * 10 + d;
            ++p_;
        }
    } else {
        return fail_next("invalid number");
    }
    if (p_ != end_ && *p_ == '.') {
        is_float = true;
        ++p_;
        if (p_ == end_) return eof_value();
        if (!is_ascii_digit(*p_)) return fail_next("invalid number");
        while (p_ != end_ && is_ascii_digit(*p_)) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
        is_float = true;
        ++p_;
        if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
        if (p_ == end_) return eof_value();
        if (!is_ascii_digit(*p_)) return fail_next("invalid number");
        while (p_ != end_ && is_ascii_digit(*p_)) ++p_;
    }
    if (!is_float && !overflow) {
        if (!negative) {
            out.kind = Number::Kind::U64;
            out.u = value;
            return true;
        }
        // The magnitude may reach 2^63, that of the lowest I64; one more becomes an F64. A written
        // -0 is left out because an integer would lose its sign, so it goes on to be the F64 -0.0.
        if (value != 0 && value <= std::uint64_t{1} << 63) {
            out.kind = Number::Kind::I64;
            out.i = static_cast<std::int64_t>(0 - value);
            return true;
        }
    }
    out.kind = Number::Kind::F64;
    double d = 0;
    // Converts the whole text from `start`, sign included, without regard to the locale. The
    // grammar was checked above, so the failure left to handle is a value outside the range of a
    // double, which is reported alike for too large and too small.
    auto res = std::from_chars(start, p_, d);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large is an error; too small reads as zero. The decimal magnitude
        // decides: position of the first significant digit plus the exponent.
        const char* q = start + (negative ? 1 : 0);
        // For 1e400 the one digit before the point gives 1 and the exponent makes it 401, an
        // error. For 0.001e-400 the two zeros after the point give -2 and the exponent makes it
        // -402, which reads as zero.
        long magnitude = 0;
        bool seen_point = false, significant = false;
        for (; q != p_ && *q != 'e' && *q != 'E'; ++q) {
            if (*q == '.') {
                seen_point = true;
                continue;
            }
            if (!significant && *q != '0') significant = true;
            if (!seen_point && significant) ++magnitude;
            if (seen_point && !significant) --magnitude;
        }
        if (q != p_) {
            ++q;
            bool neg_exp = *q == '-';
            if (*q == '+' || *q == '-') ++q;
            long e = 0;
            // Stops gathering digits once `e` reaches 100000, so an exponent of any length cannot
            // overflow the `long`.
            for (; q != p_ && e < 100000; ++q) e = e * 10 + (*q - '0');
            magnitude += neg_exp ? -e : e;
        }
        if (magnitude > 0) return fail_prev("number out of range");
        d = 0;
    }
    // Sets the sign anew because the zero put in above for a tiny value has none: -1e-400 reads as
    // -0.0.
    out.f = negative ? -std::fabs(d) : d;
    return true;
}

bool TextReader::parse_ident(std::string_view word) {
    // The caller has matched the first byte, so it is stepped over unchecked. What follows the
    // word is not looked at: in [nullx] the word passes, and the x fails at the next step as
    // neither a comma nor a bracket.
    ++p_;
    for (std::size_t i = 1; i < word.size(); ++i) {
        if (p_ == end_) return eof_value();
        if (*p_ != word[i]) return fail_next("expected ident");
        ++p_;
    }
    return true;
}

// Gives 1 when an element is to be read next, 0 at the closing bracket and -1 on failure. The
// bracket is left unconsumed, so the caller steps past it. `first` must be true at the start of
// each list; it is what lets the first element come without a comma.
int TextReader::next_element(bool& first) {
    int c = peek();
    if (c < 0) return fail_next("EOF while parsing a list"), -1;
    if (c == ']') return 0;
    if (first) {
        first = false;
        return 1;
    }
    if (c != ',') return fail_next("expected `,` or `]`"), -1;
    ++p_;
    c = peek();
    if (c == ']') return fail_next("trailing comma"), -1;
    if (c < 0) return eof_value(), -1;
    return 1;
}

// Works as `next_element` does, but on 1 the key's opening quote is already consumed: the caller
// goes straight on to `parse_string`, then `colon`, then the value.
int TextReader::next_key(bool& first) {
    int c = peek();
    if (c < 0) return fail_next("EOF while parsing an object"), -1;
    if (c == '}') return 0;
    if (first) {
        first = false;
    } else {
        if (c != ',') return fail_next("expected `,` or `}`"), -1;
        ++p_;
        c = peek();
        if (c == '}') return fail_next("trailing comma"), -1;
        if (c < 0) return eof_value(), -1;
    }
    if (c != '"') return fail_next("key must be a string"), -1;
    ++p_;
    return 1;
}

bool TextReader::colon() {
    int c = peek();
    if (c == ':') {
        ++p_;
        return true;
    }
    if (c < 0) return fail_next("EOF while parsing an object");
    return fail_next("expected `:`");
}

// Called once the last expected element has been read. Anything but the closing bracket is an
// error; after a comma it is named at the byte that follows, as a trailing comma if that is the
// bracket and as an extra element otherwise.
bool TextReader::end_fixed_array() {
    int c = peek();
    if (c == ']') {
        ++p_;
        return true;
    }
    if (c < 0) return fail_next("EOF while parsing a list");
    if (c == ',') {
        ++p_;
        if (peek() == ']') return fail_next("trailing comma");
    }
    return fail_next("trailing characters");
}

// Open containers are kept in a string rather than by recursion, so deep nesting takes heap bytes
// and not call stack. The outer loop reads one value; the inner one then closes what has ended or
// moves to the next element. The messages match those of `next_element` and `next_key`, so a
// skipped value fails in the same words as one that is read.
bool TextReader::skip_value(bool budgeted) {
    // Text checked whole before (within the nesting budget from its top) or read before: passed
    // over unchecked, as it would pass.
    if (sound() && pass_sound_value()) return true;
    std::string stack;  // open containers, '[' or '{'
    // Opening one more level: refused where enter() would refuse it.
    auto room = [&] {
        // The level about to open is the number already open plus one, and it must stay below
        // `budget_`: with a budget of 3, two levels open and the third is refused. Empty
        // containers are tested too, though they are never pushed.
        return !budgeted || static_cast<int>(stack.size()) + 1 < budget_ || fail_next("recursion limit exceeded");
    };
    std::string_view ignored;
    Number number;
    while (true) {
        // A value is expected here.
        int c = peek();
        switch (c) {
            case -1: return eof_value();
            case '"':
                ++p_;
                if (!check_string()) return false;
                break;
            case 'n':
                if (!parse_ident("null")) return false;
                break;
            case 't':
                if (!parse_ident("true")) return false;
                break;
            case 'f':
                if (!parse_ident("false")) return false;
                break;
            case '[':
                if (!room()) return false;
                ++p_;
                c = peek();
                if (c == ']') {
                    ++p_;
                    // An empty container is already a whole value, so it goes to the steps after a
                    // value without being pushed.
                    break;
                }
                if (c < 0) return fail_next("EOF while parsing a list");
                stack += '[';
                continue;
            case '{':
                if (!room()) return false;
                ++p_;
                c = peek();
                if (c == '}') {
                    ++p_;
                    break;
                }
                if (c < 0) return fail_next("EOF while parsing an object");
                if (c != '"') return fail_next("key must be a string");
                ++p_;
                if (!parse_string(ignored) || !colon()) return false;
                stack += '{';
                continue;
            default:
                if (c == '-' || is_ascii_digit(static_cast<char>(c))) {
                    if (!parse_number(number)) return false;
                    // A run of numbers in a list, the commonest bulk, passed element after element
                    // without the steps below: a comma followed at once by a number is read here
                    // as it would be there.
                    if (!stack.empty() && stack.back() == '[') {
                        // In [1,2, 3] the 2 is taken here, while the comma before the 3 has a
                        // space after it and is left to the general steps.
                        while (end_ - p_ >= 2 && *p_ == ',' && (is_ascii_digit(p_[1]) || p_[1] == '-')) {
                            ++p_;
                            if (!parse_number(number)) return false;
                        }
                    }
                    break;
                }
                return fail_next("expected value");
        }
        // After a value: close finished containers, or find the next element.
        while (true) {
            if (stack.empty()) return true;
            c = peek();
            if (stack.back() == '[') {
                if (c == ']') {
                    ++p_;
                    stack.pop_back();
                    // A closed container is itself a finished value of the one around it, so the
                    // loop looks again at what follows: [[1]] closes twice here before the stack
                    // is empty.
                    continue;
                }
                if (c < 0) return fail_next("EOF while parsing a list");
                if (c != ',') return fail_next("expected `,` or `]`");
                ++p_;
                c = peek();
                if (c == ']') return fail_next("trailing comma");
                if (c < 0) return eof_value();
                break;
            }
            if (c == '}') {
                ++p_;
                stack.pop_back();
                continue;
            }
            if (c < 0) return fail_next("EOF while parsing an object");
            if (c != ',') return fail_next("expected `,` or `}`");
            ++p_;
            c = peek();
            if (c == '}') return fail_next("trailing comma");
            if (c < 0) return eof_value();
            if (c != '"') return fail_next("key must be a string");
            ++p_;
            if (!parse_string(ignored) || !colon()) return false;
            // The key and colon are consumed, so the outer loop now expects the entry's value.
            break;
        }
    }
}

// Reads a scalar to its end so that the message can quote it and the position falls after it; if
// the scalar is itself malformed, that error is reported instead. A list or an object is not read,
// and the position is that of its opening bracket.
bool TextReader::invalid_type(std::string_view expected) {
    int c = peek();
    std::string found;
    std::string_view text;
    Number n;
    switch (c) {
        case -1: return eof_value();
        case 'n':
            if (!parse_ident("null")) return false;
            found = buffered_ ? "unit value" : "null";
            break;
        case 't':
            if (!parse_ident("true")) return false;
            found = "boolean `true`";
            break;
        case 'f':
            if (!parse_ident("false")) return false;
            found = "boolean `false`";
            break;
        case '"':
            ++p_;
            if (!parse_string(text)) return false;
            found = describe_string(text);
            break;
        case '[': return fail_next("invalid type: sequence, expected " + std::string(expected));
        case '{': return fail_next("invalid type: map, expected " + std::string(expected));
        default:
            if (c == '-' || is_ascii_digit(static_cast<char>(c))) {
                if (!parse_number(n)) return false;
                found = describe_number(n);
                break;
            }
            return fail_next("expected value");
    }
    return fail_prev("invalid type: " + found + ", expected " + std::string(expected));
}

// Calls itself for nested values, with `enter` and `leave` bounding the depth. A failure returns
// without `leave`, which is enough because the first fault ends the reading.
bool TextReader::parse_any(nlohmann::json& out) {
    int c = peek();
    switch (c) {
        case -1: return eof_value();
        case 'n': out = nullptr; return parse_ident("null");
        case 't': out = true; return parse_ident("true");
        case 'f': out = false; return parse_ident("false");
        case '"': {
            ++p_;
            std::string_view s;
            if (!parse_string(s)) return false;
            out = std::string(s);
            return true;
        }
        case '[': {
            if (!enter()) return false;
            out = nlohmann::json::array();
            bool first = true;
            while (true) {
                int r = next_element(first);
                if (r < 0) return false;
                if (r == 0) break;
                nlohmann::json element;
                if (!parse_any(element)) return false;
                out.push_back(std::move(element));
            }
            ++p_;
            leave();
            return true;
        }
        case '{': {
            if (!enter()) return false;
            out = nlohmann::json::object();
            bool first = true;
            while (true) {
                int r = next_key(first);
                if (r < 0) return false;
                if (r == 0) break;
                std::string_view k;
                if (!parse_string(k)) return false;
                // The view may lie in `scratch_`, which a string with an escape in the value would
                // overwrite, so the key is copied before anything more is read.
                std::string key(k);
                if (!colon()) return false;
                nlohmann::json value;
                if (!parse_any(value)) return false;
                // Assigning through the key lets the last of repeated keys win: {"a":1,"a":2}
                // gives 2.
                out[std::move(key)] = std::move(value);
            }
            ++p_;
            leave();
            return true;
        }
        default: break;
    }
    if (c == '-' || is_ascii_digit(static_cast<char>(c))) {
        Number n;
        if (!parse_number(n)) return false;
        switch (n.kind) {
            case Number::Kind::U64: out = n.u; break;
            case Number::Kind::I64: out = n.i; break;
            case Number::Kind::F64: out = n.f; break;
        }
        return true;
    }
    return fail_next("expected value");
}

bool TextReader::parse_compact(std::string& out) {
    Writer writer(Layout::Compact, out);
    return rewrite_value(*this, writer);
}

// Unlike `parse_any`, this keeps entries in the order they came, repeated keys included. `out`
// must be fresh, since items and entries are appended without clearing what is there.
bool TextReader::parse_content(Content& out) {
    int c = peek();
    switch (c) {
        case -1: return eof_value();
        case 'n': out.kind = Content::Kind::Null; return parse_ident("null");
        case 't':
            out.kind = Content::Kind::Bool;
            out.boolean = true;
            return parse_ident("true");
        case 'f':
            out.kind = Content::Kind::Bool;
            out.boolean = false;
            return parse_ident("false");
        case '"': {
            ++p_;
            std::string_view s;
            if (!parse_string(s)) return false;
            out.kind = Content::Kind::String;
            out.string.assign(s);
            return true;
        }
        case '[': {
            if (!enter()) return false;
            out.kind = Content::Kind::Array;
            bool first = true;
            while (true) {
                int r = next_element(first);
                if (r < 0) return false;
                if (r == 0) break;
                // The new item is filled where it stands. The recursion adds only to that item's
                // own lists, so the reference to it holds until it is complete.
                if (!parse_content(out.items.emplace_back())) return false;
            }
            ++p_;
            leave();
            return true;
        }
        case '{': {
            if (!enter()) return false;
            out.kind = Content::Kind::Object;
            bool first = true;
            while (true) {
                int r = next_key(first);
                if (r < 0) return false;
                if (r == 0) break;
                std::string_view k;
                if (!parse_string(k)) return false;
                auto& entry = out.entries.emplace_back(ContentEntry{std::string(k), Content{}});
                if (!colon() || !parse_content(entry.value)) return false;
            }
            ++p_;
            leave();
            return true;
        }
        default: break;
    }
    if (c == '-' || is_ascii_digit(static_cast<char>(c))) {
        Number n;
        if (!parse_number(n)) return false;
        // The kind is carried over rather than folded into a double, so 1 and 1.0 stay distinct
        // and large integers keep every digit.
        switch (n.kind) {
            case Number::Kind::U64:
                out.kind = Content::Kind::U64;
                out.u64 = n.u;
                break;
            case Number::Kind::I64:
                out.kind = Content::Kind::I64;
                out.i64 = n.i;
                break;
            case Number::Kind::F64:
                out.kind = Content::Kind::F64;
                out.f64 = n.f;
                break;
        }
        return true;
    }
    return fail_next("expected value");
}

}  // namespace vlx::json
