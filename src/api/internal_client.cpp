/*
 * Sends authenticated RPC posts and turns each outcome into an RpcResponse or a CliError worded
 * for the user. A caller gets a request from post, completes it and hands it to send_rpc_request,
 * which checks it, traces it if verbose, sends it and sorts the result by status. Successful
 * bodies are buffered, or split into lines for a handler while they arrive. Bodies of other
 * statuses go to rpc_status_error, except for 401, which becomes an authentication error without
 * its body.
 */
#include "api/internal_client.h"

#include <utility>

#include "api/error_response.h"
#include "api/http_status.h"
#include "config/resolution.h"
#include "json/json.h"
#include "public_api/trace.h"
#include "util/line_splitter.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace vlx {

namespace {

constexpr std::string_view kCapabilityMissing = "WorkersCapabilityMissing";

// The next code point of well-formed UTF-8 `text` at `i`, moving `i` past it.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    // The cast keeps bytes above 0x7F from becoming negative, which would break the length
    // comparisons below.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b = byte(i);
    std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // A sequence cut off by the end of the text is read as a single byte, so the loop below stays
    // in range.
    if (i + length > text.size()) length = 1;
    char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    // Each continuation byte adds six bits: E2 80 83 starts as 0x02, becomes 0x80, then 0x2003, an
    // em space.
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (byte(i + k) & 0x3F);
    i += length;
    return c;
}

// The pieces of `text` between runs of white space, joined with single blanks.
std::string collapse_whitespace(std::string_view text) {
    std::string out;
    std::string piece;
    std::size_t i = 0;
    // Skipping empty pieces is what makes a run of blanks count once and drops those at either
    // end: " a \n b " gives "a b".
    auto flush = [&] {
        if (piece.empty()) return;
        if (!out.empty()) out += ' ';
        out += piece;
        piece.clear();
    };
    while (i < text.size()) {
        std::size_t start = i;
        char32_t c = next_code_point(text, i);
        if (is_unicode_whitespace(c)) {
            flush();
        } else {
            // The original bytes are copied, so nothing has to be encoded again.
            piece.append(text.substr(start, i - start));
        }
    }
    flush();
    return out;
}

}  // namespace

InternalApiClient::InternalApiClient(std::string base_url, std::string token, bool verbose, bool unsafe_verbose)
    : base_url_(std::move(base_url)),
      token_(std::move(token)),
      http_(http::build_http_client()),
      verbose_(verbose),
      unsafe_verbose_(unsafe_verbose) {}

InternalApiClient InternalApiClient::from_credentials(const ApiCredentials& credentials, bool verbose,
                                                       bool unsafe_verbose) {
    return InternalApiClient(credentials.base_url, credentials.token, verbose, unsafe_verbose);
}

// The path is appended as it is, so the slash between it and the base URL must come from one of
// them.
http::Request InternalApiClient::post(std::string_view path) const {
    http::Request request = http::Request::post(base_url_ + std::string(path));
    request.header("Authorization", "Bearer " + token_);
    return request;
}

CliError workers_permission_error(std::string_view failure_text, std::uint16_t status) {
    return CliError::api_with_hint(std::string(failure_text) + ": This token does not have permission to manage Workers.",
                                   "Ask a workspace owner to give you permission to create Workers, then run `vlx login` "
                                   "or create a new personal access token with Workers access.")
        .with_status(status);
}

// A body that parses as an API error supplies its name and message; otherwise the message is built
// from the status and the raw text. The missing capability gets its own advice only together with
// status 403.
CliError rpc_status_error(std::string_view failure_text, std::uint16_t status, std::string_view body) {
    auto parsed = json::deserialize<VellixApiErrorResponse>(body);
    if (parsed) {
        if (status == 403 && parsed->name == kCapabilityMissing) return workers_permission_error(failure_text, status);
        return CliError::api(std::string(failure_text) + " (" + http::status_display(status) + " " + parsed->name +
                             "): " + parsed->message)
            .with_status(status);
    }
    std::string_view trimmed = trim_unicode_whitespace(body);
    std::string message = std::string(failure_text) + ": " + http::status_display(status);
    // Text starting with '<', as an HTML page does, is left out; other text is folded onto one
    // line.
    if (!body.empty() && !trimmed.starts_with('<')) message += " " + collapse_whitespace(body);
    return CliError::api(std::move(message)).with_status(status);
}

// With a null on_line the whole body is buffered into the answer; otherwise a successful body goes
// to the handler line by line.
Result<RpcResponse> send_rpc_request(http::Request request, InternalApiClient& client, std::string_view failure_text,
                                     const StreamLineHandler* on_line) {
    auto request_error = [&](const CliError& error) {
        return CliError::request_with_hint(std::string(failure_text), std::nullopt, http::client_error_cause(error));
    };
    if (Status checked = http::check_request(request); !checked) return request_error(checked.error());
    // Tracing comes before the send because the request is moved away there.
    if (client.verbose()) trace_request(request.method, request.url, request.headers, client.unsafe_verbose());

    std::optional<http::Response> head;
    // Kept apart so that the caller gets the handler's own error, not one reported as a failed
    // read.
    std::optional<CliError> handler_error;
    LineSplitter lines;
    // Dereferences on_line, so it may run only when a handler was given; the sink asks for
    // streaming only in that case.
    auto deliver = [&]() -> Status {
        while (auto line = lines.next()) {
            Status handled = (*on_line)(*line);
            if (!handled) {
                handler_error = handled.error();
                return handled;
            }
        }
        return {};
    };
    http::ResponseSink sink{
        [&](const http::Response& response) -> Result<http::BodyAction> {
            head = response;
            if (client.verbose()) trace_response(response.status, response.headers, client.unsafe_verbose());
            if (response.status == 401) return http::BodyAction::Discard;
            if (on_line && response.is_success()) return http::BodyAction::Stream;
            // Error bodies are buffered even when a handler is set, since rpc_status_error needs
            // their text.
            return http::BodyAction::Buffer;
        },
        [&](std::string_view chunk) -> Status {
            lines.push(chunk);
            return deliver();
        }};
    Result<http::Response> sent = client.http().send(std::move(request), std::move(sink));
    if (handler_error) return std::move(*handler_error);
    // Without a head no response ever began, so this is a failed request, not a failed read.
    if (!head) return request_error(sent.error());

    std::uint16_t status = head->status;
    if (status == 401) return CliError::auth(std::string(failure_text) + ": unauthorized", "run `vlx login` to authenticate");
    if (status < 200 || status > 299) {
        // An error answer whose body cannot be read counts as one with an empty body.
        std::string body = sent ? utf8_lossy(sent->body) : std::string();
        return rpc_status_error(failure_text, status, body);
    }

    RpcResponse answer;
    if (sent) {
        answer.response = std::move(sent).value();
    } else {
        // The head arrived but the body broke off: the caller still gets status and headers, with
        // the failure in read_error.
        answer.response = std::move(*head);
        answer.read_error = std::move(sent).error();
    }
    // Delivers what the splitter still yields once the body is complete. After a read error this
    // is skipped, so the remainder of a broken body is not passed on as a line.
    if (on_line && !answer.read_error) {
        lines.finish();
        VLX_TRY(deliver());
    }
    return answer;
}

}  // namespace vlx
