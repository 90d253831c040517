/*
 * Parses, checks, builds and encodes URLs. Url::parse accepts just the schemes with a default port
 * listed here; it cleans the text, cuts out user info, host and port, resolves the path and stores
 * each piece already encoded, so that serialize can simply join them. parse_url_parts takes links
 * of any scheme, checks the authority without keeping it, and fills in path, query and fragment.
 * Both share the cleaning, dot-segment and encoding helpers. Query pairs use form encoding, where
 * a space is '+', and form_decode reads that back.
 */
#include "util/url.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "util/ascii.h"

namespace vlx {

namespace {

// Indexed by a value from 0 to 15; escapes come out in upper case.
constexpr char kHex[] = "0123456789ABCDEF";

// The character must be a hex digit, which the callers check first. Whatever is not 0-9 or a-f is
// taken as upper case, so 'F' gives 70 - 65 + 10 = 15.
int hex_value(char c) {
    if (is_ascii_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Each half of the byte picks one digit: 0x2F appends "%2F". The byte has to be unsigned, or a
// negative value would index outside kHex.
void append_escaped(std::string& out, unsigned char byte) {
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0f];
}

// The upper bound takes in DEL and each byte of a multi-byte UTF-8 character, so text encoded with
// this set or one built on it is plain ASCII.
bool in_c0_control_set(unsigned char c) { return c < 0x20 || c > 0x7e; }
bool in_fragment_set(unsigned char c) {
    return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
// Differs from the fragment set in escaping '#' and the single quote while leaving a backquote as
// it is.
bool in_special_query_set(unsigned char c) {
    return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
}
// A bare '?' or '#' would end the path when the URL is parsed again, so both are escaped.
bool in_path_set(unsigned char c) { return in_fragment_set(c) || c == '#' || c == '?' || c == '{' || c == '}'; }
// Adds the separators of the authority, so that a '@' or ':' inside a name or password is not
// taken for one. The range covers '[', '\', ']' and '^'.
bool in_userinfo_set(unsigned char c) {
    return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') ||
           c == '|';
}

// The predicate gets an unsigned byte because its range tests would misjudge a negative char. None
// of the sets holds '%', so an existing "%41" passes through and is not escaped twice.
template <class Pred>
std::string encode_with(std::string_view text, Pred in_set) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (in_set(c)) {
            append_escaped(out, c);
        } else {
            out += ch;
        }
    }
    return out;
}

// Doubles as the list of schemes Url::parse accepts, and a scheme added here also becomes special
// for parse_url_parts.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

// The pieces of `text` between the separators; one empty piece for empty text.
std::vector<std::string_view> split_at(std::string_view text, char separator) {
    // The pieces are views, so the characters of the text must outlive them. Empty pieces are
    // kept: "a//b" gives "a", "" and "b". There is at least one piece, which callers of back()
    // rely on.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// The input without leading and trailing C0 controls and spaces, and without tabs and newlines anywhere.
std::string clean_input(std::string_view raw) {
    while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20) raw.remove_prefix(1);
    while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20) raw.remove_suffix(1);
    // Characters may go from the middle, which a view cannot express, so a new string is built.
    std::string input;
    input.reserve(raw.size());
    for (char c : raw) {
        if (c != '\t' && c != '\n' && c != '\r') input += c;
    }
    return input;
}

// Decimal port digits up to 65535 (empty text is 0); none for anything else.
std::optional<std::uint32_t> parse_port(std::string_view digits) {
    std::uint32_t port = 0;
    for (char c : digits) {
        if (!is_ascii_digit(c)) return std::nullopt;
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
        // Testing after each digit keeps the number far from 32-bit overflow, however long the
        // text is. Leading zeros are fine: "0080" gives 80.
        if (port > 65535) return std::nullopt;
    }
    return port;
}

bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
// The length picks the spelling: 2 for "..", 4 for one escaped dot, 6 for two. Lower-casing covers
// "%2E" and "%2e" with one comparison.
bool is_double_dot(std::string_view s) {
    if (s.size() == 2) return s == "..";
    if (s.size() == 4) {
        std::string lower;
        for (char c : s) lower += ascii_lower(c);
        return lower == ".%2e" || lower == "%2e.";
    }
    if (s.size() == 6) {
        std::string lower;
        for (char c : s) lower += ascii_lower(c);
        return lower == "%2e%2e";
    }
    return false;
}

// IPv4 number: decimal, 0x hex or leading-zero octal. Returns nullopt when invalid.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    int radix = 10;
    // Both prefixes need two characters, so a lone "0" stays decimal. "0x1F" is read as 31 and
    // "017" as 15.
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        radix = 16;
        s.remove_prefix(2);
    } else if (s.size() >= 2 && s[0] == '0') {
        radix = 8;
        s.remove_prefix(1);
    }
    // Reached with nothing left only for a bare "0x" or "0X", which counts as zero.
    if (s.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : s) {
        int digit;
        if (radix == 16 && is_ascii_hex_digit(c)) {
            digit = hex_value(c);
        } else if (radix == 10 && is_ascii_digit(c)) {
            digit = c - '0';
        } else if (radix == 8 && c >= '0' && c <= '7') {
            digit = c - '0';
        } else {
            return std::nullopt;
        }
        // The limit applied after each digit keeps the value below 2^40, so this product fits in
        // 64 bits.
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        if (value > 0xffffffffffULL) value = 0xffffffffffULL;  // saturate; anything this big is invalid anyway
    }
    return value;
}

