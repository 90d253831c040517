#include "http/http_client.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

#include "build_config.h"
#include "http/curl_library.h"
#include "http/http_status.h"
#include "http/tls.h"
#include "output.h"
#include "util/ascii.h"
#include "util/bounded_growth.h"
#include "util/fd_io.h"

namespace vlx::http {

namespace {

constexpr int kMaxRedirects = 10;
// The head of one answer: far above any real one, below what makes libcurl give up on its own.
constexpr std::size_t kHeadLimit = 256 * 1024;
constexpr std::string_view kVersion = VLX_VERSION;

using Clock = std::chrono::steady_clock;

// libcurl loaded and initialised, once; every later call answers as the first did.
Status global_init() {
    VLX_TRY(load_curl());
    static const CURLcode code = curl().global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK) {
        return CliError::io(
            std::string(kClientFailure),
            make_headline_cause(std::string("libcurl could not be initialised: ") + curl().easy_strerror(code)));
    }
    return {};
}

bool is_tchar(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool is_token(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return is_tchar(static_cast<unsigned char>(c)); });
}

// The parts of a URL that decide proxies and redirect origins.
struct UrlParts {
    std::string scheme;
    std::string host;
    std::string port;
};

class Url {
public:
    Url() : handle_(curl().url()) {}
    ~Url() { curl().url_cleanup(handle_); }
    Url(const Url&) = delete;
    Url& operator=(const Url&) = delete;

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
    UrlParts parts() const {
        return UrlParts{ascii_lowercase(get(CURLUPART_SCHEME)), ascii_lowercase(get(CURLUPART_HOST)),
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

std::string display_url(const std::string& url) {
    Url parsed;
    if (parsed.parse(url)) return "<invalid URL>";
    return parsed.display();
}

bool is_redirect_status(std::uint16_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool body_can_repeat(const Request& request) {
    if (const auto* stream = std::get_if<BodyStream>(&request.body)) return static_cast<bool>(stream->rewind);
    return true;
}

void remove_headers(Headers& headers, std::initializer_list<std::string_view> names) {
    std::erase_if(headers, [&](const Header& h) {
        return std::any_of(names.begin(), names.end(),
                           [&](std::string_view n) { return header_name_equals(h.name, n); });
    });
}

}  // namespace

// ---------------------------------------------------------------------------
// Headers and requests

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
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        return CliError::request("builder error", make_cause("invalid HTTP header value for " + std::string(name)));
    }
    return {};
}

Status check_request(const Request& request) {
    VLX_TRY(load_curl());  // its URL parser
    if (!is_token(request.method)) {
        return CliError::request("builder error", make_cause("invalid HTTP method"));
    }
    Url url;
    if (auto error = url.parse(request.url)) {
        return CliError::request("builder error", make_cause("invalid URL: " + *error));
    }
    UrlParts parts = url.parts();
    if (parts.scheme != "http" && parts.scheme != "https") {
        return CliError::request("builder error", make_cause("URL scheme is not allowed: " + parts.scheme));
    }
    if (parts.host.empty()) return CliError::request("builder error", make_cause("URL has no host"));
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

Request& Request::header(std::string name, std::string value) & {
    headers.push_back(Header{std::move(name), std::move(value)});
    return *this;
}

Request&& Request::header(std::string name, std::string value) && {
    headers.push_back(Header{std::move(name), std::move(value)});
    return std::move(*this);
}

void Request::set_json_body(std::string json) {
    if (!find_header(headers, "content-type")) headers.push_back(Header{"content-type", "application/json"});
    body = std::move(json);
}

void Request::set_multipart(MultipartForm form) {
    headers.push_back(Header{"content-type", form.content_type()});
    if (auto length = form.content_length()) headers.push_back(Header{"content-length", std::to_string(*length)});
    body = std::move(form).into_stream();
}

CausePtr client_error_cause(const CliError& error) { return make_cause(error.message(), error.cause()); }

namespace {

CliError download_limit_error(const Response& head, std::uint64_t limit) {
    return CliError::request("error reading the answer for url (" + display_url(head.url) + ")",
                             make_headline_cause("the download is larger than " + describe_size(limit)));
}

// The body length the head announces; UINT64_MAX for one too large to count.
std::optional<std::uint64_t> announced_length(const Response& head);

}  // namespace

ResponseSink save_to(int fd, std::uint64_t limit, std::uint64_t* written) {
    struct Saved {
        std::uint64_t bytes = 0;
        std::string url;  // of the answer, for the message
    };
    auto state = std::make_shared<Saved>();
    return ResponseSink{[state, limit](const Response& head) -> Result<BodyAction> {
                            state->url = head.url;
                            if (!head.is_success()) return BodyAction::Discard;
                            if (auto length = announced_length(head); length && *length > limit)
                                return download_limit_error(head, limit);
                            return BodyAction::Stream;
                        },
                        [state, fd, limit, written](std::string_view chunk) -> Status {
                            if (chunk.size() > limit - state->bytes) {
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

// ---------------------------------------------------------------------------
// Transfers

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

struct HttpClient::Impl {
    CURLM* multi = nullptr;
    ProxySettings proxies;
    std::optional<std::chrono::milliseconds> timeout;
    std::vector<CURL*> idle;
    std::map<TransferId, std::unique_ptr<Transfer>> active;
    std::deque<std::pair<TransferId, Result<Response>>> finished;
    TransferId next_id = 1;

    ~Impl() {
        for (auto& [id, t] : active) release(*t);
        for (CURL* easy : idle) curl().easy_cleanup(easy);
        if (multi != nullptr) curl().multi_cleanup(multi);
    }

    TransferId start(Request request, std::optional<ResponseSink> sink);
    void drive(std::span<WaitFd> fds, std::chrono::milliseconds timeout);
    void collect();
    // Ends the transfers past their whole-exchange limit or stalled below their low-speed limit.
    void end_overdue();
    std::chrono::milliseconds until_next_deadline(std::chrono::milliseconds wait_for) const;
    void finish_hop(Transfer& t, CURLcode code);
    void complete(Transfer& t, Result<Response> result);
    Status configure(Transfer& t);
    void release(Transfer& t);
    bool is_finished(TransferId id) const;
    Result<Response> take(TransferId id);
};

namespace {

std::string host_and_port(const std::string& url) {
    Url parsed;
    if (parsed.parse(url)) return "the server";
    UrlParts parts = parsed.parts();
    return parts.host + ":" + parts.port;
}

std::string timed_out_text(const Transfer& t) {
    return "the request timed out after " + describe_duration(t.whole_exchange.value_or(std::chrono::milliseconds(0)));
}

// The bytes one window of the low-speed limit asks for.
std::uint64_t window_bytes(const LowSpeedLimit& slow) {
    return static_cast<std::uint64_t>(std::max(slow.bytes_per_second, 0L)) *
           static_cast<std::uint64_t>(slow.period.count());
}

void start_stall_window(Transfer& t) {
    t.window_start = Clock::now();
    t.moved_at_window_start = t.moved;
}

// A head is in: a watch that starts with the head (a long wait's) starts now.
void watch_from_head(Transfer& t) {
    if (!t.window_start && t.limits.low_speed) start_stall_window(t);
}

// Bytes moved in either direction; a window that has seen its limit's worth starts again, so a
// transfer stalls once a whole window has passed below the rate.
void note_moved(Transfer& t, std::size_t bytes) {
    t.moved += bytes;
    if (t.window_start && t.limits.low_speed && t.moved - t.moved_at_window_start >= window_bytes(*t.limits.low_speed))
        start_stall_window(t);
}

// When the running window ends the transfer unless its bytes arrive first.
std::optional<Clock::time_point> stall_due(const Transfer& t) {
    if (!t.window_start || !t.limits.low_speed) return std::nullopt;
    return *t.window_start + t.limits.low_speed->period;
}

// What a limit of the request policy, a cut-short answer or a broken connection did to the
// transfer, for people: the headline of the error. None for other failures, whose detail stays a
// plain cause.
std::optional<std::string> limit_text(const Transfer& t, CURLcode code) {
    if (code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR) {
        long os_errno = 0;
        curl().easy_getinfo(t.easy, CURLINFO_OS_ERRNO, &os_errno);
        if (os_errno == ECONNRESET) return std::string("the connection was reset");
    }
    if (code == CURLE_OPERATION_TIMEDOUT) {
        // curl keeps only the connect time-out; the whole-exchange limit and the low-speed watch
        // are the client's own (end_overdue). What happened is told by whether this hop had its
        // connection, new or reused, when the time ran out.
        if (!t.connected) {
            return "connecting to " + host_and_port(t.request.url) + " timed out after " +
                   describe_duration(t.limits.connect);
        }
        bool past_deadline = t.deadline && Clock::now() + std::chrono::milliseconds(20) >= *t.deadline;
        if (past_deadline || !t.limits.low_speed) return timed_out_text(t);
        return describe_stall(*t.limits.low_speed);
    }
    if (code == CURLE_PARTIAL_FILE && t.head_delivered) {
        curl_off_t expected = -1;
        curl().easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        std::string received = std::to_string(t.body_received);
        if (expected >= 0) {
            return "the connection closed after " + received + " of " + std::to_string(expected) + " bytes";
        }
        return "the connection closed after " + received + " bytes, before the answer ended";
    }
    return std::nullopt;
}

CliError transport_error(const Transfer& t, CURLcode code) {
    std::string detail = t.errbuf[0] != '\0' ? std::string(t.errbuf) : std::string(curl().easy_strerror(code));
    detail.resize(trim_ascii_end(detail, "\r\n").size());
    std::string message = "error sending request for url (" + display_url(t.request.url) + ")";
    if (auto headline = limit_text(t, code)) {
        return CliError::request(std::move(message),
                                 make_headline_cause(std::move(*headline), make_cause(std::move(detail))));
    }
    return CliError::request(std::move(message), make_cause(std::move(detail)));
}

CliError deadline_error(const Transfer& t) {
    return CliError::request("error sending request for url (" + display_url(t.request.url) + ")",
                             make_headline_cause(timed_out_text(t)));
}

CliError stall_error(const Transfer& t) {
    return CliError::request("error sending request for url (" + display_url(t.request.url) + ")",
                             make_headline_cause(describe_stall(*t.limits.low_speed)));
}

CliError head_limit_error(const Transfer& t) {
    return CliError::request("error reading the answer for url (" + display_url(t.request.url) + ")",
                             make_headline_cause("the answer's head is longer than " + describe_size(kHeadLimit)));
}

// The body has been sent (or there is none): the whole-exchange limit starts.
void start_answer_clock(Transfer& t) {
    if (t.answer_clock) return;
    t.answer_clock = Clock::now();
    if (t.whole_exchange) t.deadline = *t.answer_clock + *t.whole_exchange;
}

CliError answer_cap_error(const Transfer& t) {
    return CliError::request("error reading the answer for url (" + display_url(t.request.url) + ")",
                             make_headline_cause("the answer is larger than " + describe_size(t.limits.answer_cap)));
}

// A streamed body of this hop is still being sent.
bool body_still_sending(const Transfer& t) {
    return std::holds_alternative<BodyStream>(t.request.body) && !t.body_done;
}

CliError early_answer_error(const Transfer& t) {
    const auto& stream = std::get<BodyStream>(t.request.body);
    std::string sent = std::to_string(t.body_sent);
    if (stream.size) sent += " of " + std::to_string(*stream.size);
    return CliError::request("error sending request for url (" + display_url(t.request.url) + ")",
                             make_headline_cause("the server answered " + status_display(t.response.status) +
                                                     " before the whole request body was sent",
                                                 make_cause(sent + " bytes of the body had been sent")));
}

// The body length the head announces; UINT64_MAX for one too large to count.
std::optional<std::uint64_t> announced_length(const Response& head) {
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

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    size_t length = size * count;
    note_moved(t, length);
    if (t.head_delivered) return length;  // trailers
    t.head_bytes += length;
    if (t.head_bytes > kHeadLimit) {
        t.error = head_limit_error(t);
        return 0;
    }
    std::string_view line(data, length);
    line = trim_ascii_end(line, "\r\n");

    if (line.starts_with("HTTP/")) {
        t.response.headers.clear();
        t.response.status = 0;
        size_t space = line.find(' ');
        if (space != std::string_view::npos && line.size() >= space + 4) {
            std::uint16_t status = 0;
            for (size_t i = space + 1; i < space + 4; ++i) {
                char c = line[i];
                if (c < '0' || c > '9') {
                    status = 0;
                    break;
                }
                status = static_cast<std::uint16_t>(status * 10 + (c - '0'));
            }
            t.response.status = status;
        }
        return length;
    }
    if (!line.empty()) {
        // A name or value without the blanks around it (and a stray CR or LF before the blanks
        // that end it).
        auto field = [](std::string_view text) { return trim_ascii_end(trim_ascii_start(text), " \t\r\n"); };
        if ((line.front() == ' ' || line.front() == '\t') && !t.response.headers.empty()) {
            std::string& value = t.response.headers.back().value;
            value += ' ';
            value += field(line);
            return length;
        }
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) return length;
        t.response.headers.push_back(
            Header{ascii_lowercase(field(line.substr(0, colon))), std::string(field(line.substr(colon + 1)))});
        return length;
    }

    // The end of a head.
    if (t.response.status < 200) return length;  // an interim answer such as 100 Continue
    t.follow = false;
    if (is_redirect_status(t.response.status)) {
        auto location = t.response.header("location");
        bool same_body = t.response.status == 307 || t.response.status == 308;
        if (location && (!same_body || body_can_repeat(t.request))) {
            Url url;
            if (!url.parse(t.request.url)) {
                const bool from_https = url.parts().scheme == "https";
                if (!url.resolve(std::string(*location))) {
                    std::string scheme = url.parts().scheme;
                    // Never from https down to plain http: the answer is delivered as it is.
                    if (scheme == "https" || (scheme == "http" && !from_https)) {
                        t.redirect_url = url.get(CURLUPART_URL);
                        t.follow = true;
                    }
                }
            }
        }
    }
    if (t.follow) {
        watch_from_head(t);
        return length;
    }
    // A success that comes while the body is still being sent cannot have taken the whole body:
    // the request fails rather than pass for done, and nothing more of the body is sent. Any
    // other answer is delivered (curl stops sending the body for it).
    if (t.response.is_success() && body_still_sending(t)) {
        t.error = early_answer_error(t);
        return 0;
    }
    t.head_delivered = true;
    t.response.url = t.request.url;
    if (t.sink && t.sink->on_head) {
        auto action = t.sink->on_head(t.response);
        if (!action) {
            t.error = std::move(action).error();
            return 0;
        }
        t.action = *action;
    }
    if (t.action == BodyAction::Stream) {
        // A streamed answer lasts as long as it flows: no whole-exchange limit of the policy
        // from here on, only the client's own.
        t.limits = request_limits(RequestKind::Stream);
        t.whole_exchange = t.client_limit;
        t.deadline.reset();
        if (t.whole_exchange && t.answer_clock) t.deadline = *t.answer_clock + *t.whole_exchange;
    }
    watch_from_head(t);
    // A HEAD answer, a 204 and a 304 carry no body, whatever length they announce.
    const bool has_body = t.request.method != "HEAD" && t.response.status != 204 && t.response.status != 304;
    if (t.action == BodyAction::HeadOnly) {
        auto announced = announced_length(t.response);
        if (has_body && announced != std::optional<std::uint64_t>(0)) {
            // The body is not used: the transfer ends here (finish_hop) rather than wait for it.
            t.ended_at_head = true;
            return 0;
        }
        t.action = BodyAction::Discard;  // nothing follows: the connection stays fit for reuse
    }
    if (t.action == BodyAction::Buffer && has_body) {
        if (auto announced = announced_length(t.response)) {
            if (*announced > t.limits.answer_cap) {
                t.error = answer_cap_error(t);
                return 0;
            }
            // Room for the whole body at once, rather than growing it by copies.
            grow_within(t.response.body, static_cast<size_t>(*announced), static_cast<size_t>(t.limits.answer_cap));
        }
    }
    return length;
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    size_t length = size * count;
    note_moved(t, length);
    if (t.follow || !t.head_delivered) return length;
    t.body_received += length;
    switch (t.action) {
        case BodyAction::Discard:
        case BodyAction::HeadOnly: return length;
        case BodyAction::Buffer:
            if (t.response.body.size() + length > t.limits.answer_cap) {
                t.error = answer_cap_error(t);
                return CURL_WRITEFUNC_ERROR;
            }
            grow_within(t.response.body, t.response.body.size() + length, static_cast<size_t>(t.limits.answer_cap));
            t.response.body.append(data, length);
            return length;
        case BodyAction::Stream:
            if (t.sink && t.sink->on_body) {
                Status status = t.sink->on_body(std::string_view(data, length));
                if (!status) {
                    t.error = std::move(status).error();
                    return CURL_WRITEFUNC_ERROR;
                }
            }
            return length;
    }
    return length;
}

// The streamed body has been handed out to its end.
void body_ended(Transfer& t) {
    t.body_done = true;
    start_answer_clock(t);
}

size_t on_read(char* buffer, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    auto& stream = std::get<BodyStream>(t.request.body);
    size_t capacity = size * count;
    if (stream.size) {
        std::uint64_t left = *stream.size - t.body_sent;
        if (left == 0) {
            body_ended(t);
            return 0;
        }
        capacity = static_cast<size_t>(std::min<std::uint64_t>(capacity, left));
    }
    auto n = stream.read(buffer, capacity);
    if (!n) {
        t.error = std::move(n).error();
        return CURL_READFUNC_ABORT;
    }
    if (*n == 0 && stream.size && t.body_sent < *stream.size) {
        t.error = CliError::request("error sending request for url (" + display_url(t.request.url) + ")",
                                    make_cause("the request body ended before its announced length"));
        return CURL_READFUNC_ABORT;
    }
    t.body_sent += *n;
    note_moved(t, *n);
    if (*n == 0 || (stream.size && t.body_sent == *stream.size)) body_ended(t);
    return *n;
}

int on_seek(void* user, curl_off_t offset, int origin) {
    auto& t = *static_cast<Transfer*>(user);
    auto& stream = std::get<BodyStream>(t.request.body);
    if (offset != 0 || origin != SEEK_SET || !stream.rewind) return CURL_SEEKFUNC_CANTSEEK;
    Status status = stream.rewind();
    if (!status) return CURL_SEEKFUNC_FAIL;
    t.body_sent = 0;
    t.body_done = false;
    return CURL_SEEKFUNC_OK;
}

// A connection, new or reused, is ready for the request: the connect time-out is behind it.
int on_connected(void* user, char*, char*, int, int) {
    static_cast<Transfer*>(user)->connected = true;
    return CURL_PREREQFUNC_OK;
}

CURLcode on_ssl_ctx(CURL*, void* ssl_ctx, void* user) {
    Status configured = tls::configure_ssl_ctx(ssl_ctx);
    if (configured) return CURLE_OK;
    auto& t = *static_cast<Transfer*>(user);
    t.error = CliError::request("error sending request for url (" + display_url(t.request.url) + ")",
                                client_error_cause(configured.error()));
    return CURLE_SSL_CERTPROBLEM;
}

}  // namespace

Status HttpClient::Impl::configure(Transfer& t) {
    VLX_TRY(check_request(t.request));
    CURL* easy = t.easy;
    curl().easy_reset(easy);
    if (t.header_list != nullptr) {
        curl().slist_free_all(t.header_list);
        t.header_list = nullptr;
    }
    t.errbuf[0] = '\0';
    t.head_bytes = 0;
    t.connected = false;

    Url url;
    url.parse(t.request.url);
    UrlParts parts = url.parts();
    std::optional<std::string> proxy = proxies.proxy_for(parts.scheme, parts.host);

    curl().easy_setopt(easy, CURLOPT_URL, t.request.url.c_str());
    curl().easy_setopt(easy, CURLOPT_PRIVATE, &t);
    curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errbuf);
    curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl().easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl().easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl().easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, on_ssl_ctx);
    curl().easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &t);
    // The trust store is ours alone: no bundle file or directory of curl's own is loaded.
    curl().easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl().easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    curl().easy_setopt(easy, CURLOPT_PROXY_CAINFO, nullptr);
    curl().easy_setopt(easy, CURLOPT_PROXY_CAPATH, nullptr);
    curl().easy_setopt(easy, CURLOPT_PROXY, proxy ? proxy->c_str() : "");
    curl().easy_setopt(easy, CURLOPT_NOPROXY, "");
    curl().easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl().easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl().easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_write);
    curl().easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl().easy_setopt(easy, CURLOPT_PREREQFUNCTION, on_connected);
    curl().easy_setopt(easy, CURLOPT_PREREQDATA, &t);

    // Method and body.
    const std::string& method = t.request.method;
    bool has_body = !std::holds_alternative<std::monostate>(t.request.body);
    if (method == "HEAD") {
        curl().easy_setopt(easy, CURLOPT_NOBODY, 1L);
        has_body = false;
    } else if (!has_body && (method == "GET" || method == "DELETE" || method == "OPTIONS" || method == "TRACE" ||
                             method == "CONNECT")) {
        curl().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        if (method != "GET") curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else {
        // POST mechanics for every method that sends a body; methods such as POST and PATCH
        // without a body send an empty one with content-length 0.
        curl().easy_setopt(easy, CURLOPT_POST, 1L);
        if (method != "POST") curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (auto* bytes = std::get_if<std::string>(&t.request.body)) {
            curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes->size()));
            curl().easy_setopt(easy, CURLOPT_POSTFIELDS, bytes->data());
        } else if (auto* stream = std::get_if<BodyStream>(&t.request.body)) {
            curl().easy_setopt(easy, CURLOPT_READFUNCTION, on_read);
            curl().easy_setopt(easy, CURLOPT_READDATA, &t);
            curl().easy_setopt(easy, CURLOPT_SEEKFUNCTION, on_seek);
            curl().easy_setopt(easy, CURLOPT_SEEKDATA, &t);
            curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                               stream->size ? static_cast<curl_off_t>(*stream->size) : static_cast<curl_off_t>(-1));
            t.body_sent = 0;
            t.body_done = false;
        } else {
            curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
            curl().easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        }
    }

    // Headers: the request's own in order, then the defaults it does not set. curl's own
    // additions that the program does not want are switched off with "Name:".
    const Headers& headers = t.request.headers;
    // A line libcurl has no memory for leaves the list as it was: the request is not sent short of it.
    bool all_headers = true;
    auto append = [&](const std::string& line) {
        curl_slist* longer = curl().slist_append(t.header_list, line.c_str());
        if (longer != nullptr) t.header_list = longer;
        all_headers = all_headers && longer != nullptr;
    };
    for (const Header& h : headers) append(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
    if (!find_header(headers, "accept")) append("accept: */*");
    if (!find_header(headers, "user-agent")) append("user-agent: vlx/" + std::string(kVersion));
    if (!find_header(headers, "vellix-cli-version")) append("vellix-cli-version: " + std::string(kVersion));
    if (!find_header(headers, "expect")) append("Expect:");
    if (has_body && !find_header(headers, "content-type")) append("Content-Type:");
    if (!all_headers) {
        return CliError::request("error sending request for url (" + display_url(t.request.url) + ")",
                                 make_headline_cause("libcurl is out of memory"));
    }
    curl().easy_setopt(easy, CURLOPT_HTTPHEADER, t.header_list);

    // Limits: curl keeps the connect time-out. The whole-exchange limit and the low-speed watch
    // are kept by `drive`: the first starts when the body has been sent and ends when the answer
    // turns out to be streamed; the second runs from the start of each hop (a long wait's from
    // its head) and sees every byte, whatever the answer's kind and however its connection came.
    curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.limits.connect.count()));
    t.window_start.reset();
    if (t.limits.low_speed && !t.limits.low_speed->from_head) start_stall_window(t);
    return {};
}

