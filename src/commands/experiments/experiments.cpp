/*
 * Passes the parsed arguments to the handler for their type; a subcommand added to `command` needs
 * its own lambda in the visitor.
 */
#include "commands/experiments/experiments.h"

#include "commands/experiments/disable.h"
#include "commands/experiments/enable.h"
#include "util/overloaded.h"

namespace vlx::experiments {

Status run(const Args& args, const CommandContext& ctx) {
    return args.command.visit(Overloaded{
        [&](const EnableArgs& chosen) { return run_enable(chosen, ctx); },
        [&](const DisableArgs& chosen) { return run_disable(chosen, ctx); },
    });
}

}  // namespace vlx::experiments
