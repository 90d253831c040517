/*
 * Hands the parsed subcommand to its function: visit picks the lambda whose parameter type matches
 * the chosen arguments and returns its status.
 */
#include "commands/workers/runs/runs.h"

#include "commands/workers/runs/list.h"
#include "commands/workers/runs/logs.h"
#include "util/overloaded.h"

namespace vlx::workers::runs {

Status run(const Args& command, const CommandContext& ctx) {
    return command.command.visit(Overloaded{
        [&](const ListArgs& args) { return run_list(args, ctx); },
        [&](const LogsArgs& args) { return run_logs(args, ctx); },
    });
}

}  // namespace vlx::workers::runs
