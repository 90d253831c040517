/*
 * Erases the CLI's local data after a confirmation, holding the configuration lock from before the
 * cache is read until the files are gone. A declined prompt changes nothing and still counts as
 * success.
 */
#include "commands/diagnostics/nuke.h"

#include "commands/shared/confirm/confirm.h"
#include "config/global_config.h"
#include "config/paths.h"
#include "config/token_store.h"
#include "config/workspaces.h"
#include "output.h"
#include "status.h"

namespace vlx::diagnostics {

Status run_nuke(const NukeArgs& args, const CommandContext&) {
    VLX_TRY_ASSIGN(bool confirmed,
                   shared::confirm::confirm_or_require_yes(
                       args.yes, "Remove all Vellix CLI data (keychain tokens, config, workspace cache)?",
                       shared::confirm::cannot_confirm()));
    if (!confirmed) return {};

    // The lock file goes last, while it is held: a command waiting for it then takes a new one.
    VLX_TRY_ASSIGN(auto lock, lock_config_files());
    VLX_TRY_ASSIGN(auto cache, WorkspacesCache::load());
    // Tokens go before the files because workspaces.json is the list of which ones to delete. If a
    // deletion fails, the command stops with that list still on disk, so a later run can find the
    // remaining tokens.
    for (const auto& [name, workspaces] : cache.environments) {
        for (const auto& [key, entry] : workspaces) VLX_TRY(delete_token(entry.id));
    }
    VLX_TRY_ASSIGN(auto dir, config_dir());
    for (std::string_view file : {std::string_view("config.json"), std::string_view("workspaces.json"),
                                  std::string_view("auth.json"), kConfigLockFile}) {
        VLX_TRY(remove_file_if_exists(dir / file));
    }
    print_success("All Vellix CLI data removed");
    return {};
}

}  // namespace vlx::diagnostics
