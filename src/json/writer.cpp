#include "json/writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <nlohmann/json.hpp>

#include "json/reader.h"
#include "util/utf8.h"

namespace vlx::json {

void append_f64(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    if (value == 0) {
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }
    // Shortest round-trip digits in scientific form: "d[.ddd]e±XX".
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    bool negative = sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    std::size_t e = sci.find('e');
    std::string digits;
    digits += sci[0];
    if (e > 1) digits.append(sci.substr(2, e - 2));
    int exponent = 0;
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);

    if (negative) out += '-';
    double magnitude = std::fabs(value);
    if (magnitude >= 1e-5 && magnitude < 1e16) {
        int point = exponent + 1;  // digits before the decimal point
        if (point <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-point), '0');
            out += digits;
        } else if (static_cast<std::size_t>(point) >= digits.size()) {
            out += digits;
            out.append(static_cast<std::size_t>(point) - digits.size(), '0');
            out += ".0";
        } else {
            out.append(digits, 0, static_cast<std::size_t>(point));
            out += '.';
            out.append(digits, static_cast<std::size_t>(point));
        }
        return;
    }
    out += digits[0];
    if (digits.size() > 1) {
        out += '.';
        out.append(digits, 1);
    }
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    out += std::to_string(exponent < 0 ? -exponent : exponent);
}

namespace {

bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// A byte compact text is laid out at: a quote, a bracket, a comma or a colon.
bool is_structural(char c) { return c == '"' || c == ',' || c == ':' || c == '{' || c == '}' || c == '[' || c == ']'; }

// The first byte in [p, end) that needs an escape, or `end`; sixteen bytes at a time.
const char* find_escape(const char* p, const char* end) {
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), control = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                   _mm_cmpeq_epi8(_mm_min_epu8(v, control), v));  // v <= 0x1F
        if (int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p != end && !needs_escape(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// The writer's escape of a byte below 0x20, a quote or a backslash, written at `dst` (room for six);
// returns its end. "\u00" and two lower-case hex digits for a control without a short escape.
char* put_escape(char* dst, unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    *dst++ = '\\';
    switch (c) {
        case '"': *dst++ = '"'; break;
        case '\\': *dst++ = '\\'; break;
        case '\b': *dst++ = 'b'; break;
        case '\t': *dst++ = 't'; break;
        case '\n': *dst++ = 'n'; break;
        case '\f': *dst++ = 'f'; break;
        case '\r': *dst++ = 'r'; break;
        default:
            *dst++ = 'u';
            *dst++ = '0';
            *dst++ = '0';
            *dst++ = kHex[c >> 4];
            *dst++ = kHex[c & 15];
    }
    return dst;
}

void append_escape(std::string& out, unsigned char c) {
    char buf[6];
    out.append(buf, put_escape(buf, c));
}

// The value of four hex digits known to be hex digits ('0'-'9', 'a'-'f', 'A'-'F').
std::uint32_t sound_hex4(const char* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        v = v * 16 + (c & 0xF) + (c >> 6) * 9;
    }
    return v;
}

}  // namespace

