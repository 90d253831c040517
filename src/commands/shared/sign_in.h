// The two service operations behind every login, in the terms the login
// flows use: start a session, then wait until the user has confirmed it.
#pragma once

#include <optional>
#include <string>

#include "http/http_client.h"
#include "error.h"

namespace vlx::account {

struct LoginStart {
    std::string session_id;
    std::string verification_code;
    std::string browser_url;
};

struct LoginConfirmed {
    std::string token;
    std::string workspace_id;
    std::string workspace_name;
};

// workersCliLoginInit.
Result<LoginStart> start_login_session(http::HttpClient& client, const std::string& base_url);
// workersCliLoginRedeem until the session is no longer pending: the confirmed
// login, or none when the session expired.
Result<std::optional<LoginConfirmed>> redeem_login_session(http::HttpClient& client, const std::string& base_url,
                                                           const std::string& session_id);

}  // namespace vlx::account
