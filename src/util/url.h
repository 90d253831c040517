// URLs: parsing of absolute http(s) URLs by the rules browsers use (dot
// segments resolved, characters outside each component's allowed set
// percent-encoded, hosts lower-cased, default ports dropped), and the
// percent-encodings the program builds requests with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/value_or_message.h"

namespace vlx {

class Url {
public:
    // Parses an absolute URL with a special scheme (http, https, ws, wss, ftp).
    // On failure returns a short description such as "empty host" or
    // "relative URL without a base".
    static ValueOrMessage<Url> parse(std::string_view input);

    const std::string& scheme() const { return scheme_; }
    const std::string& host() const { return host_; }
    std::optional<std::uint16_t> port() const { return port_; }
    // The port, or the scheme's default port.
    std::uint16_t port_or_default() const;
    // The serialized path: "/" followed by the segments joined with "/".
    std::string path() const;
    const std::vector<std::string>& path_segments() const { return segments_; }
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    // Appends one name/value pair to the query, form-encoded; the query that
    // the URL already carries stays in front.
    void append_query_pair(std::string_view name, std::string_view value);
    void set_query(std::optional<std::string> query) { query_ = std::move(query); }
    void set_fragment(std::optional<std::string> fragment) { fragment_ = std::move(fragment); }

    std::string serialize() const;

private:
    std::string scheme_;
    std::string username_;
    std::string password_;
    std::string host_;
    std::optional<std::uint16_t> port_;
    std::vector<std::string> segments_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// application/x-www-form-urlencoded: A-Z a-z 0-9 * - . _ kept, a blank
// becomes "+", every other byte "%XX" with upper-case hex digits.
std::string form_urlencode(std::string_view text);

// One path segment: every byte but the unreserved characters
// (A-Z a-z 0-9 - . _ ~) becomes "%XX", so "/", "?", "#" and "%" can never
// change the structure of the path that the segment is put into.
std::string encode_path_segment(std::string_view text);

// The file URL of an absolute path: "file://" and the path with every byte
// of each segment but the unreserved characters percent-encoded, so a "#",
// "?", "%" or blank in a directory name stays part of the path.
std::string file_url_of_path(std::string_view absolute_path);

// Decodes "%XX" escapes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// The name/value pairs of an application/x-www-form-urlencoded query: "+" is a blank and
// escapes are decoded; empty pieces between "&" are skipped.
std::vector<std::pair<std::string, std::string>> form_decode(std::string_view query);

// What a link of any scheme is read for: its path (dot segments resolved, characters outside
// the path set percent-encoded; an opaque path only has its controls and non-ASCII bytes
// encoded), its query as written and its fragment percent-encoded.
struct UrlParts {
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// Reads an absolute URL of any scheme as browsers do, checking its authority (user
// information, host, port) without keeping it. Unlike `Url::parse` it takes any scheme and
// hosts with non-ASCII characters. None when the text is no absolute URL.
std::optional<UrlParts> parse_url_parts(std::string_view input);

}  // namespace vlx
