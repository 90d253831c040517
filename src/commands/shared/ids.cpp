/*
 * Turns command-line text into checked IDs, counts, select options and sort orders, returning
 * either an owned value or a message for the user. ID text takes one of two routes: a strict check
 * that wants a hyphenated UUID and keeps its spelling, or parse_id_or_url, which reads the last
 * path segment and returns lower case with hyphens. parse_link starts from that second route, then
 * has the URL helpers split the text so that it can look for further IDs in the fragment and
 * query. The page and ID-or-URL parsers at the end choose among those IDs. No state is kept
 * between calls.
 */
#include "commands/shared/ids.h"

#include <array>
#include <limits>
#include <vector>

#include "util/ascii.h"

namespace vlx {
namespace ids {

namespace {

bool all_hex(std::string_view text) {
    for (char c : text) {
        if (!is_ascii_hex_digit(c)) return false;
    }
    return true;
}

// 32 hexadecimal digits → lower-case 8-4-4-4-12.
std::string hyphenate(std::string_view digits) {
    // The caller must have checked that there are exactly 32 hexadecimal digits, since nothing is
    // tested here. The result is then 32 digits plus 4 hyphens, the 36 characters reserved.
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // These positions count input digits, not output characters. The second hyphen goes before
        // digit 12 but lands at output position 13, because one hyphen is already written.
        if (i == 8 || i == 12 || i == 16 || i == 20) out.push_back('-');
        out.push_back(ascii_lower(digits[i]));
    }
    return out;
}

// Decodes one UTF-8 sequence at `pos`; returns its length, or 0 when invalid.
std::size_t decode_utf8(std::string_view text, std::size_t pos, char32_t& out) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative and pass the
    // ASCII test below. `pos` must lie inside the text.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t len;
    char32_t cp;
    // The smallest code point that needs this many bytes. It lets the final check refuse overlong
    // forms: C0 80 decodes to 0, which is below 0x80.
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its continuation bytes are read.
    if (pos + len > text.size()) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past the Unicode range; F4 90 80 80, for
    // example, gives 0x110000. `out` is written only after this check, so it is unchanged on
    // failure.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    out = cp;
    return len;
}

// The start of the code point that ends just before `end`, or `end` when the
// bytes before it are no valid sequence.
std::size_t previous_code_point(std::string_view text, std::size_t end, char32_t& out) {
    // Tries lengths from 1 to 4 and requires the decoded sequence to end exactly at `end`. For C3
    // A9, the single byte A9 is no valid start, so the second try with both bytes succeeds. With
    // `end` at 0 the loop is skipped and 0 comes back.
    for (std::size_t len = 1; len <= 4 && len <= end; ++len) {
        std::size_t start = end - len;
        char32_t cp;
        if (decode_utf8(text, start, cp) == len) {
            out = cp;
            return start;
        }
    }
    return end;
}

// -- Absolute URL parsing (the parts of the URL Standard that links need) ----

struct AbsoluteUrl {
    // Holds a path with dot segments resolved, or the opaque text after the scheme when that text
    // has no leading slash and the scheme is not special.
    std::string path;
    // Empty and absent differ: a URL ending in "?" has an empty query, one without "?" has none.
    // The text stays undecoded for form_decode.
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

bool is_special_scheme(std::string_view scheme) {
    // The comparison is case-sensitive, so callers pass the scheme in lower case. A special scheme
    // makes a backslash count as a slash and applies the stricter host rules.
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

// The result serves both as a value and as a test: callers treat a negative number as "not a
// hexadecimal digit".
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" without two hexadecimal digits after it is copied as it stands, so malformed input
        // passes through instead of failing. The decoded bytes need not be valid UTF-8.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Percent-encodes C0 controls, bytes above 0x7E and the listed characters.
std::string percent_encode(std::string_view text, std::string_view extra) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // "%" is encoded only if the caller lists it, so escapes already in the text are not
        // encoded twice: "%20" stays "%20".
        if (c < 0x20 || c > 0x7E || extra.find(ch) != std::string_view::npos) {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

// IPv4 number of one host part; none when it is no number.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int radix = 10;
    // The prefix selects the radix: "0x10" is 16, "010" is 8 and "10" is 10. A lone "0" is too
    // short for either prefix and is read as decimal.
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    // Only a bare "0x" or "0X" gets here empty, and it counts as zero. A part that was empty from
    // the start has already been refused.
    if (part.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : part) {
        int digit = hex_value(c);
        if (digit < 0 || digit >= radix) return std::nullopt;
        // Tested before multiplying, so the value cannot wrap round to a small number that would
        // look valid. Once at the maximum it stays there, while the remaining characters are still
        // checked as digits.
        if (value > (std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(digit)) / radix) {
            value = std::numeric_limits<std::uint64_t>::max();  // far beyond every bound below
        } else {
            value = value * radix + static_cast<std::uint64_t>(digit);
        }
    }
    return value;
}

// Returns at least one part even for empty text, which is why callers may use back() without a
// test. The parts are views into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

bool ends_in_a_number(std::string_view host) {
    auto parts = split(host, '.');
    // One trailing dot is ignored, so "1.2.3.4." is judged by "4". A host that is entirely empty
    // has a single empty part and is no number.
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    // Any run of decimal digits counts here, even "09", which ipv4_number later refuses as octal.
    // Such a host is then invalid rather than being taken for a name.
    if (!last.empty()) {
        bool digits = true;
        for (char c : last) digits = digits && is_ascii_digit(c);
        if (digits) return true;
    }
    // A hexadecimal number also counts.
    return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') && all_hex(last.substr(2));
}

bool valid_ipv4(std::string_view host) {
    auto parts = split(host, '.');
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return false;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = ipv4_number(part);
        if (!n) return false;
        numbers.push_back(*n);
    }
    // Each part but the last stands for one byte of the address.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return false;
    }
    // The last part fills the bytes that remain. With four parts the limit is 256; with two it is
    // 256 to the power 3, so "1.65536" is accepted. The part count is 1 to 4 here, so the
    // subtraction cannot wrap.
    std::uint64_t limit = 1;
    for (std::size_t i = 0; i < 5 - numbers.size(); ++i) limit *= 256;
    return numbers.back() < limit;
}

bool valid_ipv6_literal(std::string_view inner) {
    if (inner.empty()) return false;
    // Acceptance goes by character set: hexadecimal digits, colons and dots, with at least one
    // colon.
    for (char c : inner) {
        if (!is_ascii_hex_digit(c) && c != ':' && c != '.') return false;
    }
    return inner.find(':') != std::string_view::npos;
}

bool valid_host(std::string_view host, bool special) {
    if (!host.empty() && host.front() == '[') {
        return host.size() >= 2 && host.back() == ']' && valid_ipv6_literal(host.substr(1, host.size() - 2));
    }
    // The length is given explicitly because the list starts with a NUL character; built from the
    // pointer alone, the view would be empty.
    constexpr std::string_view kForbiddenHost = std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17);
    if (!special) {
        for (char c : host) {
            if (kForbiddenHost.find(c) != std::string_view::npos) return false;
        }
        return true;
    }
    // Decoding comes before the character check so that an escaped delimiter is caught too:
    // "a%2Fb" becomes "a/b" and is refused. A "%" still present afterwards comes from a malformed
    // or doubled escape and is refused as well.
    std::string domain = percent_decode(host);
    if (domain.empty()) return false;
    for (char c : domain) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '%' || kForbiddenHost.find(c) != std::string_view::npos) return false;
    }
    std::string lowered = ascii_lowercase(domain);
    if (ends_in_a_number(lowered)) return valid_ipv4(lowered);
    return true;
}