HttpClient::TransferId HttpClient::Impl::start(Request request, std::optional<ResponseSink> sink) {
    TransferId id = next_id++;
    auto t = std::make_unique<Transfer>();
    t->id = id;
    t->request = std::move(request);
    t->sink = std::move(sink);
    // Until its head arrives every answer is held to the limits of one read whole.
    t->limits = request_limits(t->request.waits_for_work ? RequestKind::LongWait : RequestKind::Whole);
    std::optional<std::chrono::milliseconds> whole = t->limits.whole_exchange;
    if (timeout && (!whole || *timeout < *whole)) whole = timeout;
    t->whole_exchange = whole;
    t->client_limit = timeout;
    if (!std::holds_alternative<BodyStream>(t->request.body)) start_answer_clock(*t);
    if (!idle.empty()) {
        t->easy = idle.back();
        idle.pop_back();
    } else {
        t->easy = curl().easy_init();
    }
    Transfer& ref = *t;
    active.emplace(id, std::move(t));
    if (ref.easy == nullptr) {
        complete(ref, CliError::request("error sending request", make_cause("failed to create a transfer")));
        return id;
    }
    if (Status status = configure(ref); !status) {
        complete(ref, std::move(status).error());
        return id;
    }
    if (curl().multi_add_handle(multi, ref.easy) != CURLM_OK) {
        complete(ref, CliError::request("error sending request", make_cause("failed to start a transfer")));
        return id;
    }
    ref.in_multi = true;
    return id;
}

