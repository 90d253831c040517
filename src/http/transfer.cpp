// One transfer of the HTTP client through libcurl's callbacks: the head read, the body received
// and sent, the limits of the request policy watched, and what ended the transfer told.
#include "http/transfer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <variant>

#include "http/http_status.h"
#include "http/tls.h"
#include "output.h"
#include "util/bounded_growth.h"

namespace vlx::http {

namespace {

// The head of one answer: far above any real one, below what makes libcurl give up on its own.
constexpr std::size_t kHeadLimit = 256 * 1024;

bool is_redirect_status(std::uint16_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool body_can_repeat(const Request& request) {
    if (const auto* stream = std::get_if<BodyStream>(&request.body)) return static_cast<bool>(stream->rewind);
    return true;
}

std::string host_and_port(const std::string& url) {
    CurlUrl parsed;
    if (parsed.parse(url)) return "the server";
    Origin origin = parsed.origin();
    return origin.host + ":" + origin.port;
}

// The bytes one window of the low-speed limit asks for.
std::uint64_t window_bytes(const LowSpeedLimit& slow) {
    return static_cast<std::uint64_t>(std::max(slow.bytes_per_second, 0L)) *
           static_cast<std::uint64_t>(slow.period.count());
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

CliError head_limit_error(const Transfer& t) {
    return CliError::request("error reading the answer for url (" + display_url(t.request.url) + ")",
                             make_headline_cause("the answer's head is longer than " + describe_size(kHeadLimit)));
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

// The streamed body has been handed out to its end.
void body_ended(Transfer& t) {
    t.body_done = true;
    start_answer_clock(t);
}

}  // namespace

std::string timed_out_text(const Transfer& t) {
    return "the request timed out after " + describe_duration(t.whole_exchange.value_or(std::chrono::milliseconds(0)));
}

void start_stall_window(Transfer& t) {
    t.window_start = Clock::now();
    t.moved_at_window_start = t.moved;
}

std::optional<Clock::time_point> stall_due(const Transfer& t) {
    if (!t.window_start || !t.limits.low_speed) return std::nullopt;
    return *t.window_start + t.limits.low_speed->period;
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

void start_answer_clock(Transfer& t) {
    if (t.answer_clock) return;
    t.answer_clock = Clock::now();
    if (t.whole_exchange) t.deadline = *t.answer_clock + *t.whole_exchange;
}

static size_t on_header_unguarded(char* data, size_t size, size_t count, void* user) {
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
            CurlUrl url;
            if (!url.parse(t.request.url)) {
                const bool from_https = url.origin().scheme == "https";
                if (!url.resolve(std::string(*location))) {
                    std::string scheme = url.origin().scheme;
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

size_t on_header(char* data, size_t size, size_t count, void* user) {
    try {
        return on_header_unguarded(data, size, count, user);
    } catch (const std::bad_alloc&) {
        static_cast<Transfer*>(user)->out_of_memory = true;
        return 0;
    }
}

static size_t on_write_unguarded(char* data, size_t size, size_t count, void* user) {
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

size_t on_write(char* data, size_t size, size_t count, void* user) {
    try {
        return on_write_unguarded(data, size, count, user);
    } catch (const std::bad_alloc&) {
        static_cast<Transfer*>(user)->out_of_memory = true;
        return CURL_WRITEFUNC_ERROR;
    }
}

static size_t on_read_unguarded(char* buffer, size_t size, size_t count, void* user) {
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

size_t on_read(char* buffer, size_t size, size_t count, void* user) {
    try {
        return on_read_unguarded(buffer, size, count, user);
    } catch (const std::bad_alloc&) {
        static_cast<Transfer*>(user)->out_of_memory = true;
        return CURL_READFUNC_ABORT;
    }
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

}  // namespace vlx::http
