/*
 * Sends the two POST requests of a command-line login and turns their answers into typed replies
 * or errors. Both go through send_login_request, whose LoginAnswer keeps a request that got no
 * head apart from an answer whose body broke off. Starting a session makes one attempt; redeeming
 * repeats its request while the reply is pending or the attempt timed out, until its window
 * closes. No state is kept between the calls, so the caller carries the session id from the first
 * to the second.
 */
#include "rpc/login_operations.h"

#include <optional>
#include <thread>
#include <utility>

#include "http/http_status.h"
#include "json/json.h"
#include "records/login.h"
#include "util/utf8.h"

namespace vlx {

namespace {

using Clock = std::chrono::steady_clock;

// What one login request gave: a transport failure before any answer, or the answer's status
// and body text (empty when the body could not be read) with the failure to read it.
struct LoginAnswer {
    // When this is set, no head arrived and the other fields keep their defaults, so callers test
    // it before they read the status.
    std::optional<CliError> transport_error;
    std::uint16_t status = 0;
    std::string body;
    std::optional<CliError> read_error;
};

LoginAnswer send_login_request(http::HttpClient& client, std::string url, std::string body) {
    http::Request request = http::Request::post(std::move(url));
    request.set_json_body(std::move(body));
    std::optional<std::uint16_t> status;
    // The head callback is the one sign that an answer began: send can still fail afterwards, and
    // a status noted here makes that a read error instead of a transport error.
    http::ResponseSink sink{[&](const http::Response& head) -> Result<http::BodyAction> {
                                status = head.status;
                                return http::BodyAction::Buffer;
                            },
                            nullptr};
    Result<http::Response> sent = client.send(std::move(request), std::move(sink));
    LoginAnswer answer;
    if (!status) {
        answer.transport_error = sent ? CliError::request("error sending request", nullptr) : sent.error();
        return answer;
    }
    answer.status = *status;
    if (sent) {
        answer.body = std::move(sent->body);
    } else {
        answer.read_error = std::move(sent).error();
    }
    return answer;
}

bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

// "<prefix>: <status> <body>", the body as UTF-8 text and otherwise unchanged.
CliError failed_status(std::string_view prefix, const LoginAnswer& answer) {
    return CliError::api(std::string(prefix) + ": " + http::status_display(answer.status) + " " +
                         utf8_lossy(answer.body));
}

// A 2xx body that did not arrive whole failed in transfer, not in decoding: the failure of a
// request that could not be completed, with the transfer's headline cause.
template <class T>
Result<T> decode(const LoginAnswer& answer, std::string_view transfer_message, std::string_view parse_message) {
    // After a read error the body is empty and would not parse, so this test comes first and keeps
    // a broken transfer from being reported as malformed JSON.
    if (answer.read_error) {
        return CliError::request_with_hint(std::string(transfer_message), std::nullopt,
                                           http::client_error_cause(*answer.read_error));
    }
    Result<T> decoded = json::deserialize<T>(answer.body);
    if (!decoded) {
        return CliError::request_with_hint(
            std::string(parse_message), std::nullopt,
            make_cause("error decoding response body", make_cause(decoded.error().message(), decoded.error().cause())));
    }
    return decoded;
}

bool mentions_timeout(std::string_view text) { return text.find("timed out") != std::string_view::npos; }

}  // namespace

// The test goes by wording: the message and then each cause down the chain are searched for "timed
// out". Redeeming relies on it to choose between retrying and giving up, so changed error texts in
// the HTTP client change that choice.
bool is_timeout_error(const CliError& error) {
    if (mentions_timeout(error.message())) return true;
    for (const ErrorCause* cause = error.cause().get(); cause; cause = cause->source.get()) {
        if (mentions_timeout(cause->text)) return true;
    }
    return false;
}

Result<LoginInitResponse> cli_login_init(http::HttpClient& client, std::string_view base_url) {
    VLX_TRY_ASSIGN(std::string body, json::serialize(LoginInitRequest{}, json::Layout::Compact));
    LoginAnswer answer = send_login_request(client, std::string(base_url) + "/api/v3/workersCliLoginInit", body);
    if (answer.transport_error) {
        return CliError::request_with_hint("Failed to start login", std::nullopt,
                                           http::client_error_cause(*answer.transport_error));
    }
    if (!is_success(answer.status)) return failed_status("Login init failed", answer);
    return decode<LoginInitResponse>(answer, "Failed to start login", "Failed to parse login init response");
}

Result<LoginRedeemResponse> cli_login_redeem(http::HttpClient& client, std::string_view base_url,
                                             const std::string& session_id, const RedeemWindow& timing) {
    const Clock::time_point start = Clock::now();
    const std::string url = std::string(base_url) + "/api/v3/workersCliLoginRedeem";
    VLX_TRY_ASSIGN(std::string body, json::serialize(LoginRedeemRequest{session_id}, json::Layout::Compact));
    auto window_open = [&] { return Clock::now() - start < timing.window; };
    for (;;) {
        LoginAnswer answer = send_login_request(client, url, body);
        bool retry = false;
        // Tested before the status, so a 500 whose body timed out is retried too. Other read
        // errors fall through: with a 2xx status decode reports them, otherwise failed_status
        // does, with an empty body.
        if (answer.read_error && is_timeout_error(*answer.read_error)) {
            // An answer whose body did not arrive in time is as unanswered as one without a head.
            retry = true;
        } else if (answer.transport_error) {
            if (!is_timeout_error(*answer.transport_error)) {
                return CliError::request_with_hint("Login redeem request failed", std::nullopt,
                                                   http::client_error_cause(*answer.transport_error));
            }
            retry = true;
        } else if (!is_success(answer.status)) {
            return failed_status("Login redeem failed", answer);
        } else {
            VLX_TRY_ASSIGN(LoginRedeemResponse reply,
                           decode<LoginRedeemResponse>(answer, "Login redeem request failed",
                                                       "Failed to parse login redeem response"));
            if (!std::holds_alternative<LoginRedeemResponse::Pending>(reply.value)) return reply;
            retry = true;
        }
        // The window is checked after an attempt, not before, so one request is sent even with a
        // zero window. With the defaults, a pending reply at 299 s still sleeps 2 s and gets
        // another attempt at about 301 s; if that is pending too, the answer is Expired.
        if (retry && !window_open()) return LoginRedeemResponse{LoginRedeemResponse::Expired{}};
        std::this_thread::sleep_for(timing.pause);
    }
}

}  // namespace vlx