// Tells whether a host must be read as IPv4. One trailing dot is ignored. Digits that form no
// valid number, such as "09", count as well, so that parse_ipv4 refuses the host instead of it
// passing as a domain name.
bool ends_in_number(std::string_view host) {
    auto parts = split_at(host, '.');
    if (parts.back().empty()) {
        // An empty host is one empty piece; removing it would leave nothing for back().
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    if (is_ascii_digits(last)) return true;
    return parse_ipv4_number(last).has_value();
}

// Takes one to four numbers and writes dotted decimal. The last number fills the bytes the others
// leave: in "127.1" the 1 covers three bytes, which gives 127.0.0.1.
ValueOrMessage<std::string> parse_ipv4(std::string_view host) {
    using R = ValueOrMessage<std::string>;
    auto parts = split_at(host, '.');
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return R::failure("invalid IPv4 address");
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n) return R::failure("invalid IPv4 address");
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return R::failure("invalid IPv4 address");
    }
    // With n numbers the last one has 5 - n bytes: alone it may reach 2^32 - 1, as the fourth it
    // may reach 255.
    std::uint64_t limit = 1ULL << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return R::failure("invalid IPv4 address");
    std::uint64_t address = numbers.back();
    // The first number goes into the top byte: "10.1.2" is 2 + (10 << 24) + (1 << 16), or
    // 10.1.0.2.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", static_cast<unsigned>((address >> 24) & 0xff),
                  static_cast<unsigned>((address >> 16) & 0xff), static_cast<unsigned>((address >> 8) & 0xff),
                  static_cast<unsigned>(address & 0xff));
    return std::string(buffer);
}

// The segments of a hierarchical path, the leading "/" and dot segments resolved and the
// characters outside the path set percent-encoded. A special scheme's path also takes "\\"
// for "/".
std::vector<std::string> resolve_path(std::string_view raw, bool special) {
    // A copy, since backslashes may be replaced; the segments below are views into it.
    std::string path(raw);
    if (special) {
        for (char& c : path) {
            if (c == '\\') c = '/';
        }
    }
    // Left in place, the leading slash would yield an empty first segment, and "/a" would come out
    // as "//a".
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    std::vector<std::string> out;
    auto segments = split_at(path, '/');
    for (std::size_t i = 0; i < segments.size(); ++i) {
        std::string_view segment = segments[i];
        bool last = i + 1 == segments.size();
        if (is_double_dot(segment)) {
            // There is nothing above the root, so "/../a" gives "/a".
            if (!out.empty()) out.pop_back();
            // A final dot segment names a directory, and the empty segment keeps its slash:
            // "/a/b/.." becomes "/a/".
            if (last) out.emplace_back();
        } else if (is_single_dot(segment)) {
            if (last) out.emplace_back();
        } else {
            out.push_back(encode_with(segment, in_path_set));
        }
    }
    return out;
}

