#include "commands/diagnostics/nuke.h"

#include "config/global_config.h"
#include "config/paths.h"
#include "config/token_store.h"
#include "config/workspaces.h"
#include "output.h"
#include "status.h"
#include "tui/prompt.h"

namespace vlx::diagnostics {

Status run_nuke(const NukeArgs& args, const CommandContext&) {
    if (!args.yes) {
        if (!is_interactive()) {
            return CliError::other("Cannot confirm in a non-interactive environment.",
                                   "Use --yes to skip the confirmation prompt.");
        }
        auto answer = tui::confirm(tui::standard_prompt_terminal(),
                                   "Remove all Vellix CLI data (keychain tokens, config, workspace cache)?", false);
        if (!answer) return context_read_confirmation(tui::prompt_error_cause(answer.error()));
        if (!*answer) return {};
    }

    // The lock file goes last, while it is held: a command waiting for it then takes a new one.
    VLX_TRY_ASSIGN(auto lock, lock_config_files());
    VLX_TRY_ASSIGN(auto cache, WorkspacesCache::load());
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
