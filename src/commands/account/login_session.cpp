#include "commands/account/login_session.h"

namespace vlx {

// The login operations of the internal RPC client are not part of this build
// yet.
Result<LoginStart> start_login_session(http::HttpClient& client, const std::string& base_url) {
    (void)client;
    (void)base_url;
    return CliError::other("vlx login is not available in this build yet.");
}

Result<std::optional<LoginConfirmed>> redeem_login_session(http::HttpClient& client, const std::string& base_url,
                                                           const std::string& session_id) {
    (void)client;
    (void)base_url;
    (void)session_id;
    return CliError::other("vlx login is not available in this build yet.");
}

}  // namespace vlx