// "/" followed by the segments joined with "/".
std::string join_path(const std::vector<std::string>& segments) {
    std::string out;
    for (const auto& segment : segments) {
        out += '/';
        out += segment;
    }
    return out.empty() ? "/" : out;
}

// Parses the inside of "[...]" and returns the serialized address with brackets.
std::optional<std::string> parse_ipv6(std::string_view input) {
    // All pieces start at zero, so those skipped by "::" need no writing. piece_index is the next
    // piece to fill; compress is the index where the pieces after "::" begin, or -1 while none was
    // seen.
    std::array<std::uint16_t, 8> address{};
    int piece_index = 0;
    int compress = -1;
    std::size_t i = 0;
    const std::size_t n = input.size();
    if (n > 0 && input[0] == ':') {
        if (n < 2 || input[1] != ':') return std::nullopt;
        i = 2;
        compress = ++piece_index;
    }
    while (i < n) {
        // Eight pieces are filled, and another would be written past the array.
        if (piece_index == 8) return std::nullopt;
        if (input[i] == ':') {
            // With a second "::" it would be unclear how many zeros each one stands for.
            if (compress != -1) return std::nullopt;
            ++i;
            compress = ++piece_index;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        // Four digits at most keep the value within 16 bits; a fifth one fails the colon test
        // below.
        while (length < 4 && i < n && is_ascii_hex_digit(input[i])) {
            value = value * 16 + static_cast<unsigned>(hex_value(input[i]));
            ++i;
            ++length;
        }
        if (i < n && input[i] == '.') {
            if (length == 0) return std::nullopt;
            // The digits just read as hex are the first decimal number of an IPv4 tail, so step
            // back and read them again.
            i -= static_cast<std::size_t>(length);
            // The tail fills two pieces, so it can start at index 6 at the latest.
            if (piece_index > 6) return std::nullopt;
            int numbers_seen = 0;
            while (i < n) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (input[i] == '.' && numbers_seen < 4) {
                        ++i;
                    } else {
                        return std::nullopt;
                    }
                }
                if (i >= n || !is_ascii_digit(input[i])) return std::nullopt;
                while (i < n && is_ascii_digit(input[i])) {
                    int number = input[i] - '0';
                    if (ipv4_piece == -1) {
                        ipv4_piece = number;
                    } else if (ipv4_piece == 0) {
                        // A leading zero, as in "01", is refused, while a single 0 is fine.
                        return std::nullopt;
                    } else {
                        ipv4_piece = ipv4_piece * 10 + number;
                    }
                    if (ipv4_piece > 255) return std::nullopt;
                    ++i;
                }
                // Two numbers share a piece, high byte first: 192 and 168 give 192 * 256 + 168 =
                // 0xc0a8.
                address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (i < n && input[i] == ':') {
            ++i;
            // A single colon at the end lacks its piece. "1::" passes, because its second colon is
            // still ahead at this point.
            if (i >= n) return std::nullopt;
        } else if (i < n) {
            return std::nullopt;
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    if (compress != -1) {
        // Moves the pieces after "::" to the end. "::1" has its 1 at index 1, with compress 1 and
        // piece_index 2, so one swap exchanges it with the zero at index 7.
        int swaps = piece_index - compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        // Without "::" all eight pieces must be written out.
        return std::nullopt;
    }
    // Serialize: the longest run (length > 1) of zero pieces becomes "::".
    int best_start = -1;
    // Starting at 1 with a strict comparison leaves a lone zero piece as "0" and lets the first of
    // two equally long runs win.
    int best_len = 1;
    for (int s = 0; s < 8;) {
        if (address[s] != 0) {
            ++s;
            continue;
        }
        int e = s;
        while (e < 8 && address[e] == 0) ++e;
        if (e - s > best_len) {
            best_start = s;
            best_len = e - s;
        }
        s = e;
    }
    std::string out = "[";
    bool ignore0 = false;
    for (int p = 0; p < 8; ++p) {
        if (ignore0 && address[p] == 0) continue;
        ignore0 = false;
        if (p == best_start) {
            // Past the start, the piece before has already written one colon, so one more makes
            // "::".
            out += (p == 0) ? "::" : ":";
            ignore0 = true;
            continue;
        }
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%x", address[p]);
        out += buffer;
        if (p != 7) out += ':';
    }
    out += ']';
    return out;
}

// Returns the host as Url stores it: a bracketed IPv6 address, dotted decimal, or a lower-case
// ASCII domain.
ValueOrMessage<std::string> parse_host(std::string_view input) {
    using R = ValueOrMessage<std::string>;
    if (!input.empty() && input.front() == '[') {
        // A lone "[" fails here too, which keeps the size - 2 below from wrapping around.
        if (input.back() != ']') return R::failure("invalid IPv6 address");
        auto v6 = parse_ipv6(input.substr(1, input.size() - 2));
        if (!v6) return R::failure("invalid IPv6 address");
        return *v6;
    }
    // Decoding comes before the checks so that escaped separators are caught: "a%2Fb" becomes
    // "a/b" and is refused.
    std::string domain = percent_decode(input);
    std::string ascii;
    for (char ch : domain) {
        auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) return R::failure("invalid international domain name");
        ascii += ascii_lower(ch);
    }
    if (ascii.empty()) return R::failure("empty host");
    for (char ch : ascii) {
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == '#' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' || c == '@' || c == '[' ||
            c == '\\' || c == ']' || c == '^' || c == '|' || c == '%' || c == 0x7f) {
            return R::failure("invalid domain character");
        }
    }
    // Other spellings of an address end up alike: "0x7F.1" is stored as 127.0.0.1.
    if (ends_in_number(ascii)) return parse_ipv4(ascii);
    return ascii;
}

// -- Checks of links of any scheme ------------------------------------------

bool is_special_scheme(std::string_view scheme) { return default_port(scheme).has_value() || scheme == "file"; }

bool valid_ipv6_literal(std::string_view inner) {
    if (inner.empty()) return false;
    for (char c : inner) {
        if (!is_ascii_hex_digit(c) && c != ':' && c != '.') return false;
    }
    return inner.find(':') != std::string_view::npos;
}

// Only answers yes or no. For a special scheme the host is decoded and checked as a domain or IPv4
// address; for other schemes it is searched for forbidden characters as written, with escapes left
// unread.
bool valid_host(std::string_view host, bool special) {
    if (!host.empty() && host.front() == '[') {
        return host.size() >= 2 && host.back() == ']' && valid_ipv6_literal(host.substr(1, host.size() - 2));
    }
    // The length is given because the text starts with a NUL, which would otherwise end it at
    // once.
    constexpr std::string_view kForbiddenHost = std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17);
    if (!special) {
        for (char c : host) {
            if (kForbiddenHost.find(c) != std::string_view::npos) return false;
        }
        return true;
    }
    std::string domain = percent_decode(host);
    if (domain.empty()) return false;
    for (char c : domain) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '%' || kForbiddenHost.find(c) != std::string_view::npos) return false;
    }
    std::string lowered = ascii_lowercase(domain);
    if (ends_in_number(lowered)) return parse_ipv4(lowered).ok();
    return true;
}

