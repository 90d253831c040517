/*
 * Hands a parsed command to its handler: the visit picks the lambda whose parameter type matches
 * the chosen alternative and returns that handler's Status unchanged. A new subcommand needs its
 * own lambda in this list.
 */
#include "commands/vellix_as_code/vellix_as_code.h"

#include "commands/vellix_as_code/apply.h"
#include "commands/vellix_as_code/new_project.h"
#include "commands/vellix_as_code/state/list.h"
#include "commands/vellix_as_code/state/state.h"
#include "util/overloaded.h"

namespace vlx::vellix_as_code {

Status run(const Args& args, const CommandContext& ctx) {
    return args.command.visit(Overloaded{
        [&](const NewArgs& create) { return run_new(create, ctx); },
        [&](const ApplyArgs& apply) { return run_apply(apply, ctx); },
        [&](const state::ListArgs& list) { return state::run_list(list, ctx); },
        [&](const state::Args& state) { return state::run(state, ctx); },
    });
}

}  // namespace vlx::vellix_as_code
