/*
 * Carries out three account commands: printing the API token, showing the current user and logging
 * out. The first two fetch one value and shape it by output mode, while logout changes the stored
 * tokens, workspaces and defaults under a lock on the config files. A step that fails ends its
 * command at once and its error becomes the returned status.
 */
#include "commands/account/account.h"

#include <nlohmann/json.hpp>

#include "commands/account/whoami_summary.h"
#include "commands/context.h"
#include "config/global_config.h"
#include "config/paths.h"
#include "config/token_store.h"
#include "config/workspaces.h"
#include "json/json.h"
#include "json/raw_value.h"
#include "output.h"
#include "public_api/client.h"
#include "public_api/response.h"
#include "records/public_api.h"
#include "status.h"
#include "tui/prompt.h"

namespace vlx::account {

Status run_auth_token(const AuthTokenArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(std::string token, resolve_api_token(ctx.environment, ctx.project_config));
    switch (args.output.mode()) {
        case OutputMode::Human: return write_stdout("TOKEN  " + token + "\n");
        case OutputMode::Plain: return write_stdout_exact(token + "\n");  // exact: --plain
        case OutputMode::Json: {
            nlohmann::json value = nlohmann::json::object();
            value["token"] = token;
            StdoutLock out;
            return write_json_value(out, value, "Failed to serialize auth token");
        }
    }
    // Reached only if the mode matches none of the cases above.
    return {};
}

Status run_whoami(const WhoamiArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api(args.vellix_version));
    VLX_TRY_ASSIGN(std::string reply, fetch_current_user(api.client));
    OutputMode mode = args.output.mode();
    if (mode == OutputMode::Json) {
        // Printed as it came, from its compact text: no tree of it is built.
        Result<json::RawValue> whole = json::RawValue::parse(reply);
        // Swapping with a temporary releases the buffer, which clear() need not do. `whole` is
        // used afterwards, so it must not point into `reply`.
        std::string().swap(reply);
        if (!whole) return CliError::json("Failed to serialize whoami response", make_cause(whole.error().message()));
        return print_json(*whole, "Failed to serialize whoami response");
    }
    Result<CurrentUser> user = json::deserialize<CurrentUser>(reply, json::Reading::Answer);
    if (!user) return public_answer_error("Failed to parse the /v1/users/me response", user.error());
    WhoamiSummary summary = build_whoami_summary(*user);
    // Checked before either printer runs, so a refused summary prints nothing. JSON mode has
    // returned by now and skips this check.
    VLX_TRY(check_whoami_summary(summary));
    return mode == OutputMode::Human ? print_whoami_human(summary) : print_whoami_plain(summary);
}

Status run_logout(const LogoutArgs& args, const CommandContext& ctx) {
    std::vector<Environment> environments;
    if (args.all_environments) {
        for (auto value : Environment::all()) environments.emplace_back(value);
    } else {
        environments.push_back(ctx.environment);
    }

    // Tokens, workspaces and defaults change together: no sign-in comes in between.
    VLX_TRY_ASSIGN(auto lock, lock_config_files());
    // One environment that had workspaces is enough: if only the second of two did, the message is
    // still "Logged out".
    bool logged_out = false;
    for (Environment current : environments) {
        // Tokens go first: should a deletion fail, the workspaces stay
        // listed, so a second logout still finds and deletes their tokens.
        VLX_TRY_ASSIGN(auto cache, WorkspacesCache::load());
        auto found = cache.environments.find(std::string(current.as_str()));
        // An environment without an entry has no tokens to delete here, but the steps below still
        // run for it.
        if (found != cache.environments.end()) {
            for (const auto& [key, entry] : found->second) VLX_TRY(delete_token(entry.id));
        }
        VLX_TRY_ASSIGN(auto removed, forget_environment_workspaces(current));
        if (!removed.empty()) logged_out = true;
        // Runs even when no workspace was removed, so a leftover default goes too. An error here
        // or above stops the loop, with earlier environments already logged out and later ones
        // untouched.
        VLX_TRY(clear_default_workspace(current));
    }
    print_success(logged_out ? "Logged out" : "Already logged out");
    return {};
}

}  // namespace vlx::account