// Checks "[userinfo@]host[:port]".
bool valid_authority(std::string_view authority, bool special, bool host_may_be_empty) {
    // The last '@' ends the user info. Once there is one, a host must follow, even where
    // host_may_be_empty is true.
    std::size_t at = authority.rfind('@');
    std::string_view host_port = authority;
    if (at != std::string_view::npos) {
        host_port = authority.substr(at + 1);
        if (host_port.empty()) return false;
    }
    std::string_view host = host_port;
    std::size_t bracket_end = host_port.rfind(']');
    std::size_t colon = host_port.rfind(':');
    // A colon before the closing bracket belongs to the IPv6 address: "[::1]" has no port,
    // "[::1]:80" has one.
    if (colon != std::string_view::npos && (bracket_end == std::string_view::npos || colon > bracket_end)) {
        host = host_port.substr(0, colon);
        // Empty digits count as 0, so "host:" passes.
        if (!parse_port(host_port.substr(colon + 1))) return false;
        if (host.empty()) return false;
    }
    if (host.empty()) return host_may_be_empty;
    return valid_host(host, special);
}

}  // namespace

// Since a space becomes '+', a real '+' has to become "%2B". Unlike the path encoders, this one
// also escapes '~' and leaves '*' alone.
std::string form_urlencode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (is_ascii_alpha(ch) || is_ascii_digit(ch) || ch == '*' || ch == '-' || ch == '.' || ch == '_') {
            out += ch;
        } else if (ch == ' ') {
            out += '+';
        } else {
            append_escaped(out, c);
        }
    }
    return out;
}