void HttpClient::Impl::release(Transfer& t) {
    if (t.easy != nullptr) {
        if (t.in_multi) curl().multi_remove_handle(multi, t.easy);
        t.in_multi = false;
        curl().easy_reset(t.easy);
        idle.push_back(t.easy);
        t.easy = nullptr;
    }
    if (t.header_list != nullptr) {
        curl().slist_free_all(t.header_list);
        t.header_list = nullptr;
    }
}

void HttpClient::Impl::complete(Transfer& t, Result<Response> result) {
    TransferId id = t.id;
    release(t);
    finished.emplace_back(id, std::move(result));
    active.erase(id);
}

void HttpClient::Impl::finish_hop(Transfer& t, CURLcode code) {
    curl().multi_remove_handle(multi, t.easy);
    t.in_multi = false;
    if (t.ended_at_head) {
        complete(t, std::move(t.response));
        return;
    }
    if (t.error) {
        complete(t, std::move(*t.error));
        return;
    }
    if (code != CURLE_OK) {
        complete(t, transport_error(t, code));
        return;
    }
    if (!t.follow) {
        if (!t.head_delivered) {
            complete(t, CliError::request("error sending request for url (" + display_url(t.request.url) + ")",
                                          make_cause("the server sent no complete response head")));
            return;
        }
        complete(t, std::move(t.response));
        return;
    }
    if (t.redirects >= kMaxRedirects) {
        complete(t, CliError::request("error following redirect for url (" + display_url(t.request.url) + ")",
                                      make_headline_cause("there were too many redirects (more than " +
                                                          std::to_string(kMaxRedirects) + ")")));
        return;
    }

    // Follow the redirect.
    Url from;
    from.parse(t.request.url);
    Url to;
    to.parse(t.redirect_url);
    UrlParts a = from.parts();
    UrlParts b = to.parts();
    if (a.host != b.host || a.port != b.port) {
        remove_headers(t.request.headers,
                       {"authorization", "cookie", "cookie2", "proxy-authorization", "www-authenticate"});
    }
    std::uint16_t status = t.response.status;
    if (status == 301 || status == 302 || status == 303) {
        if (t.request.method != "GET" && t.request.method != "HEAD") t.request.method = "GET";
        t.request.body = std::monostate{};
        remove_headers(t.request.headers, {"content-type", "content-length", "content-encoding", "transfer-encoding"});
    } else if (auto* stream = std::get_if<BodyStream>(&t.request.body)) {
        if (Status rewound = stream->rewind(); !rewound) {
            complete(t, std::move(rewound).error());
            return;
        }
    }
    t.redirects += 1;
    t.request.url = t.redirect_url;
    t.response = Response{};
    t.head_delivered = false;
    t.follow = false;
    t.action = BodyAction::Buffer;
    t.body_received = 0;
    if (t.deadline && Clock::now() >= *t.deadline) {
        complete(t, CliError::request("error following redirect for url (" + display_url(t.request.url) + ")",
                                      make_headline_cause(timed_out_text(t))));
        return;
    }
    if (Status status_ok = configure(t); !status_ok) {
        complete(t, std::move(status_ok).error());
        return;
    }
    if (curl().multi_add_handle(multi, t.easy) != CURLM_OK) {
        complete(t, CliError::request("error sending request", make_cause("failed to start a transfer")));
        return;
    }
    t.in_multi = true;
}

