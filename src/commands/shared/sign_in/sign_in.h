// Sign-in: the two service operations behind every login, in the terms the
// login flows use (start a session, then wait until the user has confirmed
// it), the browser login that commands needing a workspace start too, and
// saving a confirmed login.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/environment.h"
#include "config/resolution.h"
#include "config/workers_local_config.h"
#include "error.h"
#include "http/http_client.h"

namespace vlx {
struct CommandContext;
}

namespace vlx::shared::sign_in {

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

// The HTTP client of the login requests, with their time-out.
Result<http::HttpClient> login_http_client(const CommandContext& ctx);

// The browser login: start a session, open its page, wait for the
// confirmation and save the login. Also used by commands that need a
// workspace before they can start.
Status login_with_browser(const CommandContext& ctx);

// The credentials of a deploy and the workspace picked for it at the terminal
// (if one was); a missing sign-in at a terminal opens the browser login once.
struct DeployCredentials {
    ApiCredentials credentials;
    std::optional<std::string> picked_workspace;
};
Result<DeployCredentials> resolve_auth_with_login(const CommandContext& ctx);

// Stores the token, remembers the workspace and makes it the environment's
// default, stopping at the first error.
Status save_login(Environment environment, std::string_view workspace_id, std::string_view workspace_name,
                  std::string_view token);

}  // namespace vlx::shared::sign_in
