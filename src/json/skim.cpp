#include "json/skim.h"

#include <array>
#include <cstring>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <nlohmann/json.hpp>

#include "json/json.h"

namespace vlx::json {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first '"', '{', '}', '[' or ']' from `p` on, or `end`: what a walk over a value stops at.
// Sixteen bytes at a time where the machine has SSE2 ('[' and ']' differ from '{' and '}' only in
// the bit 0x20).
const char* next_structural(const char* p, const char* end) {
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    const __m128i fold = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i folded = _mm_or_si128(bytes, fold);
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(bytes, quote),
                                         _mm_or_si128(_mm_cmpeq_epi8(folded, open), _mm_cmpeq_epi8(folded, close)));
        if (const int mask = _mm_movemask_epi8(hit); mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && *p != '"' && *p != '{' && *p != '}' && *p != '[' && *p != ']') ++p;
    return p;
}

class Skimmer {
public:
    explicit Skimmer(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    void skip_space() {
        while (p_ < end_ && is_space(*p_)) ++p_;
    }
    bool at_end() const { return p_ >= end_; }
    char peek() const { return *p_; }
    const char* position() const { return p_; }
    void seek(const char* p) { p_ = p; }
    bool consume(char c) {
        skip_space();
        if (p_ >= end_ || *p_ != c) return false;
        ++p_;
        return true;
    }

    // Past the string that starts at the current '"'; false when it never closes. A backslash
    // escapes the byte after it; sixteen bytes at a time where the machine has SSE2.
    bool skip_string() {
        const char* q = p_ + 1;
        while (true) {
#ifdef __SSE2__
            const __m128i quote = _mm_set1_epi8('"');
            const __m128i backslash = _mm_set1_epi8('\\');
            while (end_ - q >= 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
                const int mask =
                    _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
                if (mask != 0) {
                    q += __builtin_ctz(static_cast<unsigned>(mask));
                    break;
                }
                q += 16;
            }
#endif
            while (q < end_ && *q != '"' && *q != '\\') ++q;
            if (q >= end_) return false;
            if (*q == '"') break;
            q += 2;  // the backslash and the byte it escapes
        }
        p_ = q + 1;
        return true;
    }

    // Past one value of any kind, checking only strings and brackets.
    bool skip_value() {
        skip_space();
        if (p_ >= end_) return false;
        char c = *p_;
        if (c == '"') return skip_string();
        if (c != '{' && c != '[') return skip_scalar();
        std::array<char, kNestingBudget> open{};
        int depth = 0;
        while (true) {
            p_ = next_structural(p_, end_);
            if (p_ >= end_) break;
            c = *p_;
            if (c == '"') {
                if (!skip_string()) return false;
                continue;
            }
            if (c == '{' || c == '[') {
                if (depth + 1 >= kNestingBudget) return false;
                open[static_cast<std::size_t>(depth++)] = c == '{' ? '}' : ']';
            } else if (c == '}' || c == ']') {
                if (depth == 0 || open[static_cast<std::size_t>(depth - 1)] != c) return false;
                if (--depth == 0) {
                    ++p_;
                    return true;
                }
            }
            ++p_;
        }
        return false;
    }

    // A number or a literal: the characters up to the next separator.
    bool skip_scalar() {
        const char* start = p_;
        while (p_ < end_ && !is_space(*p_) && *p_ != ',' && *p_ != '}' && *p_ != ']' && *p_ != ':' && *p_ != '"' &&
               *p_ != '{' && *p_ != '[')
            ++p_;
        return p_ > start;
    }

    // The key at the current '"', decoded; false when it is not a string.
    bool read_key(std::string_view& raw, std::string& decoded, bool& escaped) {
        skip_space();
        if (p_ >= end_ || *p_ != '"') return false;
        const char* start = p_;
        if (!skip_string()) return false;
        raw = std::string_view(start + 1, static_cast<std::size_t>(p_ - start - 2));
        escaped = raw.find('\\') != std::string_view::npos;
        if (escaped) {
            auto value = parse_value(std::string_view(start, static_cast<std::size_t>(p_ - start)));
            if (!value || !value->is_string()) return false;
            decoded = value->get<std::string>();
        }
        return true;
    }

private:
    const char* p_;
    const char* end_;
};

}  // namespace

std::size_t skim_length(std::string_view text) {
    Skimmer s(text);
    return s.skip_value() ? static_cast<std::size_t>(s.position() - text.data()) : 0;
}

SkimResult skim_member(std::string_view text, std::span<const std::string_view> path) {
    Skimmer s(text);
    s.skip_space();
    if (s.at_end()) return {};
    if (s.peek() != '{') {
        // Not an object: nothing to find, but it must be JSON at all.
        if (!parse_value(text)) return {};
        return {SkimStatus::Missing, {}};
    }
    for (std::size_t level = 0; level <= path.size(); ++level) {
        s.skip_space();
        if (s.at_end()) return {};
        if (level == path.size()) {
            const char* start = s.position();
            if (!s.skip_value()) return {};
            return {SkimStatus::Found, std::string_view(start, static_cast<std::size_t>(s.position() - start))};
        }
        if (s.peek() != '{') {
            if (!s.skip_value()) return {};
            return {SkimStatus::Missing, {}};
        }
        s.consume('{');
        s.skip_space();
        if (!s.at_end() && s.peek() == '}') return {SkimStatus::Missing, {}};
        // The whole object is walked: of a repeated key the last member is the one taken.
        const char* found = nullptr;
        while (true) {
            std::string_view raw;
            std::string decoded;
            bool escaped = false;
            if (!s.read_key(raw, decoded, escaped) || !s.consume(':')) return {};
            s.skip_space();
            if ((escaped ? std::string_view(decoded) : raw) == path[level]) found = s.position();
            if (!s.skip_value()) return {};
            if (s.consume(',')) continue;
            if (s.consume('}')) break;
            return {};
        }
        if (found == nullptr) return {SkimStatus::Missing, {}};
        s.seek(found);  // descend into its value
    }
    return {};
}

}  // namespace vlx::json