bool valid_port(std::string_view port) {
    // Leading zeros do not count towards the length, so "000080" is port 80 while "123456" is
    // refused at once. An empty port, as in "host:", is accepted.
    if (port.size() > 5 && port.find_first_not_of('0') != std::string_view::npos &&
        port.size() - port.find_first_not_of('0') > 5) {
        return false;
    }
    std::uint32_t value = 0;
    for (char c : port) {
        if (!is_ascii_digit(c)) return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) return false;
    }
    return true;
}

// Checks "[userinfo@]host[:port]".
bool valid_authority(std::string_view authority, bool special, bool host_may_be_empty) {
    // The last "@" ends the user information, so "a@b@host" has the host "host". Nothing after the
    // "@" is an error even where an empty host is allowed.
    std::size_t at = authority.rfind('@');
    std::string_view host_port = authority;
    if (at != std::string_view::npos) {
        host_port = authority.substr(at + 1);
        if (host_port.empty()) return false;
    }
    std::string_view host = host_port;
    std::size_t bracket_end = host_port.rfind(']');
    std::size_t colon = host_port.rfind(':');
    // A colon starts a port only if it comes after any closing bracket. In "[::1]" the last colon
    // belongs to the address; in "[::1]:80" it separates the port.
    if (colon != std::string_view::npos && (bracket_end == std::string_view::npos || colon > bracket_end)) {
        host = host_port.substr(0, colon);
        if (!valid_port(host_port.substr(colon + 1))) return false;
        // A port needs a host, so ":80" fails even when `host_may_be_empty` is true.
        if (host.empty()) return false;
    }
    if (host.empty()) return host_may_be_empty;
    return valid_host(host, special);
}

bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
bool is_double_dot(std::string_view s) {
    // Lower-casing first means "%2E" and "%2e" need only one spelling in the comparison.
    std::string lowered = ascii_lowercase(s);
    return lowered == ".." || lowered == ".%2e" || lowered == "%2e." || lowered == "%2e%2e";
}

// Serialises a hierarchical path with dot segments resolved.
std::string normalize_path(std::string_view raw, bool special) {
    std::string path(raw);
    if (special) {
        for (char& c : path) {
            if (c == '\\') c = '/';
        }
    }
    // The leading slash goes because each segment is written back with a slash before it; keeping
    // it would add an empty first segment. An empty path still splits into one empty segment and
    // comes out as "/".
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    std::vector<std::string> out;
    auto segments = split(path, '/');
    for (std::size_t i = 0; i < segments.size(); ++i) {
        std::string_view seg = segments[i];
        bool last = i + 1 == segments.size();
        if (is_double_dot(seg)) {
            // Going up from the root has no effect, so "/../a" becomes "/a".
            if (!out.empty()) out.pop_back();
            // A dot segment at the end leaves an empty segment, which keeps the trailing slash:
            // "/a/b/.." becomes "/a/".
            if (last) out.emplace_back();
        } else if (is_single_dot(seg)) {
            if (last) out.emplace_back();
        } else {
            out.push_back(percent_encode(seg, " \"#<>?`{}"));
        }
    }
    std::string serialized;
    for (const auto& seg : out) {
        serialized.push_back('/');
        serialized += seg;
    }
    if (serialized.empty() && special) serialized.push_back('/');
    return serialized;
}

