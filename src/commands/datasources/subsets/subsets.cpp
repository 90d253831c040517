/*
 * Runs the chosen subcommand through a visit with one overload per type, so a type added to
 * Command needs its lambda here.
 */
#include "commands/datasources/subsets/subsets.h"

#include "commands/datasources/subsets/list.h"
#include "util/overloaded.h"

namespace vlx::datasources::subsets {

Status run(const Args& args, const CommandContext& ctx) {
    return args.command.visit(Overloaded{
        [&](const ListArgs& list) { return run_list(list, ctx); },
    });
}

}  // namespace vlx::datasources::subsets
