/*
 * Sends the RPC requests and turns whatever comes back into an answer or a CliError.
 * `start_rpc_request` checks and traces the request, then starts a transfer whose sink records the
 * head and chooses between discarding, buffering and streaming the body.
 * `StartedRpcRequest::finish` then judges the outcome from that record together with the
 * transfer's own result. Both sides share one RpcExchange, so `finish` has to run after the
 * transfer has ended. `send_rpc_request` is the blocking form, made of the same two steps.
 */
#include "rpc/client.h"

#include <utility>

#include "config/resolution.h"
#include "http/http_status.h"
#include "http/trace.h"
#include "json/json.h"
#include "rpc/error_response.h"
#include "util/line_splitter.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace vlx {

namespace {

constexpr std::string_view kCapabilityMissing = "WorkersCapabilityMissing";

}  // namespace

InternalApiClient::InternalApiClient(std::string base_url, std::string token, bool verbose, bool unsafe_verbose,
                                     http::HttpClient http)
    : base_url_(std::move(base_url)),
      token_(std::move(token)),
      http_(std::move(http)),
      verbose_(verbose),
      unsafe_verbose_(unsafe_verbose) {}

http::Request InternalApiClient::post(std::string_view path) const {
    http::Request request = http::Request::post(base_url_ + std::string(path));
    request.header("Authorization", "Bearer " + token_);
    return request;
}

CliError workers_permission_error(std::string_view failure_text, std::uint16_t status) {
    return CliError::api_with_hint(
               std::string(failure_text) + ": This token does not have permission to manage Workers.",
               "Ask a workspace owner to give you permission to create Workers, then run `vlx login` "
               "or create a new personal access token with Workers access.")
        .with_status(status);
}

CliError rpc_status_error(std::string_view failure_text, std::uint16_t status, std::string_view body) {
    auto parsed = json::deserialize<VellixApiErrorResponse>(body);
    if (parsed) {
        // Both the status and the error name must match; a 403 with another name falls through to
        // the general message, which quotes the service's own text.
        if (status == 403 && parsed->name == kCapabilityMissing) return workers_permission_error(failure_text, status);
        return CliError::api(std::string(failure_text) + " (" + http::status_display(status) + " " + parsed->name +
                             "): " + parsed->message)
            .with_status(status);
    }
    std::string_view trimmed = trim_unicode_whitespace(body);
    std::string message = std::string(failure_text) + ": " + http::status_display(status);
    // An HTML page is recognised by its leading '<' and left out, so only the status is shown;
    // plain text is appended with its whitespace collapsed.
    if (!body.empty() && !trimmed.starts_with('<')) message += " " + collapse_whitespace(body);
    return CliError::api(std::move(message)).with_status(status);
}

// State shared by the sink's callbacks, which fill it during the transfer, and `finish`, which
// moves parts of it out and so may be called only once. `on_line` is a borrowed pointer: the
// handler must outlive the transfer and the call of `finish`.
struct RpcExchange {
    std::string failure_text;
    bool verbose = false;
    bool unsafe_verbose = false;
    const StreamLineHandler* on_line = nullptr;
    std::optional<http::Response> head;
    std::optional<CliError> handler_error;
    std::string url;
    // A line is kept until its line feed, within the policy's limit.
    LineSplitter lines{static_cast<std::size_t>(http::stream_line_limit())};

    CliError request_error(const CliError& error) const {
        return CliError::request_with_hint(failure_text, std::nullopt, http::client_error_cause(error));
    }
    // Hands over every complete line held so far. An error is returned to stop the transfer and
    // also stored, so that `finish` can report it instead of the transfer failure that the stop
    // brings about.
    Status deliver() {
        while (auto line = lines.next()) {
            Status handled = (*on_line)(*line);
            if (!handled) {
                handler_error = handled.error();
                return handled;
            }
        }
        // Tested after the loop, so complete lines that came before the overlong one still reach
        // the handler.
        if (lines.over_limit()) {
            handler_error = request_error(http::stream_line_error(url));
            return *handler_error;
        }
        return {};
    }
};

