// The operations of the command-line login that run before the program holds a token: no
// Authorization header, no verbose trace, and a failed answer is reported with its body text
// unchanged. Starting a login session, and waiting until the user has confirmed it in the
// browser.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "error.h"
#include "http/http_client.h"

namespace vlx {

struct LoginInitResponse;
struct LoginRedeemResponse;

// How long a redemption waits for the user, and the pause between two attempts.
struct RedeemWindow {
    std::chrono::milliseconds window = std::chrono::seconds(300);
    std::chrono::milliseconds pause = std::chrono::seconds(2);
};

// The caller's client carries the 15-second time-out of the login.

// POST <base_url>/api/v3/workersCliLoginInit with {}: the new session, its verification code
// and the page on which the user confirms it.
Result<LoginInitResponse> cli_login_init(http::HttpClient& client, std::string_view base_url);

// POST <base_url>/api/v3/workersCliLoginRedeem with {"sessionId": ...} until the answer is not
// pending: yields `confirmed` or `expired`, never `pending`. Pending answers and time-outs are
// retried after the pause while the window, counted from the call's start, is open; once it
// has passed the answer is `expired`.
Result<LoginRedeemResponse> cli_login_redeem(http::HttpClient& client, std::string_view base_url,
                                             const std::string& session_id, const RedeemWindow& timing = {});

// Whether a failure of the HTTP client is a time-out (the request's own, or one of a cause).
bool is_timeout_error(const CliError& error);

}  // namespace vlx