// Gives none for text without a valid scheme, which is how parse_link tells a bare ID from a link.
// A UUID fails either at a leading digit or because no colon follows.
std::optional<AbsoluteUrl> parse_absolute_url(std::string_view raw) {
    // Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere.
    std::size_t begin = 0;
    std::size_t end = raw.size();
    while (begin < end && static_cast<unsigned char>(raw[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= 0x20) --end;
    std::string input;
    for (char c : raw.substr(begin, end - begin)) {
        if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);
    }

    if (input.empty() || !is_ascii_alpha(input[0])) return std::nullopt;
    std::size_t colon = 1;
    while (colon < input.size() && input[colon] != ':') {
        char c = input[colon];
        if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        ++colon;
    }
    if (colon >= input.size()) return std::nullopt;
    // `rest` is a view into the local `input`, so whatever goes into the result has to be copied
    // into its own string.
    std::string scheme = ascii_lowercase(std::string_view(input).substr(0, colon));
    std::string_view rest = std::string_view(input).substr(colon + 1);
    bool special = is_special_scheme(scheme);

    // Split off the fragment and the query.
    AbsoluteUrl url;
    // The fragment is cut off before the query is looked for, because a "?" after "#" belongs to
    // the fragment: "/x#a?b" has the fragment "a?b" and no query.
    std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        url.fragment = percent_encode(rest.substr(hash + 1), " \"<>`");
        rest = rest.substr(0, hash);
    }
    std::size_t question = rest.find('?');
    std::string_view query_part;
    if (question != std::string_view::npos) {
        query_part = rest.substr(question + 1);
        url.query = std::string(query_part);
        rest = rest.substr(0, question);
    }

    auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };
    if (special && scheme != "file") {
        std::size_t i = 0;
        while (i < rest.size() && is_slash(rest[i])) ++i;
        rest.remove_prefix(i);
        std::size_t auth_end = 0;
        while (auth_end < rest.size() && !is_slash(rest[auth_end])) ++auth_end;
        if (!valid_authority(rest.substr(0, auth_end), true, false)) return std::nullopt;
        url.path = normalize_path(rest.substr(auth_end), true);
    } else if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1])) {
        rest.remove_prefix(2);
        std::size_t auth_end = 0;
        while (auth_end < rest.size() && !is_slash(rest[auth_end])) ++auth_end;
        if (!valid_authority(rest.substr(0, auth_end), special, true)) return std::nullopt;
        url.path = normalize_path(rest.substr(auth_end), special);
    } else if (special || (!rest.empty() && rest[0] == '/')) {
        url.path = normalize_path(rest, special);
    } else {
        // Dot segments stay and only control characters and bytes above 0x7E are encoded, as there
        // is no hierarchy to resolve.
        url.path = percent_encode(rest, "");  // opaque path
    }
    return url;
}

// application/x-www-form-urlencoded pairs of a query.
std::vector<std::pair<std::string, std::string>> form_decode(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (auto piece : split(query, '&')) {
        // Empty pieces, as in "a=1&&b=2" or an empty query, give no pair.
        if (piece.empty()) continue;
        std::size_t eq = piece.find('=');
        // Without "=" the position is npos, so the whole piece becomes the name and the value is
        // empty.
        std::string name(piece.substr(0, eq));
        std::string value(eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1));
        // "+" is replaced before percent-decoding; the other way round, a literal plus written as
        // "%2B" would turn into a space. Splitting at "&" and "=" comes earlier still, for the
        // same reason.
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

std::string invalid_uuid_message(std::string_view value, std::string_view kind) {
    std::string message = "Invalid ";
    message += kind;
    message += " `";
    message += value;
    message += "`. Expected a UUID.";
    return message;
}

}  // namespace

