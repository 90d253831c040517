// libFuzzer target over the tolerant walk of json/skim.h, which passes over values 64 bytes at a
// time by masks of their quotes, backslashes and brackets. Its answers are held against a walk of
// the same rules written here the plain way, a byte at a time and one object of the path after
// the other: for every input the same status and the same member text, and the same length of the
// value at each of the first bracket and quote positions. The first byte of the input picks the
// path; the rest is the text.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/skim.h"

namespace {

using vlx::json::SkimResult;
using vlx::json::SkimStatus;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The plain walk over `text`, at offset `at`.
struct PlainWalk {
    std::string_view text;
    std::size_t at = 0;

    void space() {
        while (at < text.size() && is_space(text[at])) ++at;
    }
    bool eat(char c) {
        space();
        if (at >= text.size() || text[at] != c) return false;
        ++at;
        return true;
    }
    // At a '"': past the closing quote, a backslash taking the byte after it.
    bool string() {
        for (++at; at < text.size(); ++at) {
            if (text[at] == '\\') {
                ++at;
            } else if (text[at] == '"') {
                ++at;
                return true;
            }
        }
        return false;
    }
    bool value() {
        space();
        if (at >= text.size()) return false;
        const char first = text[at];
        if (first == '"') return string();
        if (first != '{' && first != '[') {
            const std::size_t start = at;
            while (at < text.size() && !is_space(text[at]) &&
                   std::string_view(",}]:\"{[").find(text[at]) == std::string_view::npos) {
                ++at;
            }
            return at > start;
        }
        std::string open;  // the brackets open, innermost last
        while (at < text.size()) {
            const char c = text[at];
            if (c == '"') {
                if (!string()) return false;
                continue;
            }
            ++at;
            if (c == '{' || c == '[') {
                if (open.size() + 1 >= static_cast<std::size_t>(vlx::json::kNestingBudget)) return false;
                open.push_back(c);
            } else if (c == '}' || c == ']') {
                if (open.empty() || open.back() != (c == '}' ? '{' : '[')) return false;
                open.pop_back();
                if (open.empty()) return true;
            }
        }
        return false;
    }
    std::optional<std::string> key() {
        space();
        if (at >= text.size() || text[at] != '"') return std::nullopt;
        const std::size_t start = at;
        if (!string()) return std::nullopt;
        const std::string_view raw = text.substr(start + 1, at - start - 2);
        if (raw.find('\\') == std::string_view::npos) return std::string(raw);
        auto decoded = vlx::json::parse_value(text.substr(start, at - start));
        if (!decoded || !decoded->is_string()) return std::nullopt;
        return decoded->get<std::string>();
    }
};

// The member found the plain way: each object of the path walked to its end for the last member
// of the key, then that member's value walked the same way.
SkimResult plain_member(std::string_view text, std::span<const std::string_view> path) {
    PlainWalk w{text};
    w.space();
    if (w.at >= text.size()) return {};
    if (text[w.at] != '{') return {vlx::json::parse_value(text) ? SkimStatus::Missing : SkimStatus::Malformed, {}};
    for (const std::string_view want : path) {
        w.space();
        if (w.at >= text.size()) return {};
        if (text[w.at] != '{') return {w.value() ? SkimStatus::Missing : SkimStatus::Malformed, {}};
        ++w.at;
        w.space();
        if (w.at < text.size() && text[w.at] == '}') return {SkimStatus::Missing, {}};
        std::optional<std::size_t> last;
        do {
            auto key = w.key();
            if (!key || !w.eat(':')) return {};
            w.space();
            if (*key == want) last = w.at;
            if (!w.value()) return {};
        } while (w.eat(','));
        if (!w.eat('}')) return {};
        if (!last) return {SkimStatus::Missing, {}};
        w.at = *last;
    }
    w.space();
    const std::size_t start = w.at;
    if (!w.value()) return {};
    return {SkimStatus::Found, text.substr(start, w.at - start)};
}

bool same(const SkimResult& a, const SkimResult& b) {
    return a.status == b.status && a.value.data() == b.value.data() && a.value.size() == b.value.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    constexpr std::string_view kKeys[] = {"a", "b", "components", "paths"};
    std::array<std::string_view, 4> path{};
    const std::size_t depth = data[0] % 5;
    for (std::size_t i = 0; i < depth; ++i) path[i] = kKeys[(data[0] >> (i + 2)) % 4];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const auto keys = std::span<const std::string_view>(path.data(), depth);
    if (!same(vlx::json::skim_member(text, keys), plain_member(text, keys))) std::abort();

    std::size_t starts = 0;
    for (std::size_t at = 0; at < text.size() && starts < 64; ++at) {
        const char c = text[at];
        if (c != '{' && c != '[' && c != '"') continue;
        ++starts;
        PlainWalk w{text.substr(at)};
        if (vlx::json::skim_length(text.substr(at)) != (w.value() ? w.at : 0)) std::abort();
    }
    return 0;
}
