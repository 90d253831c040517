// The requests of the HTTP client: their headers, their checks and how they are built, and the
// sinks of their answers.
#include <algorithm>
#include <cstring>

#include "http/http_client.h"
#include "http/transfer.h"
#include "output.h"
#include "util/fd_io.h"
#include "util/header_limits.h"

namespace vlx::http {

namespace {

bool is_tchar(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    // Setting bit 0x20 folds 'A' (0x41) to 'a' (0x61), so one range test covers both cases.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    // strchr also finds the terminator of its string, so a zero byte has to be ruled out first.
    return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool is_token(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return is_tchar(static_cast<unsigned char>(c)); });
}

}  // namespace

// Folds ASCII letters only, so the result does not depend on the locale.
bool header_name_equals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Returns the first match as a view into `headers`, which must not be used after the list is
// changed or destroyed.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
    for (const Header& h : headers) {
        if (header_name_equals(h.name, name)) return std::string_view(h.value);
    }
    return std::nullopt;
}

Status check_header(std::string_view name, std::string_view value) {
    if (!is_token(name)) {
        return CliError::request("builder error", make_cause("invalid HTTP header name: " + std::string(name)));
    }
    // The length 3 is given because the literal contains a NUL, at which a view made from the
    // pointer alone would stop. A CR or LF in a value would end the header line and begin another.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        return CliError::request("builder error", make_cause("invalid HTTP header value for " + std::string(name)));
    }
    // libcurl would refuse it only once connected, and with no more than "Out of memory".
    if (value.size() > HEADER_VALUE_LIMIT) {
        return CliError::request("builder error",
                                 make_headline_cause("the value of the HTTP header " + std::string(name) +
                                                     " is longer than " + describe_size(HEADER_VALUE_LIMIT)));
    }
    return {};
}

// Stops at the first problem, in the order method, URL, scheme, host, headers, and leaves the
// request unchanged.
Status check_request(const Request& request) {
    VLX_TRY(load_curl());  // its URL parser
    if (!is_token(request.method)) {
        return CliError::request("builder error", make_cause("invalid HTTP method"));
    }
    CurlUrl url;
    if (auto error = url.parse(request.url)) {
        return CliError::request("builder error", make_cause("invalid URL: " + *error));
    }
    Origin origin = url.origin();
    if (origin.scheme != "http" && origin.scheme != "https") {
        return CliError::request("builder error", make_cause("URL scheme is not allowed: " + origin.scheme));
    }
    if (origin.host.empty()) return CliError::request("builder error", make_cause("URL has no host"));
    for (const Header& h : request.headers) VLX_TRY(check_header(h.name, h.value));
    return {};
}

Request Request::get(std::string url) { return with_method("GET", std::move(url)); }
Request Request::post(std::string url) { return with_method("POST", std::move(url)); }
Request Request::with_method(std::string method, std::string url) {
    Request r;
    r.method = std::move(method);
    r.url = std::move(url);
    return r;
}

// Appends without replacing: two calls with the same name leave two headers, of which find_header
// sees the first.
Request& Request::header(std::string name, std::string value) & {
    headers.push_back(Header{std::move(name), std::move(value)});
    return *this;
}

// Serves chains on a temporary, such as Request::get(url).header(...), whose result can then be
// moved on instead of copied.
Request&& Request::header(std::string name, std::string value) && {
    headers.push_back(Header{std::move(name), std::move(value)});
    return std::move(*this);
}

void Request::set_json_body(std::string json) {
    // A content type set beforehand wins; one added after this call would become a second header.
    if (!find_header(headers, "content-type")) headers.push_back(Header{"content-type", "application/json"});
    body = std::move(json);
}

void Request::set_multipart(MultipartForm form) {
    // Both headers are taken from the form before into_stream moves its segments out. The length
    // already counts the closing boundary that into_stream appends; when a part's size is unknown,
    // no content-length is added.
    headers.push_back(Header{"content-type", form.content_type()});
    if (auto length = form.content_length()) headers.push_back(Header{"content-length", std::to_string(*length)});
    body = std::move(form).into_stream();
}

// Turns a whole error into the cause of another, with its own cause beneath it, so that a caller
// such as upload_source_archive can put its own headline on top.
CausePtr client_error_cause(const CliError& error) { return make_cause(error.message(), error.cause()); }

namespace {

CliError download_limit_error(const Response& head, std::uint64_t limit) {
    return CliError::request("error reading the answer for url (" + display_url(head.url) + ")",
                             make_headline_cause("the download is larger than " + describe_size(limit)));
}

}  // namespace

// The two callbacks share `state`: the first stores the URL for the second's error message, and
// the second counts the bytes. `fd` is not closed here and, like `written`, must stay valid while
// the sink is in use. `*written` is set only after a chunk is saved, so a download without any
// bytes leaves it untouched.
ResponseSink save_to(int fd, std::uint64_t limit, std::uint64_t* written) {
    struct Saved {
        std::uint64_t bytes = 0;
        std::string url;  // of the answer, for the message
    };
    auto state = std::make_shared<Saved>();
    return ResponseSink{[state, limit](const Response& head) -> Result<BodyAction> {
                            state->url = head.url;
                            if (!head.is_success()) return BodyAction::Discard;
                            // An announced length above the limit fails before anything is
                            // written; when none is announced, the check of each chunk below
                            // enforces the limit.
                            if (auto length = announced_length(head); length && *length > limit)
                                return download_limit_error(head, limit);
                            return BodyAction::Stream;
                        },
                        [state, fd, limit, written](std::string_view chunk) -> Status {
                            // The saved bytes never exceed the limit, so this subtraction cannot
                            // wrap, while adding the chunk size to them might. With a limit of 100
                            // and 90 bytes saved, a chunk of 10 passes and one of 11 fails before
                            // any of it is written.
                            if (chunk.size() > limit - state->bytes) {
                                // The message needs only the URL, so an otherwise empty Response
                                // carries it.
                                Response head;
                                head.url = state->url;
                                return download_limit_error(head, limit);
                            }
                            if (int err = write_fd_all(fd, chunk); err != 0) {
                                return CliError::io("Failed to write the download to disk", os_error_cause(err));
                            }
                            state->bytes += chunk.size();
                            if (written != nullptr) *written = state->bytes;
                            return {};
                        }};
}

CliError stream_line_error(const std::string& url) {
    return CliError::request(
        "error reading the answer for url (" + display_url(url) + ")",
        make_headline_cause("a streamed line is longer than " + describe_size(stream_line_limit())));
}

}  // namespace vlx::http
