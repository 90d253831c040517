#include "json/skim.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <nlohmann/json.hpp>

#include "json/bit_blocks.h"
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

// ---------------------------------------------------------------------------
// The structure of the text 64 bytes at a time, as masks with bit i for byte i of the block: which
// bytes are quotes, backslashes and brackets, and then which lie inside strings. A value is passed
// over a block at a time, looking only at its brackets outside strings.

constexpr std::size_t kBlock = 64;

struct BlockBits {
    std::uint64_t quote = 0;      // '"'
    std::uint64_t backslash = 0;  // '\\'
    std::uint64_t bracket = 0;    // '{', '}', '[' or ']'
};

// The masks of the 64 bytes at `p`.
BlockBits block_bits(const char* p) {
    BlockBits bits;
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    const __m128i fold = _mm_set1_epi8(0x20);
    auto mask = [](__m128i hits) {
        return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(hits)));
    };
    for (std::size_t part = 0; part < kBlock / 16; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
        const __m128i folded = _mm_or_si128(bytes, fold);
        const auto shift = static_cast<unsigned>(16 * part);
        bits.quote |= mask(_mm_cmpeq_epi8(bytes, quote)) << shift;
        bits.backslash |= mask(_mm_cmpeq_epi8(bytes, backslash)) << shift;
        bits.bracket |= mask(_mm_or_si128(_mm_cmpeq_epi8(folded, open), _mm_cmpeq_epi8(folded, close))) << shift;
    }
#else
    for (std::size_t i = 0; i < kBlock; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        const char c = p[i];
        if (c == '"') bits.quote |= bit;
        if (c == '\\') bits.backslash |= bit;
        if (c == '{' || c == '}' || c == '[' || c == ']') bits.bracket |= bit;
    }
#endif
    return bits;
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
            if (end_ - q < 2) return false;  // nothing left for the backslash to escape
            q += 2;                          // the backslash and the byte it escapes
        }
        p_ = q + 1;
        return true;
    }

    // Past one value of any kind, checking only strings and brackets. `outer` arrays and objects
    // are open around it: they count against the nesting budget.
    bool skip_value(int outer = 0) {
        skip_space();
        if (p_ >= end_) return false;
        const char c = *p_;
        if (c == '"') return skip_string();
        if (c != '{' && c != '[') return skip_scalar();
        const char* start = p_;
        switch (skip_brackets_by_blocks(outer)) {
            case Pass::Closed: return true;
            case Pass::Broken: return false;
            case Pass::Unsure: break;
        }
        p_ = start;
        return skip_brackets(outer);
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
    enum class Pass { Closed, Broken, Unsure };

    // Past the array or object at the current bracket, a stop at each bracket and string.
    bool skip_brackets(int outer) {
        std::array<char, kNestingBudget> closers{};
        int depth = 0;
        while (true) {
            p_ = next_structural(p_, end_);
            if (p_ >= end_) return false;
            const char c = *p_;
            if (c == '"') {
                if (!skip_string()) return false;
                continue;
            }
            if (c == '{' || c == '[') {
                if (outer + depth + 1 >= kNestingBudget) return false;
                closers[static_cast<std::size_t>(depth++)] = static_cast<char>(c + 2);  // '}' or ']'
            } else if (closers[static_cast<std::size_t>(--depth)] != c) {
                return false;
            } else if (depth == 0) {
                ++p_;
                return true;
            }
            ++p_;
        }
    }

    // The same walk a block at a time: the strings are found by the masks, and only the brackets
    // outside them are looked at. The masks take a backslash to escape the byte after it wherever
    // it stands, where the walk above takes it so only inside a string: a block with a backslash
    // outside strings is Unsure, for that walk to take over, as it is before any such backslash
    // that the two agree.
    Pass skip_brackets_by_blocks(int outer) {
        std::array<char, kNestingBudget> closers{};
        int depth = 0;
        std::uint64_t escape_carry = 0;
        std::uint64_t inside = 0;  // all ones when the block before ended inside a string
        std::array<char, kBlock> last{};
        const auto length = static_cast<std::size_t>(end_ - p_);
        for (std::size_t offset = 0; offset < length; offset += kBlock) {
            const char* block = p_ + offset;
            const char* bytes = block;
            if (length - offset < kBlock) {  // the last block, filled up with spaces
                last.fill(' ');
                std::memcpy(last.data(), block, length - offset);
                bytes = last.data();
            }
            const BlockBits bits = block_bits(bytes);
            std::uint64_t quotes = bits.quote;
            if ((bits.backslash | escape_carry) != 0) quotes &= ~blocks::escaped_bytes(bits.backslash, escape_carry);
            const std::uint64_t in_string = blocks::prefix_xor(quotes) ^ inside;
            inside = static_cast<std::uint64_t>(static_cast<std::int64_t>(in_string) >> 63);
            if ((bits.backslash & ~in_string) != 0) return Pass::Unsure;
            for (std::uint64_t brackets = bits.bracket & ~in_string; brackets != 0; brackets &= brackets - 1) {
                const auto at = static_cast<std::size_t>(__builtin_ctzll(brackets));
                const char c = bytes[at];
                if (c == '{' || c == '[') {
                    if (outer + depth + 1 >= kNestingBudget) return Pass::Broken;
                    closers[static_cast<std::size_t>(depth++)] = static_cast<char>(c + 2);
                } else if (closers[static_cast<std::size_t>(--depth)] != c) {
                    return Pass::Broken;
                } else if (depth == 0) {
                    p_ = block + at + 1;
                    return Pass::Closed;
                }
            }
        }
        return Pass::Broken;
    }

    const char* p_;
    const char* end_;
};

