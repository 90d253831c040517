/*
 * Starts a capability's OAuth flow at the service and hands the returned authorization address to
 * the user. JSON and plain modes print it and stop; human mode also tries to open a browser and
 * repeats the address on standard error.
 */
#include "commands/workers/oauth/start.h"

#include "output.h"
#include "records/oauth.h"
#include "rpc/client.h"
#include "status.h"
#include "util/display_text.h"
#include "util/open_url.h"

namespace vlx::workers::oauth {

std::string redirect_moved_notice() {
    // The domains are string_views, which cannot be joined to a std::string with + before C++26,
    // so each is copied into a string first.
    return "Vellix recently moved the OAuth redirect URL from " + std::string(FORMER_WEB_APP_DOMAIN) + " to " +
           std::string(WEB_APP_DOMAIN) +
           ". If reauthorization fails, update the redirect URL in your integration to the one printed by `vlx "
           "workers oauth show-redirect-url`, then re-run this command.";
}

Status run_start(const StartArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(std::string worker_id, shared::workers::resolve_worker_id(args.worker_id, ctx.project_config,
                                                                             shared::workers::WORKERS_ID_HINTS));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    VLX_TRY_ASSIGN(StartOauthResponse response, client.start_oauth(worker_id, args.key));
    // Comes after the request, so a failed start shows only its error, and before the switch, so
    // the notice appears in every output mode.
    print_warning(redirect_moved_notice());

    switch (args.output.mode()) {
        case OutputMode::Json: return print_json(response, "Failed to serialize OAuth response");
        // Returns before the browser step: a script gets the address as the service sent it and
        // decides itself what to do with it.
        case OutputMode::Plain: return write_stdout_exact(Exact::PlainLines, response.authorization_url + "\n");
        case OutputMode::Human: break;
    }
    // The address comes from the service: it is shown made safe, and given to
    // the browser only when it is an http(s) address without control characters.
    std::string shown = safe_display_text(response.authorization_url);
    if (!open_url(response.authorization_url)) {
        print_warning("Could not open browser automatically. Please visit:\n  " + shown);
    }
    print_success("Opening browser to complete OAuth flow...");
    // The link is formatted for standard error because it is written there. A failed write is
    // ignored, as the flow has already been started.
    StyledStream err = styled_stderr();
    HumanText link = is_openable_url(response.authorization_url)
                         ? format_hyperlink(response.authorization_url, StdStream::Err)
                         : HumanText(shown);
    (void)err.write_all("\nIf the browser did not open, visit:\n  " + link +
                        "\n\nAfter completing the flow in your browser, return to the CLI.\n");
    return {};
}

}  // namespace vlx::workers::oauth