void HttpClient::Impl::collect() {
    int running = 0;
    curl().multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl().multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl().easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        if (t != nullptr) finish_hop(*t, msg->data.result);
    }
}

void HttpClient::Impl::end_overdue() {
    const auto now = Clock::now();
    // The whole-exchange limit and the low-speed window may end together: the limit names it.
    const auto together = std::chrono::milliseconds(20);
    std::vector<std::pair<Transfer*, bool>> overdue;  // and whether it stalled
    for (auto& [id, t] : active) {
        if (!t->in_multi) continue;
        const bool past_deadline = t->deadline && now + together >= *t->deadline;
        if (t->deadline && now >= *t->deadline) {
            overdue.emplace_back(t.get(), false);
        } else if (auto due = stall_due(*t); due && now >= *due) {
            overdue.emplace_back(t.get(), !past_deadline);
        }
    }
    for (auto [t, stalled] : overdue) complete(*t, stalled ? stall_error(*t) : deadline_error(*t));
}

std::chrono::milliseconds HttpClient::Impl::until_next_deadline(std::chrono::milliseconds wait_for) const {
    const auto now = Clock::now();
    auto until = [&](Clock::time_point when) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - now) + std::chrono::milliseconds(1);
        wait_for = std::min(wait_for, std::max(left, std::chrono::milliseconds(0)));
    };
    for (const auto& [id, t] : active) {
        if (!t->in_multi) continue;
        if (t->deadline) until(*t->deadline);
        if (auto due = stall_due(*t)) until(*due);
    }
    return wait_for;
}

