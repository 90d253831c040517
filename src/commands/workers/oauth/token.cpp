/*
 * Fetches a capability's current access token and prints it in the chosen output mode. The worker
 * is resolved first, then the token is requested and checked, and only a token that passes reaches
 * any output.
 */
#include "commands/workers/oauth/token.h"

#include "config/token_store.h"
#include "output.h"
#include "records/oauth.h"
#include "rpc/client.h"
#include "util/display_text.h"

namespace vlx::workers::oauth {

Status run_token(const TokenArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(std::string worker_id, shared::workers::resolve_worker_id(args.worker_id, ctx.project_config,
                                                                             shared::workers::WORKERS_ID_HINTS));
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc());
    VLX_TRY_ASSIGN(GetOauthTokenResponse response, client.get_oauth_token(worker_id, args.key));
    // Must stay ahead of the switch, since the JSON and plain branches write the token without
    // passing it through safe_display_text.
    VLX_TRY(check_token(response.access_token, "the OAuth token answer",
                        "Run `vlx workers oauth start` for this capability to authorize it again."));
    switch (args.output.mode()) {
        case OutputMode::Json: return print_json(response, "Failed to serialize OAuth token response");
        case OutputMode::Plain: return write_stdout_exact(Exact::PlainLines, response.access_token + "\n");
        case OutputMode::Human: break;
    }
    // Both labels are padded to 14 characters so that the values line up; the expiry line is left
    // out when the answer has none.
    std::string out = "ACCESS TOKEN  " + safe_display_text(response.access_token) + "\n";
    if (response.expires_at) out += "EXPIRES AT    " + safe_display_text(*response.expires_at) + "\n";
    return write_stdout(out);
}

}  // namespace vlx::workers::oauth
