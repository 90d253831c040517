#include "commands/account/logout.h"

#include <vector>

#include "commands/context.h"
#include "config/environment.h"
#include "config/global_config.h"
#include "config/token_store.h"
#include "config/workspaces.h"
#include "status.h"

namespace vlx::account {

Status run_logout(const LogoutArgs& args, const CommandContext& ctx) {
    std::vector<Environment> environments;
    if (args.all_environments) {
        for (auto value : Environment::all()) environments.emplace_back(value);
    } else {
        environments.push_back(ctx.environment);
    }

    // Tokens, workspaces and defaults change together: no sign-in comes in between.
    VLX_TRY_ASSIGN(auto lock, lock_config_files());
    bool logged_out = false;
    for (Environment current : environments) {
        // Tokens go first: should a deletion fail, the workspaces stay
        // listed, so a second logout still finds and deletes their tokens.
        VLX_TRY_ASSIGN(auto cache, WorkspacesCache::load());
        auto found = cache.environments.find(std::string(current.as_str()));
        if (found != cache.environments.end()) {
            for (const auto& [key, entry] : found->second) VLX_TRY(delete_token(entry.id));
        }
        VLX_TRY_ASSIGN(auto removed, forget_environment_workspaces(current));
        if (!removed.empty()) logged_out = true;
        VLX_TRY(clear_default_workspace(current));
    }
    print_success(logged_out ? "Logged out" : "Already logged out");
    return {};
}

}  // namespace vlx::account
