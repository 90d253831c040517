/*
 * Fetches the signed-in user from the public API and prints the reply in one of two ways. JSON
 * mode passes the reply through as raw text, keeping fields that CurrentUser does not model. The
 * other modes read it into a CurrentUser, reduce that to a WhoamiSummary and print the summary.
 */
#include "commands/account/whoami.h"

#include <string>

#include "commands/account/whoami_summary.h"
#include "commands/context.h"
#include "json/json.h"
#include "json/raw_value.h"
#include "output.h"
#include "public_api/client.h"
#include "public_api/response.h"
#include "records/public_api.h"
#include "util/bounded_growth.h"

namespace vlx::account {

Status run_whoami(const WhoamiArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api(args.vellix_version));
    VLX_TRY_ASSIGN(std::string reply, fetch_current_user(api.client));
    OutputMode mode = args.output.mode();
    if (mode == OutputMode::Json) {
        // Printed as it came, from its compact text: no tree of it is built.
        Result<json::RawValue> whole = json::RawValue::parse(reply);
        // The reply is given up before printing, so nothing later in this branch may read it.
        release(reply);
        if (!whole) return CliError::json("Failed to serialize whoami response", make_cause(whole.error().message()));
        return print_json(*whole, "Failed to serialize whoami response");
    }
    Result<CurrentUser> user = json::deserialize<CurrentUser>(reply, json::Reading::Answer);
    if (!user) return public_answer_error("Failed to parse the /v1/users/me response", user.error());
    WhoamiSummary summary = build_whoami_summary(*user);
    // JSON mode returns before this check, which is why its hint can send the user to `--json`.
    VLX_TRY(check_whoami_summary(summary));
    return mode == OutputMode::Human ? print_whoami_human(summary) : print_whoami_plain(summary);
}

}  // namespace vlx::account
