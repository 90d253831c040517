// The internals the HTTP client's sources share: libcurl's URL parser (CurlUrl) and the origin it
// reads of a URL, the body length an answer's head announces, and one transfer's state with the
// libcurl callbacks that move it (http/transfer.cpp). Not for use outside http/.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "http/curl_library.h"
#include "http/http_client.h"
#include "util/ascii.h"

namespace vlx::http {

using Clock = std::chrono::steady_clock;

// The scheme, host and port of a URL (lower-cased, the port the scheme's default when none is
// written): what decides the proxy, and which headers a redirect keeps.
struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
};

// A URL held by libcurl's parser: parsed, resolved against, read by part.
class CurlUrl {
public:
    CurlUrl() : handle_(curl().url()) {}
    ~CurlUrl() { curl().url_cleanup(handle_); }
    CurlUrl(const CurlUrl&) = delete;
    CurlUrl& operator=(const CurlUrl&) = delete;

    // Parses an absolute URL; the error text on failure.
    std::optional<std::string> parse(const std::string& url) {
        CURLUcode rc = curl().url_set(handle_, CURLUPART_URL, url.c_str(), 0);
        if (rc != CURLUE_OK) return std::string(curl().url_strerror(rc));
        return std::nullopt;
    }
    // Resolves a Location value against the URL parsed before.
    std::optional<std::string> resolve(const std::string& location) {
        CURLUcode rc = curl().url_set(handle_, CURLUPART_URL, location.c_str(), CURLU_URLENCODE);
        if (rc != CURLUE_OK) return std::string(curl().url_strerror(rc));
        return std::nullopt;
    }
    std::string get(CURLUPart part, unsigned flags = 0) const {
        char* out = nullptr;
        if (curl().url_get(handle_, part, &out, flags) != CURLUE_OK || out == nullptr) return {};
        std::string text(out);
        curl().free(out);
        return text;
    }
    Origin origin() const {
        return Origin{ascii_lowercase(get(CURLUPART_SCHEME)), ascii_lowercase(get(CURLUPART_HOST)),
                      get(CURLUPART_PORT, CURLU_DEFAULT_PORT)};
    }
    // The URL without credentials, query and fragment, for messages.
    std::string display() {
        curl().url_set(handle_, CURLUPART_USER, nullptr, 0);
        curl().url_set(handle_, CURLUPART_PASSWORD, nullptr, 0);
        curl().url_set(handle_, CURLUPART_QUERY, nullptr, 0);
        curl().url_set(handle_, CURLUPART_FRAGMENT, nullptr, 0);
        return get(CURLUPART_URL);
    }

private:
    CURLU* handle_;
};

inline std::string display_url(const std::string& url) {
    CurlUrl parsed;
    if (parsed.parse(url)) return "<invalid URL>";
    return parsed.display();
}

// The body length the head announces; UINT64_MAX for one too large to count.
inline std::optional<std::uint64_t> announced_length(const Response& head) {
    auto length = head.header("content-length");
    if (!length || length->empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : *length) {
        if (c < '0' || c > '9') return std::nullopt;
        if (n > (UINT64_MAX - 9) / 10) return UINT64_MAX;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

// One request under way, through its redirects: what it sends, what has come back, and its limits.
struct Transfer {
    HttpClient::TransferId id = 0;
    CURL* easy = nullptr;
    bool in_multi = false;
    curl_slist* header_list = nullptr;
    Request request;
    std::optional<ResponseSink> sink;
    RequestLimits limits;
    // The whole-exchange limit, counted from when the body has been sent; once the answer is
    // streamed, only the client's own shorter limit when it has one.
    std::optional<std::chrono::milliseconds> whole_exchange;
    std::optional<std::chrono::milliseconds> client_limit;
    std::optional<Clock::time_point> answer_clock;  // when the body had been sent
    std::optional<Clock::time_point> deadline;
    std::size_t head_bytes = 0;  // of the current hop
    int redirects = 0;

    // The current hop.
    Response response;
    bool head_delivered = false;  // the final head went to the sink (later header lines are trailers)
    bool follow = false;          // this hop's answer is a redirect that is followed
    std::string redirect_url;
    BodyAction action = BodyAction::Buffer;
    std::optional<CliError> error;  // set by a callback
    // A callback ran out of memory. It runs inside libcurl's C frames, which no exception may cross:
    // it ends the transfer, and the client raises std::bad_alloc again once libcurl has returned.
    bool out_of_memory = false;
    std::uint64_t body_sent = 0;
    bool body_done = false;           // a streamed body of this hop has been handed out to its end
    std::uint64_t body_received = 0;  // of the final answer, however it was consumed
    bool connected = false;           // this hop has a connection, new or reused
    bool ended_at_head = false;       // BodyAction::HeadOnly ended the transfer with its head
    // The low-speed watch: the bytes moved both ways (heads included, every hop), and the window
    // that runs since `window_start` (none while it does not run: a long wait before its head).
    std::uint64_t moved = 0;
    std::optional<Clock::time_point> window_start;
    std::uint64_t moved_at_window_start = 0;
    char errbuf[CURL_ERROR_SIZE] = {};
};

// "the request timed out after <whole-exchange limit>".
std::string timed_out_text(const Transfer& t);

// The low-speed window starts now, from the bytes moved so far.
void start_stall_window(Transfer& t);

// When the running window ends the transfer unless its bytes arrive first.
std::optional<Clock::time_point> stall_due(const Transfer& t);

// The error of a transfer that libcurl ended with `code`.
CliError transport_error(const Transfer& t, CURLcode code);

// The errors of a transfer past its whole-exchange limit, and of one stalled below its low-speed limit.
CliError deadline_error(const Transfer& t);
CliError stall_error(const Transfer& t);

// The body has been sent (or there is none): the whole-exchange limit starts.
void start_answer_clock(Transfer& t);

// libcurl's callbacks of a transfer, `user` being the Transfer: a line of the head, a piece of the
// body received, a piece of the streamed body to send, a rewind of that body.
size_t on_header(char* data, size_t size, size_t count, void* user);
size_t on_write(char* data, size_t size, size_t count, void* user);
size_t on_read(char* buffer, size_t size, size_t count, void* user);
int on_seek(void* user, curl_off_t offset, int origin);

// A connection, new or reused, is ready for the request: the connect time-out is behind it.
int on_connected(void* user, char*, char*, int, int);

// The TLS context of a connection is set up with the program's trust store.
CURLcode on_ssl_ctx(CURL*, void* ssl_ctx, void* user);

}  // namespace vlx::http