char* put_utf8(char* dst, std::uint32_t cp) {
    if (cp < 0x80) {
        *dst++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *dst++ = static_cast<char>(0xC0 | (cp >> 6));
        *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *dst++ = static_cast<char>(0xE0 | (cp >> 12));
        *dst++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *dst++ = static_cast<char>(0xF0 | (cp >> 18));
        *dst++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *dst++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return dst;
}

void append_escaped(std::string& out, std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    const char* run = p;
    for (; (p = find_escape(p, end)) != end; ++p) {
        out.append(run, p);
        run = p + 1;
        append_escape(out, static_cast<unsigned char>(*p));
    }
    out.append(run, end);
}

// The bytes go through a buffer on the stack, handed to `out` a few KiB at a time: what is written
// is never longer than what is read (an escape of the input gives at most as many bytes), so one
// check per run or escape keeps the buffer from overflowing. A run is copied sixteen bytes at a time
// where the machine has SSE2, the bytes past its end overwritten after.
std::size_t append_reescaped(std::string& out, std::string_view sent, std::size_t limit, bool& closed) {
    constexpr std::size_t kBuffer = 4096;
    char buf[kBuffer + 32];
    char* dst = buf;
    const char* const begin = sent.data();
    const char* p = begin;
    const char* const end = begin + sent.size();
    const char* const stop = begin + std::min(limit, sent.size());
    closed = false;
    while (p < stop) {
        if (dst >= buf + kBuffer) {
            out.append(buf, dst);
            dst = buf;
        }
        // A run up to the next quote or backslash, as far as the buffer has room.
        const char* const run_end =
            p + std::min(static_cast<std::size_t>(end - p), static_cast<std::size_t>(buf + kBuffer - dst));
#ifdef __SSE2__
        const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
        while (run_end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
            const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
            if (mask != 0) {
                const int n = __builtin_ctz(static_cast<unsigned>(mask));
                p += n;
                dst += n;
                break;
            }
            p += 16;
            dst += 16;
        }
#endif
        while (p < run_end && *p != '"' && *p != '\\') *dst++ = *p++;
        if (p == run_end) continue;
        if (*p == '"') {
            closed = true;
            ++p;
            break;
        }
        // An escape, whole: the text was read as a string.
        const char e = p[1];
        if (e == 'u') {
            std::uint32_t cp = sound_hex4(p + 2);
            p += 6;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (sound_hex4(p + 2) - 0xDC00);
                p += 6;
            }
            dst = cp < 0x80 && needs_escape(static_cast<unsigned char>(cp))
                      ? put_escape(dst, static_cast<unsigned char>(cp))
                      : put_utf8(dst, cp);
        } else if (e == '/') {
            *dst++ = '/';
            p += 2;
        } else {
            // '"', '\\', b, f, n, r, t: the writer's escape as it stands.
            *dst++ = '\\';
            *dst++ = e;
            p += 2;
        }
    }
    out.append(buf, dst);
    return static_cast<std::size_t>(p - begin);
}

void append_quoted(std::string& out, std::string_view text) {
    // A short string without an escape (most keys and many values) goes in one append.
    constexpr std::size_t kShort = 64;
    if (text.size() <= kShort) {
        char buf[kShort + 2];
        std::size_t n = 0;
        buf[n++] = '"';
        for (const char c : text) {
            if (needs_escape(static_cast<unsigned char>(c))) {
                n = 0;
                break;
            }
            buf[n++] = c;
        }
        if (n != 0) {
            buf[n++] = '"';
            out.append(buf, n);
            return;
        }
    }
    out += '"';
    append_escaped(out, text);
    out += '"';
}

std::string escape_for_display(std::string_view written) {
    const std::string text = utf8_lossy(written);
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Char ch = utf8_decode(text, pos);
        // DEL and the C1 controls; a C0 one stands there only as the layout's white space.
        if (ch.code_point >= 0x7F && is_control_code_point(ch.code_point)) {
            append_escape(out, static_cast<unsigned char>(ch.code_point));
        } else {
            out.append(text, pos, ch.length);
        }
        pos += ch.length;
    }
    return out;
}

void Writer::newline_indent() {
    out_ += '\n';
    out_.append(levels_.size() * 2, ' ');
}

void Writer::flush() {
    emit(out_);
    out_.clear();
}

void Writer::emit(std::string_view piece) {
    if (!piece.empty() && !stopped_ && !(*sink_)(piece)) stopped_ = true;
}

bool Writer::finish() {
    if (sink_ == nullptr) return true;
    flush();
    return !stopped_;
}

// A long string goes in pieces: it is never held whole a second time.
void Writer::quoted(std::string_view s) {
    if (sink_ == nullptr || s.size() <= kPiece) {
        append_quoted(out_, s);
        return;
    }
    out_ += '"';
    for (std::size_t at = 0; at < s.size(); at += kPiece) {
        append_escaped(out_, s.substr(at, kPiece));
        spill();
    }
    out_ += '"';
}

// As `quoted`: with a sink, a long string goes in pieces.
std::size_t Writer::sent_quoted(std::string_view sent) {
    out_ += '"';
    const std::size_t limit = sink_ == nullptr ? sent.size() : kPiece;
    std::size_t at = 0;
    bool closed = false;
    while (!closed && at < sent.size()) {
        at += append_reescaped(out_, sent.substr(at), limit, closed);
        spill();
    }
    out_ += '"';
    return at;
}

