/*
 * Hands a parsed runs command to the function for the kind of arguments it holds and returns that
 * function's status unchanged.
 */
#include "commands/apps/workflows/runs/runs.h"

#include "commands/apps/workflows/common.h"
#include "commands/apps/workflows/runs/attempts.h"
#include "commands/apps/workflows/runs/cancel.h"
#include "commands/apps/workflows/runs/list.h"
#include "commands/apps/workflows/runs/logs.h"
#include "util/overloaded.h"

namespace vlx::apps::workflows::runs {

Status run(const Args& command, const CommandContext& ctx) {
    // The type of the held arguments picks the lambda, so each subcommand needs an argument type
    // of its own.
    return command.command.visit(Overloaded{
        [&](const ListArgs& args) { return run_list(args, ctx); },
        [&](const GetArgs& args) { return run_get(args, ctx); },
        [&](const LogsArgs& args) { return run_logs(args, ctx); },
        [&](const AttemptsArgs& args) { return run_attempts(args, ctx); },
        [&](const CancelArgs& args) { return run_cancel(args, ctx); },
    });
}

}  // namespace vlx::apps::workflows::runs
