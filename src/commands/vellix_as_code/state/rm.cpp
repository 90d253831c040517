/*
 * Deletes one saved state file after a confirmation. The name is resolved to a path in the current
 * workspace, and the file must exist before the user is asked. Only the file goes; the records its
 * pointers stand for are not touched.
 */
#include "commands/vellix_as_code/state/rm.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "commands/shared/confirm/confirm.h"
#include "commands/vellix_as_code/state/state.h"
#include "commands/vellix_as_code/state_store.h"
#include "output.h"
#include "status.h"
#include "util/display_text.h"

namespace vlx::vellix_as_code::state {

Status run_rm(const RmArgs& args, const CommandContext& ctx) {
    const Environment environment = ctx.environment;
    VLX_TRY_ASSIGN(ResolvedStateFile file, resolve_state_file(environment, ctx.project_config, args.name));
    struct stat st {};
    // lstat looks at a symbolic link itself, as unlink does, so a link whose target is gone can
    // still be removed.
    if (::lstat(file.path.c_str(), &st) != 0) {
        // ENOTDIR means that a parent in the path is not a directory, so no state can exist there
        // either.
        if (errno == ENOENT || errno == ENOTDIR) return no_such_state(args.name, file.workspace_id);
        return CliError::io("Failed to inspect " + display_path(file.path), last_os_error_cause());
    }
    VLX_TRY_ASSIGN(bool confirmed, shared::confirm::confirm_or_require_yes(
                                       args.yes, "Remove state '" + safe_display_text(args.name) + "'?",
                                       shared::confirm::cannot_confirm()));
    // Declining is a success that removes nothing.
    if (!confirmed) return {};
    if (::unlink(file.path.c_str()) != 0) {
        return CliError::io("Failed to remove " + display_path(file.path), last_os_error_cause());
    }
    print_success("Removed state '" + args.name + "' (" + display_path(file.path) + ")");
    return {};
}

}  // namespace vlx::vellix_as_code::state