bool is_white_space(char32_t c) {
    // Matches Unicode's White_Space property: a no-break space (U+00A0) pasted with an ID is
    // trimmed, while a zero-width space (U+200B) is not.
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        char32_t cp;
        std::size_t len = decode_utf8(text, begin, cp);
        // An invalid byte ends the trimming on this side and stays in the result, which is a view
        // into `text`.
        if (len == 0 || !is_white_space(cp)) break;
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        char32_t cp;
        std::size_t start = previous_code_point(text, end, cp);
        // The test against `begin` keeps the backward scan from entering the part that was already
        // trimmed in front.
        if (start == end || start < begin || !is_white_space(cp)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool is_hyphenated_uuid(std::string_view value) {
    // The length test must come first, as the loop reads all 36 positions. Digits of either case
    // pass, and the version and variant digits are not examined.
    if (value.size() != 36) return false;
    for (std::size_t i = 0; i < 36; ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? value[i] != '-' : !is_ascii_hex_digit(value[i])) return false;
    }
    return true;
}

ValueOrMessage<std::string> validate_uuid_arg(std::string_view value, std::string_view kind, std::string_view hint) {
    // The value comes back as typed, case included. Surrounding spaces, links and 32 digits
    // without hyphens are refused.
    if (is_hyphenated_uuid(value)) return std::string(value);
    std::string message = invalid_uuid_message(value, kind);
    message += " Hint: ";
    message += hint;
    return ValueOrMessage<std::string>::failure(std::move(message));
}

Status ensure_uuid_with_hint(std::string_view value, std::string_view kind, std::string_view hint) {
    if (is_hyphenated_uuid(value)) return {};
    // Unlike validate_uuid_arg, this passes the hint to the error as a separate argument instead
    // of adding it to the message.
    return CliError::other(invalid_uuid_message(value, kind), std::string(hint));
}

Status ensure_worker_id(std::string_view value) { return ensure_uuid_with_hint(value, WORKER_ID_KIND, WORKER_ID_HINT); }

Status ensure_run_id(std::string_view value) { return ensure_uuid_with_hint(value, RUN_ID_KIND, RUN_ID_HINT); }

std::optional<std::string> canonical_uuid(std::string_view text) {
    // No trimming takes place, so a single surrounding space gives none. Both accepted spellings
    // lead to the same lower-case, hyphenated form.
    if (text.size() == 32 && all_hex(text)) return hyphenate(text);
    if (is_hyphenated_uuid(text)) return ascii_lowercase(text);
    return std::nullopt;
}

std::optional<std::string> normalize_id(std::string_view text) {
    std::string_view trimmed = trim_white_space(text);
    // The form is tested before parse_id_or_url is called, because that function alone would also
    // accept a link or a title ending in an ID.
    if ((trimmed.size() == 32 && all_hex(trimmed)) || is_hyphenated_uuid(trimmed)) return parse_id_or_url(trimmed);
    return std::nullopt;
}

std::optional<std::string> parse_id_or_url(std::string_view text) {
    std::string_view s = trim_white_space(text);
    // The query and fragment go first so that an ID or slash inside them is not taken for the last
    // path segment.
    std::size_t cut = s.find_first_of("?#");
    if (cut != std::string_view::npos) s = s.substr(0, cut);
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    std::size_t slash = s.rfind('/');
    std::string_view segment = slash == std::string_view::npos ? s : s.substr(slash + 1);
    if (segment.size() == 36 && is_hyphenated_uuid(segment)) return ascii_lowercase(segment);
    if (segment.size() < 32) return std::nullopt;
    // Handles a title in front of the ID: "My-Page-" followed by 32 digits yields those digits. A
    // title followed by a hyphenated UUID gives none, since the last 32 characters then contain
    // hyphens.
    std::string_view digits = segment.substr(segment.size() - 32);
    if (!all_hex(digits)) return std::nullopt;
    // The character before the digits must be a hyphen. Without this, a run of 33 hexadecimal
    // digits would lose its first digit and pass as a different ID.
    if (segment.size() != 32 && segment[segment.size() - 33] != '-') return std::nullopt;
    return hyphenate(digits);
}

std::optional<ParsedLink> parse_link(std::string_view text) {
    // The path must hold an ID. A link with one only in its query or fragment is refused here.
    auto id = parse_id_or_url(text);
    if (!id) return std::nullopt;
    ParsedLink link;
    link.id = std::move(*id);
    auto url = parse_absolute_url(trim_white_space(text));
    // `bare` keeps its default here. That covers plain IDs and also links without a scheme, such
    // as "host/Page-" plus an ID, whose query and fragment are then not read.
    if (!url) return link;
    link.bare = false;
    if (url->fragment) link.anchor_id = normalize_id(*url->fragment);
    link.data_source_link = url->path.size() >= 4 && url->path.compare(0, 4, "/ds/") == 0;
    if (url->query) {
        for (auto& [name, value] : form_decode(*url->query)) {
            // The mere presence of "v" marks the link, even when its value is no ID. For the ID
            // itself the first usable value wins, so an unusable "v" does not block a later good
            // one.
            if (name == "v") {
                link.data_source_link = true;
                if (!link.view_id) link.view_id = normalize_id(value);
            } else if (name == "p") {
                if (!link.page_id) link.page_id = normalize_id(value);
            }
        }
    }
    return link;
}

// -- Value checks ---------------------------------------------------------

ValueOrMessage<std::string> parse_worker_id_arg(std::string_view text) {
    return validate_uuid_arg(text, WORKER_ID_KIND, WORKER_ID_HINT);
}
ValueOrMessage<std::string> parse_run_id_arg(std::string_view text) {
    return validate_uuid_arg(text, RUN_ID_KIND, RUN_ID_HINT);
}
ValueOrMessage<std::string> parse_workflow_run_id_arg(std::string_view text) {
    return validate_uuid_arg(text, WORKFLOW_RUN_ID_KIND, WORKFLOW_RUN_ID_HINT);
}
ValueOrMessage<std::string> parse_attempt_run_id_arg(std::string_view text) {
    // Attempt IDs are compared with the service's byte for byte: the service writes them in lower case.
    auto checked = validate_uuid_arg(text, ATTEMPT_RUN_ID_KIND, ATTEMPT_RUN_ID_HINT);
    if (!checked) return checked;
    std::string lowered = checked.value();
    // The other strict ID checks return the text as typed. After validation only hexadecimal
    // digits and hyphens remain, so the letters affected are A to F.
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}
ValueOrMessage<std::string> parse_app_id_arg(std::string_view text) {
    return validate_uuid_arg(text, APP_ID_KIND, APP_ID_HINT);
}
ValueOrMessage<std::string> parse_workspace_id_arg(std::string_view text) {
    return validate_uuid_arg(text, WORKSPACE_ID_KIND, WORKSPACE_ID_HINT);
}

ValueOrMessage<std::string> parse_database_id_arg(std::string_view text) {
    if (auto id = parse_id_or_url(text)) return std::move(*id);
    return ValueOrMessage<std::string>::failure(
        "Invalid database `" + std::string(text) +
        "`. Expected a Vellix data source ID or a link to a Vellix database. Hint: Copy the database link from "
        "Vellix, or run `vlx datasources resolve <database-id>` to look up its data source ID.");
}

ValueOrMessage<std::string> parse_database_or_data_source_id_arg(std::string_view text) {
    if (auto link = parse_link(text)) return std::move(link->id);
    return ValueOrMessage<std::string>::failure("Invalid database or data source `" + std::string(text) +
                                                "`. Expected a UUID or a link to a Vellix database.");
}

ValueOrMessage<std::string> parse_page_id_arg(std::string_view text) {
    // An ID in the query's "p" wins over the one in the path. For a link with path ID A and "p=B",
    // the result is B.
    if (auto link = parse_link(text)) return link->page_id ? std::move(*link->page_id) : std::move(link->id);
    return ValueOrMessage<std::string>::failure("Invalid page `" + std::string(text) +
                                                "`. Expected a Vellix page ID or a link to a Vellix page.");
}

ValueOrMessage<std::string> parse_collection_id_arg(std::string_view text) {
    auto id = normalize_id(text);
    // The comparison runs on the normalised ID, so case and missing hyphens do not affect it.
    // Links are refused, because normalize_id accepts only the ID itself.
    if (id && *id != NIL_UUID) return std::move(*id);
    return ValueOrMessage<std::string>::failure("Invalid collection ID `" + std::string(text) +
                                                "`. Expected a non-nil UUID.");
}

Status check_path_id(std::string_view kind, std::string_view id, std::string_view hint) {
    // "." and ".." are refused because URL processing resolves them as dot segments, so the
    // request path would lose the ID.
    if (id.empty() || id == "." || id == "..") {
        return CliError::usage("Invalid " + std::string(kind) + " `" + std::string(id) + "`.").with_hint(std::string(hint));
    }
    return {};
}

ValueOrMessage<std::uint64_t> parse_unsigned(std::string_view text) {
    using R = ValueOrMessage<std::uint64_t>;
    if (text.empty()) return R::failure("cannot parse integer from empty string");
    std::string_view digits = text;
    // One plus sign is allowed, and a minus sign fails below as an invalid digit. A lone "+" gets
    // a different message from empty text.
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return R::failure("invalid digit found in string");
    std::uint64_t value = 0;
    for (char c : digits) {
        if (!is_ascii_digit(c)) return R::failure("invalid digit found in string");
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since unsigned overflow would wrap silently. At
        // 1844674407370955161 a further 5 just reaches the maximum, while a 6 is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return R::failure("number too large to fit in target type");
        }
        value = value * 10 + digit;
    }
    return value;
}