std::string file_url_of_path(std::string_view absolute_path) {
    std::string out = "file://";
    std::size_t start = 0;
    // Including the end position yields a last, empty component for "/a/", which keeps its closing
    // slash.
    while (start <= absolute_path.size()) {
        std::size_t end = absolute_path.find('/', start);
        if (end == std::string_view::npos) end = absolute_path.size();
        if (start > 0) out += '/';
        for (char ch : absolute_path.substr(start, end - start)) {
            if (is_ascii_alpha(ch) || is_ascii_digit(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
                out += ch;
            } else {
                append_escaped(out, static_cast<unsigned char>(ch));
            }
        }
        start = end + 1;
    }
    return out;
}

// Both '/' and '%' are escaped, so "a/b" becomes "a%2Fb" and does not start a new segment, and
// "50%" becomes "50%25".
std::string encode_path_segment(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        if (is_ascii_alpha(ch) || is_ascii_digit(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
            out += ch;
        } else {
            append_escaped(out, static_cast<unsigned char>(ch));
        }
    }
    // A segment that is only dots would be resolved away by any URL parser.
    if (out == ".") return "%2E";
    if (out == "..") return "%2E%2E";
    return out;
}

// A '%' without two hex digits is copied as it stands. Text is decoded once: "%2541" gives "%41",
// not "A". The result can hold any byte, also NUL or invalid UTF-8.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex_digit(text[i + 1]) &&
            is_ascii_hex_digit(text[i + 2])) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The Url is filled step by step and returned only after each step has succeeded, so callers get a
