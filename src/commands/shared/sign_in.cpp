/*
 * Wraps the two login calls of the service and hands their answers on as plain structs, so callers
 * need not know the wire records. The session ID from the first call is what the second one takes.
 */
#include "commands/shared/sign_in.h"

#include <variant>

#include "config/token_store.h"
#include "records/login.h"
#include "rpc/login_operations.h"

namespace vlx::account {

Result<LoginStart> start_login_session(http::HttpClient& client, const std::string& base_url) {
    VLX_TRY_ASSIGN(LoginInitResponse session, cli_login_init(client, base_url));
    return LoginStart{std::move(session.session_id), std::move(session.verification_code),
                      std::move(session.browser_url)};
}

Result<std::optional<LoginConfirmed>> redeem_login_session(http::HttpClient& client, const std::string& base_url,
                                                           const std::string& session_id) {
    VLX_TRY_ASSIGN(LoginRedeemResponse outcome, cli_login_redeem(client, base_url, session_id));
    auto* confirmed = std::get_if<LoginRedeemResponse::Confirmed>(&outcome.value);
    // An outcome other than a confirmation is a success holding an empty optional, which callers
    // must tell apart from an error.
    if (confirmed == nullptr) return std::optional<LoginConfirmed>();
    // The token is checked before it is moved out, so a refused one ends in an error.
    VLX_TRY(check_token(confirmed->token, "the login answer", "Run `vlx login` again."));
    return std::optional<LoginConfirmed>(LoginConfirmed{std::move(confirmed->token), std::move(confirmed->space_id),
                                                        std::move(confirmed->space_name)});
}

}  // namespace vlx::account
