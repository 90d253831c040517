/*
 * Routes a parsed `state` command to its handler and builds the not-found error that run_show and
 * run_rm share.
 */
#include "commands/vellix_as_code/state/state.h"

#include "commands/vellix_as_code/state/list.h"
#include "commands/vellix_as_code/state/rm.h"
#include "commands/vellix_as_code/state/show.h"
#include "util/overloaded.h"
#include "util/utf8.h"

namespace vlx::vellix_as_code::state {

// run_show returns this when load_state finds no file, run_rm when lstat finds none.
CliError no_such_state(std::string_view name, std::string_view workspace_id) {
    return CliError::other("No state named '" + utf8_lossy(name) + "' for workspace " + utf8_lossy(workspace_id) + ".",
                           "Run `vlx vellix-as-code state list` to see saved states.");
}

Status run(const Args& args, const CommandContext& ctx) {
    // There is no catch-all case, so a subcommand type without a handler fails to compile instead
    // of being ignored.
    return args.command.visit(Overloaded{
        [&](const ListArgs& list) { return run_list(list, ctx); },
        [&](const ShowArgs& show) { return run_show(show, ctx); },
        [&](const RmArgs& rm) { return run_rm(rm, ctx); },
    });
}

}  // namespace vlx::vellix_as_code::state