// complete one or a message.
ValueOrMessage<Url> Url::parse(std::string_view raw) {
    auto fail = [](const char* message) { return ValueOrMessage<Url>::failure(message); };

    std::string input = clean_input(raw);

    Url url;
    std::size_t i = 0;
    if (input.empty() || !is_ascii_alpha(input[0])) return fail("relative URL without a base");
    while (i < input.size() && (is_ascii_alpha(input[i]) || is_ascii_digit(input[i]) || input[i] == '+' ||
                                input[i] == '-' || input[i] == '.')) {
        url.scheme_ += ascii_lower(input[i]);
        ++i;
    }
    if (i >= input.size() || input[i] != ':') return fail("relative URL without a base");
    ++i;
    // This check also makes it valid to dereference default_port for the port further down. "file"
    // is refused here.
    if (!default_port(url.scheme_)) return fail("unsupported URL scheme");

    // Any run of slashes or backslashes introduces the authority.
    while (i < input.size() && (input[i] == '/' || input[i] == '\\')) ++i;
    std::size_t authority_end = i;
    while (authority_end < input.size() && input[authority_end] != '/' && input[authority_end] != '\\' &&
           input[authority_end] != '?' && input[authority_end] != '#') {
        ++authority_end;
    }
    // A view into the cleaned input, which must stay unchanged while the views are in use; the
    // encoders copy what is kept.
    std::string_view authority(input.data() + i, authority_end - i);
    // Only the last '@' separates, so in "a@b@host" the name is "a@b", stored as "a%40b".
    std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        std::string_view userinfo = authority.substr(0, at);
        std::size_t colon = userinfo.find(':');
        url.username_ = encode_with(userinfo.substr(0, colon), in_userinfo_set);
        if (colon != std::string_view::npos) url.password_ = encode_with(userinfo.substr(colon + 1), in_userinfo_set);
        authority.remove_prefix(at + 1);
    }
    // Split host and port at the last colon outside brackets.
    std::string_view host_text = authority;
    std::optional<std::string_view> port_text;
    bool in_brackets = false;
    // The scan stops at the first colon outside brackets. In "h:1:2" the port text is therefore
    // "1:2", which parse_port refuses.
    for (std::size_t k = 0; k < authority.size(); ++k) {
        if (authority[k] == '[') in_brackets = true;
        if (authority[k] == ']') in_brackets = false;
        if (authority[k] == ':' && !in_brackets) {
            host_text = authority.substr(0, k);
            port_text = authority.substr(k + 1);
            break;
        }
    }
    if (host_text.empty()) return fail("empty host");
    auto host = parse_host(host_text);
    if (!host) return ValueOrMessage<Url>::failure(host.message());
    url.host_ = std::move(host).value();
    // A colon with nothing after it means the default port.
    if (port_text && !port_text->empty()) {
        auto port = parse_port(*port_text);
        if (!port) return fail("invalid port number");
        if (*port != *default_port(url.scheme_)) url.port_ = static_cast<std::uint16_t>(*port);
    }

    // Path.
    i = std::min(input.find_first_of("?#", authority_end), input.size());
    // The path text is empty or starts with a slash or backslash. Empty text still yields one
    // empty segment, so the path becomes "/".
    url.segments_ = resolve_path(std::string_view(input).substr(authority_end, i - authority_end), true);
    if (i < input.size() && input[i] == '?') {
        ++i;
        std::size_t hash = input.find('#', i);
        std::string_view q(input.data() + i, (hash == std::string::npos ? input.size() : hash) - i);
        url.query_ = encode_with(q, in_special_query_set);
        // Advances by the length of the raw query, not the encoded one, because i indexes the
        // input.
        i += q.size();
    }
    if (i < input.size() && input[i] == '#') {
        ++i;
        url.fragment_ = encode_with(std::string_view(input).substr(i), in_fragment_set);
    }
    return url;
}

// port_ is set only when it differs from the default; 0 stands for a scheme without one, which
// parse does not let through.
std::uint16_t Url::port_or_default() const { return port_ ? *port_ : default_port(scheme_).value_or(0); }

std::string Url::path() const { return join_path(segments_); }

// Form encoding escapes '&' and '=' inside the texts, so they cannot split the pair: "q" with "a
// b&c" adds "q=a+b%26c".
void Url::append_query_pair(std::string_view name, std::string_view value) {
    std::string pair = form_urlencode(name) + "=" + form_urlencode(value);
    if (!query_ || query_->empty()) {
        query_ = std::move(pair);
    } else {
        *query_ += '&';
        *query_ += pair;
    }
}

