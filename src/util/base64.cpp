/*
 * Converts bytes to and from Base64 text, in the standard alphabet with padding and in the
 * URL-safe one without. Both encoders share one routine; the URL-safe decoder rewrites its input
 * as padded standard text and hands it to the strict decoder. Both decoders therefore accept a
 * single spelling of each byte string, and empty text decodes to empty bytes, not to a failure.
 */
#include "util/base64.h"

#include <cstdint>

namespace vlx {

namespace {

constexpr std::string_view kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode(std::string_view bytes, std::string_view alphabet, bool pad) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Without the unsigned step a byte above 0x7F could sign-extend and overwrite its neighbours'
    // bits in `v`.
    auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += alphabet[v & 63];
    }
    std::size_t rest = bytes.size() - i;
    // The leftover byte sits at the top of the 24 bits, so the same shifts apply: "M" (0x4D) gives
    // 0x4D0000, symbols 19 and 16, hence "TQ==".
    if (rest == 1) {
        std::uint32_t v = at(i) << 16;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        if (pad) out += "==";
    } else if (rest == 2) {
        std::uint32_t v = at(i) << 16 | at(i + 1) << 8;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        if (pad) out += '=';
    }
    return out;
}

int symbol(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string base64_encode(std::string_view bytes) { return encode(bytes, kStandard, true); }

std::string base64url_encode_nopad(std::string_view bytes) { return encode(bytes, kUrlSafe, false); }

std::optional<std::string> base64_decode_strict(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int s[4];
        std::size_t padding = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            char c = text[i + k];
            if (c == '=') {
                // Padding only in the last group, in its last one or two places.
                if (!last || k < 2) return std::nullopt;
                ++padding;
                s[k] = 0;
                continue;
            }
            // A symbol after padding, as in "TQ=A", is refused.
            if (padding != 0) return std::nullopt;
            s[k] = symbol(c);
            if (s[k] < 0) return std::nullopt;
        }
        std::uint32_t v = static_cast<std::uint32_t>(s[0]) << 18 | static_cast<std::uint32_t>(s[1]) << 12 |
                          static_cast<std::uint32_t>(s[2]) << 6 | static_cast<std::uint32_t>(s[3]);
        out += static_cast<char>(v >> 16 & 0xFF);
        if (padding == 2) {
            // "TR==" gives 0x4D1000: its low 16 bits are not zero, so it is refused, although its
            // first byte equals that of "TQ==".
            if ((v & 0xFFFF) != 0) return std::nullopt;  // stray bits in the last symbol
        } else {
            out += static_cast<char>(v >> 8 & 0xFF);
            if (padding == 1) {
                if ((v & 0xFF) != 0) return std::nullopt;
            } else {
                out += static_cast<char>(v & 0xFF);
            }
        }
    }
    return out;
}

std::optional<std::string> base64url_decode_nopad(std::string_view text) {
    // One symbol left over carries 6 bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string standard;
    standard.reserve(text.size() + 3);
    for (char c : text) {
        // These must be refused here, since the strict decoder would take them as valid after the
        // rewrite.
        if (c == '+' || c == '/' || c == '=') return std::nullopt;
        standard += c == '-' ? '+' : c == '_' ? '/' : c;
    }
    while (standard.size() % 4 != 0) standard += '=';
    return base64_decode_strict(standard);
}

}  // namespace vlx