void HttpClient::Impl::drive(std::span<WaitFd> fds, std::chrono::milliseconds wait_for) {
    for (WaitFd& fd : fds) fd.readable = false;
    collect();
    end_overdue();
    if (!finished.empty()) return;
    wait_for = until_next_deadline(wait_for);
    std::vector<curl_waitfd> extra(fds.size());
    for (size_t i = 0; i < fds.size(); ++i) extra[i] = curl_waitfd{fds[i].fd, CURL_WAIT_POLLIN, 0};
    int ready = 0;
    curl().multi_poll(multi, extra.data(), static_cast<unsigned>(extra.size()),
                      static_cast<int>(std::clamp<long long>(wait_for.count(), 0, 24LL * 3600 * 1000)), &ready);
    for (size_t i = 0; i < fds.size(); ++i) fds[i].readable = (extra[i].revents & CURL_WAIT_POLLIN) != 0;
    collect();
    end_overdue();
}

bool HttpClient::Impl::is_finished(TransferId id) const {
    return std::any_of(finished.begin(), finished.end(), [&](const auto& entry) { return entry.first == id; });
}

Result<Response> HttpClient::Impl::take(TransferId id) {
    for (auto it = finished.begin(); it != finished.end(); ++it) {
        if (it->first == id) {
            Result<Response> result = std::move(it->second);
            finished.erase(it);
            return result;
        }
    }
    return CliError::request("error sending request", make_cause("the transfer is unknown"));
}