StartedRpcRequest start_rpc_request(http::Request request, InternalApiClient& client, std::string_view failure_text,
                                    const StreamLineHandler* on_line) {
    StartedRpcRequest started;
    auto exchange = std::make_shared<RpcExchange>();
    exchange->failure_text = std::string(failure_text);
    exchange->verbose = client.verbose();
    exchange->unsafe_verbose = client.unsafe_verbose();
    exchange->on_line = on_line;
    // Copied here because `request` is moved into the transfer below, while a line limit error
    // still needs the URL.
    exchange->url = request.url;
    started.exchange_ = exchange;
    if (Status checked = http::check_request(request); !checked) {
        started.early_ = exchange->request_error(checked.error());
        return started;
    }
    if (client.verbose()) trace_request(request.method, request.url, request.headers, client.unsafe_verbose());

    // The sink shares the exchange, so a transfer abandoned by its caller never points at freed state.
    http::ResponseSink sink{[state = exchange](const http::Response& response) -> Result<http::BodyAction> {
                                state->head = response;
                                if (state->verbose)
                                    trace_response(response.status, response.headers, state->unsafe_verbose);
                                // The message for a 401 is fixed, so its body is not needed.
                                if (response.status == 401) return http::BodyAction::Discard;
                                // Only a successful answer is streamed; the body of a failed one
                                // is buffered even with a handler, because `rpc_status_error` has
                                // to read it.
                                if (state->on_line && response.is_success()) return http::BodyAction::Stream;
                                return http::BodyAction::Buffer;
                            },
                            [state = exchange](std::string_view chunk) -> Status {
                                state->lines.push(chunk);
                                return state->deliver();
                            }};
    started.transfer_ = client.http().start(std::move(request), std::move(sink));
    return started;
}

// The order of the checks matters: a failure before sending wins, then an error from the line
// handler, then a transfer that ended without a head, and only then the status.
Result<RpcResponse> StartedRpcRequest::finish(Result<http::Response> sent) {
    if (early_) return *early_;
    RpcExchange& state = *exchange_;
    if (state.handler_error) return std::move(*state.handler_error);
    if (!state.head) return state.request_error(sent.error());

    std::uint16_t status = state.head->status;
    const std::string& failure_text = state.failure_text;
    if (status == 401) return CliError::auth(failure_text + ": unauthorized", "run `vlx login` to authenticate");
    if (status < 200 || status > 299) {
        // An error answer whose body cannot be read counts as one with an empty body.
        std::string body = sent ? utf8_lossy(sent->body) : std::string();
        return rpc_status_error(failure_text, status, body);
    }

    RpcResponse answer;
    if (sent) {
        answer.response = std::move(sent).value();
    } else {
        // The head arrived but the body broke off. Status and headers are kept and the failure
        // goes into `read_error`, so the calling operation can word it itself.
        answer.response = std::move(*state.head);
        answer.read_error = std::move(sent).error();
    }
    // Delivers a last line that has no line feed: after "a\nb", "a" went out on arrival and "b"
    // goes out here. After a broken transfer the rest may be half a line, so it is not delivered.
    if (state.on_line && !answer.read_error) {
        state.lines.finish();
        VLX_TRY(state.deliver());
    }
    return answer;
}

Result<RpcResponse> send_rpc_request(http::Request request, InternalApiClient& client, std::string_view failure_text,
                                     const StreamLineHandler* on_line) {
    StartedRpcRequest started = start_rpc_request(std::move(request), client, failure_text, on_line);
    if (auto id = started.transfer()) return started.finish(client.http().finish(*id));
    // Without a transfer `early_` is set, so `finish` returns that error and ignores this
    // placeholder.
    return started.finish(CliError::request("error sending request", nullptr));
}

}  // namespace vlx