ValueOrMessage<std::int64_t> parse_signed(std::string_view text) {
    using R = ValueOrMessage<std::int64_t>;
    if (text.empty()) return R::failure("cannot parse integer from empty string");
    bool negative = text.front() == '-';
    std::string_view digits = text;
    if (negative || digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return R::failure("invalid digit found in string");
    // Accumulated as a negative number, whose range is one larger.
    std::int64_t value = 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    for (char c : digits) {
        if (!is_ascii_digit(c)) return R::failure("invalid digit found in string");
        auto digit = static_cast<std::int64_t>(c - '0');
        // Division truncates towards zero, which keeps the bound exact: at -922337203685477580 a
        // further 8 reaches the lowest value, and a 9 is refused.
        if (value < (lowest + digit) / 10) {
            return R::failure(negative ? "number too small to fit in target type"
                                       : "number too large to fit in target type");
        }
        value = value * 10 - digit;
    }
    if (negative) return value;
    // 9223372036854775808 without a minus sign gets this far, but its negation would overflow.
    // With the minus sign it is valid and has already been returned.
    if (value == lowest) return R::failure("number too large to fit in target type");
    return -value;
}

ValueOrMessage<SelectOption> parse_select_option(std::string_view text) {
    using R = ValueOrMessage<SelectOption>;
    // The first "=" separates, so a title may contain more of them: "a=b=c" has the name "a" and
    // the title "b=c".
    auto eq = text.find('=');
    if (eq == std::string_view::npos) return R::failure("select options must use the stable-name=Display title format");
    std::string_view name = trim_white_space(text.substr(0, eq));
    std::string_view title = trim_white_space(text.substr(eq + 1));
    if (name.empty() || title.empty()) return R::failure("select option names and titles cannot be empty");
    return SelectOption{std::string(name), std::string(title)};
}

ValueOrMessage<std::uint64_t> parse_page_size_arg(std::string_view text) {
    using R = ValueOrMessage<std::uint64_t>;
    auto number = parse_unsigned(text);
    // Replaces each parse_unsigned message, the one for overflow included, with a single text.
    if (!number) return R::failure("page size must be a positive integer");
    if (number.value() == 0 || number.value() > MAX_PAGE_SIZE) {
        return R::failure("page size must be between 1 and " + std::to_string(MAX_PAGE_SIZE));
    }
    return number;
}

ValueOrMessage<std::uint64_t> parse_limit_arg(std::string_view text) {
    auto number = parse_unsigned(text);
    // There is no upper bound, and a parse failure passes through with parse_unsigned's own
    // message.
    if (number && number.value() == 0) return ValueOrMessage<std::uint64_t>::failure("limit must be at least 1");
    return number;
}

ValueOrMessage<SortSpec> parse_sort_arg(std::string_view text) {
    using R = ValueOrMessage<SortSpec>;
    // After trimming, any white space found below lies inside the text, so both the property and
    // the last word are non-empty.
    std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty()) return R::failure("sort cannot be empty. Use `<property>` or `<property> asc|desc`.");
    // The last white-space character, scanning back over whole code points.
    std::size_t end = trimmed.size();
    std::optional<std::size_t> space_at;
    std::size_t space_len = 0;
    while (end > 0) {
        char32_t cp;
        std::size_t start = previous_code_point(trimmed, end, cp);
        if (start == end) {
            --end;  // an invalid byte: not white space
            continue;
        }
        if (is_white_space(cp)) {
            space_at = start;
            space_len = end - start;
            break;
        }
        end = start;
    }
    // A single word is the property, sorted ascending. This holds for "desc" on its own too.
    if (!space_at) return SortSpec{std::string(trimmed), false};
    // The separator's byte length is skipped, not one byte: an ideographic space (U+3000) takes
    // three.
    std::string_view word = trimmed.substr(*space_at + space_len);
    std::string_view property = trim_white_space(trimmed.substr(0, *space_at));
    std::string direction = ascii_lowercase(word);
    if (direction == "asc" || direction == "ascending") return SortSpec{std::string(property), false};
    if (direction == "desc" || direction == "descending") return SortSpec{std::string(property), true};
    // A last word that is no direction is an error, not part of the name. "Due Date" fails on
    // "Date", while "Due Date asc" sorts by "Due Date".
    return R::failure("invalid sort `" + std::string(text) + "`: expected `<property>` or `<property> asc|desc`, got " +
                      "direction `" + std::string(word) +
                      "`. Quote property names with spaces, for example: `\"Due Date desc\"`.");
}

}  // namespace ids