// Nothing is encoded here, since the pieces were stored encoded; encoding again could alter them.
std::string Url::serialize() const {
    std::string out = scheme_ + "://";
    if (!username_.empty() || !password_.empty()) {
        out += username_;
        if (!password_.empty()) out += ":" + password_;
        out += '@';
    }
    out += host_;
    if (port_) {
        out += ':';
        out += std::to_string(*port_);
    }
    out += path();
    // Tests for presence, not length, so a bare '?' or '#' in the input survives.
    if (query_) out += "?" + *query_;
    if (fragment_) out += "#" + *fragment_;
    return out;
}

// The scheme decides how the rest is read: whether backslashes count as slashes, whether a host is
// required, and whether the path has segments at all.
std::optional<UrlParts> parse_url_parts(std::string_view raw) {
    std::string input = clean_input(raw);
    if (input.empty() || !is_ascii_alpha(input[0])) return std::nullopt;
    std::size_t colon = 1;
    while (colon < input.size() && input[colon] != ':') {
        char c = input[colon];
        if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        ++colon;
    }
    if (colon >= input.size()) return std::nullopt;
    std::string scheme = ascii_lowercase(std::string_view(input).substr(0, colon));
    std::string_view rest = std::string_view(input).substr(colon + 1);
    bool special = is_special_scheme(scheme);

    // Split off the fragment and the query.
    UrlParts url;
    // The fragment is cut off first, because a '?' after the '#' belongs to it.
    std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        url.fragment = encode_with(rest.substr(hash + 1), in_fragment_set);
        rest = rest.substr(0, hash);
    }
    std::size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        // Kept as written, unlike the query in Url, which is encoded.
        url.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }

    auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };
    // Any run of slashes, even none, leads to a host that must not be empty: "https:host/a" has
    // the path "/a".
    if (special && scheme != "file") {
        std::size_t i = 0;
        while (i < rest.size() && is_slash(rest[i])) ++i;
        rest.remove_prefix(i);
        std::size_t auth_end = 0;
        while (auth_end < rest.size() && !is_slash(rest[auth_end])) ++auth_end;
        if (!valid_authority(rest.substr(0, auth_end), true, false)) return std::nullopt;
        url.path = join_path(resolve_path(rest.substr(auth_end), true));
    } else if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1])) {
        rest.remove_prefix(2);
        std::size_t auth_end = 0;
        while (auth_end < rest.size() && !is_slash(rest[auth_end])) ++auth_end;
        if (!valid_authority(rest.substr(0, auth_end), special, true)) return std::nullopt;
        url.path = join_path(resolve_path(rest.substr(auth_end), special));
    } else if (special || (!rest.empty() && rest[0] == '/')) {
        // A "file" path counts as hierarchical even without a leading slash, so "file:a/../b"
        // gives "/b".
        url.path = join_path(resolve_path(rest, special));
    } else {
        // No segments are resolved, so "urn:a:b" keeps "a:b".
        url.path = encode_with(rest, in_c0_control_set);  // opaque path
    }
    return url;
}

// Splits the raw text and decodes last, so an escaped "%26" or "%3D" stays inside its name or
// value.
std::vector<std::pair<std::string, std::string>> form_decode(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (auto piece : split_at(query, '&')) {
        if (piece.empty()) continue;
        std::size_t eq = piece.find('=');
        // Without '=' the whole piece is the name and the value is empty. Only the first '='
        // splits: "k=a=b" has the value "a=b".
        std::string name(piece.substr(0, eq));
        std::string value(eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1));
        // Must come before percent_decode, or "%2B" would first turn into '+' and then into a
        // space.
        for (char& c : name) {
            if (c == '+') c = ' ';
        }
        for (char& c : value) {
            if (c == '+') c = ' ';
        }
        pairs.emplace_back(percent_decode(name), percent_decode(value));
    }
    return pairs;
}

}  // namespace vlx
