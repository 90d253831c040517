// The program's one HTTP client: every network request goes through an HttpClient made by
// build_http_client. A small blocking client on libcurl: one request at a time with `send`, a
// batch at once with `send_all`, or transfers started and collected by an event loop. Every
// request keeps the limits of what is done with its answer (http/request_policy.h): read whole,
// streamed to a sink, or saved to disk with `save_to`; a limit that ends a request, an answer cut
// short, a redirect loop, a reset connection and an over-long head fail it with a headline cause
// that names them; so does a success answer that arrives while a streamed body is still being
// sent (the server cannot have taken the whole body), which ends the sending there.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "error.h"
#include "http/proxy.h"
#include "http/request_body.h"
#include "http/request_policy.h"

namespace vlx::http {

struct Header {
    std::string name;
    std::string value;
    bool operator==(const Header&) const = default;
};
using Headers = std::vector<Header>;

// The first value of a header, names compared without regard to case.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);
bool header_name_equals(std::string_view a, std::string_view b);

// A header name must be a token; a value must not hold CR, LF or NUL, nor be longer than
// HEADER_VALUE_LIMIT (util/header_limits.h).
Status check_header(std::string_view name, std::string_view value);

struct Request {
    // Any method token: "GET", "POST", "PATCH", "DELETE", "HEAD", or an extension method.
    std::string method = "GET";
    // An absolute http or https URL.
    std::string url;
    // Sent in this order; a name may repeat. The client's default headers (accept, user-agent,
    // vellix-cli-version) are added for names not set here. An empty value is sent as empty.
    Headers headers;
    // No body, the bytes of a string, or a stream. A body without a content-type header is sent
    // without one.
    std::variant<std::monostate, std::string, BodyStream> body;

    // The one exception to the limits that follow from what is done with the answer: an answer
    // the service gives only when its work has ended, silent until then (the policy's LongWait):
    // a longer whole exchange, and the low-speed abort only from the head on. The client's own
    // shorter whole-exchange limit, when it has one, applies on top.
    bool waits_for_work = false;

    static Request get(std::string url);
    static Request post(std::string url);
    static Request with_method(std::string method, std::string url);

    Request& header(std::string name, std::string value) &;
    Request&& header(std::string name, std::string value) &&;
    // Sets the body and a content-type header "application/json" unless one is set.
    void set_json_body(std::string json);
    // Sets the form as the body and adds its content-type header and, when its size is known,
    // its content-length header, so that both are part of the request's own headers.
    void set_multipart(MultipartForm form);
};

struct Response {
    std::uint16_t status = 0;
    // In arrival order, names in lower case.
    Headers headers;
    // The whole body; empty when the body was streamed to a sink or not used (BodyAction::HeadOnly).
    std::string body;
    // The URL that answered, after redirects.
    std::string url;

    std::optional<std::string_view> header(std::string_view name) const { return find_header(headers, name); }
    bool is_success() const { return status >= 200 && status <= 299; }
};

// What to do with the body of a response whose head has arrived; it decides the limits the rest
// of the transfer keeps (http/request_policy.h): Buffer and Discard those of an answer read whole,
// Stream those of a streamed one. HeadOnly: the body is not used, so it is not waited for: the
// transfer ends with the head (the connection is closed rather than reused when a body follows).
enum class BodyAction { Buffer, Stream, Discard, HeadOnly };

// Receives a response as it arrives. `on_head` sees the final response (after redirects)
// before any body byte; with BodyAction::Stream the body goes to `on_body` piece by piece,
// with Buffer into Response::body. An error from either callback ends the transfer with it.
struct ResponseSink {
    std::function<Result<BodyAction>(const Response& head)> on_head;
    std::function<Status(std::string_view chunk)> on_body;
};

// A download to disk: the body of a 2xx answer written to `fd` as it arrives (any other answer is
// discarded), at most `limit` bytes (a limit of the request policy, see download_limit). An
// announced or received body over the limit ends the transfer with the headline cause "the
// download is larger than <limit>"; a failed write with a CliError::io. `written`, when given,
// counts the bytes written. The caller removes the file when the transfer fails.
ResponseSink save_to(int fd, std::uint64_t limit, std::uint64_t* written = nullptr);

// The headline cause of a streamed line over the policy's stream_line_limit(), for the reader
// of a streamed answer that keeps lines.
CliError stream_line_error(const std::string& url);

// A file descriptor that `HttpClient::wait` watches besides the transfers.
struct WaitFd {
    int fd = -1;
    bool readable = false;  // set by wait
};

// Checks what can be checked before sending: method, URL (http or https), header names and
// values. Fails with a CliError::request whose cause tells what is wrong (or, without a usable
// libcurl, with the error of build_http_client).
Status check_request(const Request& request);

class HttpClient {
public:
    using TransferId = std::uint64_t;

    ~HttpClient();
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;

    // Sends one request and waits for the whole answer. Redirects are followed (10 at most);
    // a transport failure is a CliError::request with the failure as cause.
    Result<Response> send(Request request);
    // The same with the answer delivered to a sink.
    Result<Response> send(Request request, ResponseSink sink);
    // Sends every request at once and waits for all; results in the order of the requests.
    std::vector<Result<Response>> send_all(std::vector<Request> requests);

    // For an event loop: starts a transfer that `wait` drives.
    TransferId start(Request request, std::optional<ResponseSink> sink = std::nullopt);
    // Drives the started transfers until one finishes, one of `fds` becomes readable, `wake`
    // is called or `timeout` passes. Returns at once when a finished transfer is waiting.
    void wait(std::span<WaitFd> fds, std::chrono::milliseconds timeout);
    // Wakes a `wait` from another thread or a signal handler.
    void wake();
    // A finished transfer and its result, oldest first; nothing when none has finished.
    std::optional<std::pair<TransferId, Result<Response>>> take_finished();
    // Drives the client until the transfer `id` has finished and takes its result (other
    // transfers that finish meanwhile stay for take_finished).
    Result<Response> finish(TransferId id);
    // Abandons a transfer; its result is never delivered.
    void cancel(TransferId id);
    // Number of started transfers not yet taken or cancelled.
    std::size_t pending() const;

    std::optional<std::chrono::milliseconds> timeout() const;

private:
    friend Result<HttpClient> build_http_client(std::optional<std::chrono::milliseconds> timeout, const EnvLookup& env);
    struct Impl;
    explicit HttpClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The client of every command: default header vellix-cli-version, user agent "vlx/<version>",
// accept "*/*", the process-wide TLS configuration, proxies from `env`, the request policy, and
// an optional shorter whole-exchange limit for each request (from connecting until the last body
// byte, redirects included). Without a usable libcurl (missing, lacking a function, failing its
// initialisation) there is no client: a CliError::Io "Failed to build the HTTP client" whose
// headline cause says why, and nothing is sent.
Result<HttpClient> build_http_client(std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                                     const EnvLookup& env = process_env);

// The cause to put under a caller's own message for an error of the client:
// CliError::request_with_hint(text, std::nullopt, client_error_cause(error)).
CausePtr client_error_cause(const CliError& error);

}  // namespace vlx::http