ValueOrMessage<IdOrUrl> parse_id_or_url_arg(std::string_view text) {
    auto link = ids::parse_link(text);
    if (!link) {
        return ValueOrMessage<IdOrUrl>::failure("Invalid ID or URL `" + std::string(text) +
                                                "`. Expected a UUID or a Vellix URL.");
    }
    IdOrUrl result;
    result.bare = link->bare;
    // The fragment's ID takes precedence over the query's "p". The reference points into `link`,
    // so the move below takes the string from there.
    std::optional<std::string>& secondary = link->anchor_id ? link->anchor_id : link->page_id;
    if (link->bare) {
        result.id = std::move(link->id);
        result.kind = IdOrUrlKind::Bare;
    } else if (secondary) {
        result.id = std::move(*secondary);
        result.kind = IdOrUrlKind::Anchor;
    } else {
        result.id = std::move(link->id);
        // The ID is the one from the path in both cases; `data_source_link` affects only the kind.
        // A view ID from the query is not passed on.
        result.kind = link->data_source_link ? IdOrUrlKind::View : IdOrUrlKind::Path;
    }
    return result;
}

ValueOrMessage<std::string> parse_skill_page_arg(std::string_view text) {
    if (auto id = ids::parse_id_or_url(text)) return std::move(*id);
    return ValueOrMessage<std::string>::failure(
        "Invalid page `" + std::string(text) +
        "`. Expected a Vellix page ID or a link to a Vellix page. Hint: Copy the page link from Vellix with \"Copy "
        "link\".");
}

ValueOrMessage<std::uint64_t> parse_sample_limit_arg(std::string_view text) {
    auto number = ids::parse_unsigned(text);
    // Only a parsed number is range-checked. A failed parse falls through and keeps its own
    // message.
    if (number && (number.value() == 0 || number.value() > 50)) {
        return ValueOrMessage<std::uint64_t>::failure("limit must be between 1 and 50");
    }
    return number;
}

}  // namespace vlx
