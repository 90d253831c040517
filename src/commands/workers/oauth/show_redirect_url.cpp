/*
 * Prints the redirect URL as the service reports it, or derives it from the client's base address
 * when the service answers 404.
 */
#include "commands/workers/oauth/show_redirect_url.h"

#include "config/resolution.h"
#include "output.h"
#include "records/oauth.h"
#include "rpc/client.h"
#include "util/open_url.h"

namespace vlx::workers::oauth {

// A base ending in "/api//" loses both slashes and gives "/api/workers/oauth/callback"; an empty
// base gives the path alone.
std::string callback_url(std::string_view base_url) {
    while (base_url.ends_with('/')) base_url.remove_suffix(1);
    return std::string(base_url) + "/workers/oauth/callback";
}

Status run_show_redirect_url(const ShowRedirectUrlArgs&, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(std::string token, resolve_api_token(ctx.environment, ctx.project_config));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc(internal_api_base_url(ctx.environment), std::move(token)));
    std::string url;
    Result<GetOauthRedirectUriResponse> answer = client.get_oauth_redirect_uri();
    // Only an API error with status 404 leads to the fallback. Any other failure is returned, so
    // an outage or a rejected token never prints a guessed URL.
    if (answer) {
        url = std::move(answer).value().redirect_uri;
    } else if (answer.error().kind() == CliError::Kind::Api && answer.error().status() == 404) {
        // A service without the operation: the callback of the address the client used.
        url = callback_url(client.base_url());
    } else {
        return std::move(answer).error();
    }
    HumanText shown = is_openable_url(url) ? format_hyperlink(url, StdStream::Out) : HumanText::one_line(url);
    return write_stdout(shown + "\n");
}

}  // namespace vlx::workers::oauth