// ---------------------------------------------------------------------------
// HttpClient

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

Result<Response> HttpClient::send(Request request) {
    TransferId id = impl_->start(std::move(request), std::nullopt);
    while (!impl_->is_finished(id)) impl_->drive({}, std::chrono::milliseconds(1000));
    return impl_->take(id);
}

Result<Response> HttpClient::send(Request request, ResponseSink sink) {
    TransferId id = impl_->start(std::move(request), std::move(sink));
    while (!impl_->is_finished(id)) impl_->drive({}, std::chrono::milliseconds(1000));
    return impl_->take(id);
}

std::vector<Result<Response>> HttpClient::send_all(std::vector<Request> requests) {
    std::vector<TransferId> ids;
    ids.reserve(requests.size());
    for (Request& request : requests) ids.push_back(impl_->start(std::move(request), std::nullopt));
    auto all_done = [&] {
        return std::all_of(ids.begin(), ids.end(), [&](TransferId id) { return impl_->is_finished(id); });
    };
    while (!all_done()) impl_->drive({}, std::chrono::milliseconds(1000));
    std::vector<Result<Response>> results;
    results.reserve(ids.size());
    for (TransferId id : ids) results.push_back(impl_->take(id));
    return results;
}

HttpClient::TransferId HttpClient::start(Request request, std::optional<ResponseSink> sink) {
    return impl_->start(std::move(request), std::move(sink));
}