// The member at `path[level]` and on, within the object at the current '{', which is walked to its
// end; `level` objects of the path are open around it. Of a repeated key the last member counts,
// and the object of each one of the path is walked as it is reached, so the text is walked once:
// an earlier one, later replaced, is walked no less, as a member passed over is. A member that is
// not walked whole as an object of members (Malformed) is then passed over as any other value,
// to find its end: it counts only when no later member replaces it.
SkimResult walk_object(Skimmer& s, std::span<const std::string_view> path, std::size_t level) {
    const int outer = static_cast<int>(level);
    s.consume('{');
    s.skip_space();
    if (!s.at_end() && s.peek() == '}') {
        s.consume('}');
        return {SkimStatus::Missing, {}};
    }
    SkimResult found{SkimStatus::Missing, {}};
    while (true) {
        std::string_view raw;
        std::string decoded;
        bool escaped = false;
        if (!s.read_key(raw, decoded, escaped) || !s.consume(':')) return {};
        s.skip_space();
        const char* value = s.position();
        if ((escaped ? std::string_view(decoded) : raw) != path[level]) {
            if (!s.skip_value(outer)) return {};
        } else if (level + 1 == path.size()) {
            if (!s.skip_value(outer)) return {};
            found = {SkimStatus::Found, std::string_view(value, static_cast<std::size_t>(s.position() - value))};
        } else if (s.at_end() || s.peek() != '{') {
            if (!s.skip_value(outer)) return {};
            found = {SkimStatus::Missing, {}};
        } else {
            found = walk_object(s, path, level + 1);
            if (found.status == SkimStatus::Malformed) {
                s.seek(value);
                if (!s.skip_value(outer)) return {};
            }
        }
        if (s.consume(',')) continue;
        if (s.consume('}')) return found;
        return {};
    }
}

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
    if (path.empty()) {
        const char* start = s.position();
        if (!s.skip_value()) return {};
        return {SkimStatus::Found, std::string_view(start, static_cast<std::size_t>(s.position() - start))};
    }
    return walk_object(s, path, 0);
}

}  // namespace vlx::json