void Writer::element() {
    spill();
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (!level.empty) out_ += ',';
    level.empty = false;
    if (pretty_) newline_indent();
}

void Writer::key_start() {
    spill();
    Level& level = levels_.back();
    if (!level.empty) out_ += ',';
    level.empty = false;
    if (pretty_) newline_indent();
}

void Writer::key(std::string_view k) {
    key_start();
    quoted(k);
    out_ += pretty_ ? ": " : ":";
    after_key_ = true;
}

std::size_t Writer::sent_key(std::string_view sent) {
    key_start();
    const std::size_t length = sent_quoted(sent);
    out_ += pretty_ ? ": " : ":";
    after_key_ = true;
    return length;
}

void Writer::compact_value(std::string_view compact) {
    element();
    if (!pretty_) {
        if (sink_ == nullptr || compact.size() < kPiece) {
            out_ += compact;
            return;
        }
        // Already the text to write: a long one is handed on as it stands, a piece at a time.
        flush();
        for (std::size_t at = 0; at < compact.size(); at += kPiece) emit(compact.substr(at, kPiece));
        return;
    }
    std::size_t depth = levels_.size();
    auto newline = [&] {
        out_ += '\n';
        out_.append(depth * 2, ' ');
    };
    // A string and a run of a number or a literal are copied whole (a long string a piece at a
    // time); the brackets, commas and colons between them are laid out.
    const std::size_t n = compact.size();
    std::size_t i = 0;
    while (i < n) {
        spill();
        const char c = compact[i];
        switch (c) {
            case '"': {
                const std::size_t end =
                    std::min(n, i + 2 + unescaped_quote(compact.data() + i + 1, compact.data() + n));
                while (i < end) {
                    const std::size_t take = std::min(end - i, kPiece);
                    out_.append(compact, i, take);
                    i += take;
                    if (i < end) spill();
                }
                continue;
            }
            case '{':
            case '[': {
                out_ += c;
                const char close = c == '{' ? '}' : ']';
                if (i + 1 < n && compact[i + 1] == close) {
                    out_ += close;
                    ++i;
                } else {
                    ++depth;
                    newline();
                }
                break;
            }
            case '}':
            case ']':
                if (depth > 0) --depth;
                newline();
                out_ += c;
                break;
            case ',':
                out_ += ',';
                newline();
                break;
            case ':': out_ += ": "; break;
            default: {
                std::size_t j = i + 1;
                while (j < n && !is_structural(compact[j])) ++j;
                out_.append(compact, i, j - i);
                i = j;
                continue;
            }
        }
        ++i;
    }
}

void Writer::open(char bracket) {
    element();
    out_ += bracket;
    levels_.push_back(Level{bracket == '{'});
}

void Writer::close(char bracket) {
    spill();
    bool empty = levels_.back().empty;
    levels_.pop_back();
    if (pretty_ && !empty) newline_indent();
    out_ += bracket;
}

void Writer::u64(std::uint64_t v) {
    element();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
}

void Writer::i64(std::int64_t v) {
    element();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
}

void Writer::value(const nlohmann::json& v) {
    using T = nlohmann::json::value_t;
    switch (v.type()) {
        case T::null:
        case T::discarded: null(); break;
        case T::boolean: boolean(v.get<bool>()); break;
        case T::number_unsigned: u64(v.get<std::uint64_t>()); break;
        case T::number_integer: i64(v.get<std::int64_t>()); break;
        case T::number_float: f64(v.get<double>()); break;
        case T::string: string(v.get_ref<const std::string&>()); break;
        case T::array:
            begin_array();
            for (const auto& e : v) value(e);
            end_array();
            break;
        case T::object:
            begin_object();
            for (const auto& [k, e] : v.items()) {
                key(k);
                value(e);
            }
            end_object();
            break;
        case T::binary:
            begin_array();
            for (auto b : v.get_binary()) u64(b);
            end_array();
            break;
    }
}

}  // namespace vlx::json
