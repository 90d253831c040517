#include "json/writer.h"

#include <charconv>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <nlohmann/json.hpp>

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

// "\u00" and the byte in two lower-case hex digits.
void append_u00_escape(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    const char* run = p;
    for (; (p = find_escape(p, end)) != end; ++p) {
        auto c = static_cast<unsigned char>(*p);
        out.append(run, p);
        run = p + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default: append_u00_escape(out, c);
        }
    }
    out.append(run, end);
}

void append_quoted(std::string& out, std::string_view text) {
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
            append_u00_escape(out, static_cast<unsigned char>(ch.code_point));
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

void Writer::key(std::string_view k) {
    spill();
    Level& level = levels_.back();
    if (!level.empty) out_ += ',';
    level.empty = false;
    if (pretty_) newline_indent();
    quoted(k);
    out_ += pretty_ ? ": " : ":";
    after_key_ = true;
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
    bool in_string = false;
    bool escaped = false;
    for (std::size_t i = 0; i < compact.size(); ++i) {
        spill();
        const char c = compact[i];
        if (in_string) {
            out_ += c;
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                out_ += c;
                break;
            case '{':
            case '[': {
                out_ += c;
                const char close = c == '{' ? '}' : ']';
                if (i + 1 < compact.size() && compact[i + 1] == close) {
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
            default: out_ += c;
        }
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
