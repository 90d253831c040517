/*
 * Hands a parsed workflows command to the function for the kind of arguments it holds, with the
 * runs group going on to a dispatcher of its own.
 */
#include "commands/apps/workflows/workflows.h"

#include "commands/apps/workflows/list.h"
#include "commands/apps/workflows/runs/runs.h"
#include "commands/apps/workflows/trigger.h"
#include "util/overloaded.h"

namespace vlx::apps::workflows {

Status run(Args& command, const CommandContext& ctx) {
    // The apps dispatcher has already checked the app config's environment.
    return command.command.visit(Overloaded{
        [&](ListArgs& args) { return run_list(args, ctx); },
        [&](GetArgs& args) { return run_get(args, ctx); },
        [&](PauseArgs& args) { return run_pause(args, ctx); },
        [&](ResumeArgs& args) { return run_resume(args, ctx); },
        [&](TriggerArgs& args) { return run_trigger(args, ctx); },
        [&](runs::Args& runs) { return runs::run(runs, ctx); },
    });
}

}  // namespace vlx::apps::workflows
