#include "commands/workers/oauth/oauth.h"

#include <variant>

#include "config/resolution.h"
#include "config/token_store.h"
#include "config/workers_local_config.h"
#include "output.h"
#include "records/oauth.h"
#include "rpc/client.h"
#include "status.h"
#include "util/display_text.h"
#include "util/open_url.h"
#include "util/overloaded.h"

namespace vlx::workers::oauth {

std::string callback_url(std::string_view base_url) {
    while (base_url.ends_with('/')) base_url.remove_suffix(1);
    return std::string(base_url) + "/workers/oauth/callback";
}

std::string redirect_moved_notice() {
    return "Vellix recently moved the OAuth redirect URL from " + std::string(FORMER_WEB_APP_DOMAIN) + " to " +
           std::string(WEB_APP_DOMAIN) +
           ". If reauthorization fails, update the redirect URL in your integration to the one printed by `vlx "
           "workers oauth show-redirect-url`, then re-run this command.";
}

namespace {

Status run_start(const StartArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(std::string worker_id, shared::workers::resolve_worker_id(args.worker_id, ctx.project_config,
                                                                             shared::workers::WORKERS_ID_HINTS));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    VLX_TRY_ASSIGN(StartOauthResponse response, client.start_oauth(worker_id, args.key));
    print_warning(redirect_moved_notice());

    switch (args.output.mode()) {
        case OutputMode::Json: return print_json(response, "Failed to serialize OAuth response");
        case OutputMode::Plain: return write_stdout_exact(response.authorization_url + "\n");  // exact: --plain
        case OutputMode::Human: break;
    }
    // The address comes from the service: it is shown made safe, and given to
    // the browser only when it is an http(s) address without control characters.
    std::string shown = safe_display_text(response.authorization_url);
    if (!open_url(response.authorization_url)) {
        print_warning("Could not open browser automatically. Please visit:\n  " + shown);
    }
    print_success("Opening browser to complete OAuth flow...");
    StyledStream err = styled_stderr();
    HumanText link = is_openable_url(response.authorization_url)
                         ? format_hyperlink(response.authorization_url, StdStream::Err)
                         : HumanText(shown);
    (void)err.write_all("\nIf the browser did not open, visit:\n  " + link +
                        "\n\nAfter completing the flow in your browser, return to the CLI.\n");
    return {};
}

Status run_token(const TokenArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(std::string worker_id, shared::workers::resolve_worker_id(args.worker_id, ctx.project_config,
                                                                             shared::workers::WORKERS_ID_HINTS));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    VLX_TRY_ASSIGN(GetOauthTokenResponse response, client.get_oauth_token(worker_id, args.key));
    VLX_TRY(check_token(response.access_token, "the OAuth token answer",
                        "Run `vlx workers oauth start` for this capability to authorize it again."));
    switch (args.output.mode()) {
        case OutputMode::Json: return print_json(response, "Failed to serialize OAuth token response");
        case OutputMode::Plain: return write_stdout_exact(response.access_token + "\n");  // exact: --plain
        case OutputMode::Human: break;
    }
    std::string out = "ACCESS TOKEN  " + safe_display_text(response.access_token) + "\n";
    if (response.expires_at) out += "EXPIRES AT    " + safe_display_text(*response.expires_at) + "\n";
    return write_stdout(out);
}

Status run_show_redirect_url(const ShowRedirectUrlArgs&, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(std::string token, resolve_api_token(ctx.environment, ctx.project_config));
    InternalApiClient client = ctx.rpc(internal_api_base_url(ctx.environment), std::move(token));
    std::string url;
    Result<GetOauthRedirectUriResponse> answer = client.get_oauth_redirect_uri();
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

}  // namespace

Status run(const Args& command, const CommandContext& ctx) {
    return std::visit(Overloaded{
                          [&](const ShowRedirectUrlArgs& args) { return run_show_redirect_url(args, ctx); },
                          [&](const StartArgs& args) { return run_start(args, ctx); },
                          [&](const TokenArgs& args) { return run_token(args, ctx); },
                      },
                      command.command);
}

}  // namespace vlx::workers::oauth