void HttpClient::wait(std::span<WaitFd> fds, std::chrono::milliseconds timeout) { impl_->drive(fds, timeout); }

void HttpClient::wake() { curl().multi_wakeup(impl_->multi); }

std::optional<std::pair<HttpClient::TransferId, Result<Response>>> HttpClient::take_finished() {
    if (impl_->finished.empty()) return std::nullopt;
    auto entry = std::move(impl_->finished.front());
    impl_->finished.pop_front();
    return entry;
}

Result<Response> HttpClient::finish(TransferId id) {
    while (!impl_->is_finished(id) && impl_->active.count(id) != 0) impl_->drive({}, std::chrono::milliseconds(1000));
    return impl_->take(id);
}

void HttpClient::cancel(TransferId id) {
    if (auto it = impl_->active.find(id); it != impl_->active.end()) {
        impl_->release(*it->second);
        impl_->active.erase(it);
    }
    std::erase_if(impl_->finished, [&](const auto& entry) { return entry.first == id; });
}

std::size_t HttpClient::pending() const { return impl_->active.size() + impl_->finished.size(); }

std::optional<std::chrono::milliseconds> HttpClient::timeout() const { return impl_->timeout; }

Result<HttpClient> build_http_client(std::optional<std::chrono::milliseconds> timeout, const EnvLookup& env) {
    VLX_TRY(global_init());
    auto impl = std::make_unique<HttpClient::Impl>();
    impl->multi = curl().multi_init();
    if (impl->multi == nullptr) {
        return CliError::io(std::string(kClientFailure),
                            make_headline_cause("libcurl could not set up its transfers: out of memory"));
    }
    impl->proxies = ProxySettings::from_env(env);
    impl->timeout = timeout;
    return HttpClient(std::move(impl));
}

}  // namespace vlx::http
