/*
 * Hands the parsed arguments and the context to the handler of the chosen subcommand. The visitor
 * has one lambda for each argument type that Args can hold, so a new subcommand needs an entry
 * here as well as there.
 */
#include "commands/workers/customblocks/customblocks.h"

#include "commands/workers/customblocks/dev_shell.h"
#include "commands/workers/customblocks/make.h"
#include "commands/workers/customblocks/quickstart.h"
#include "commands/workers/customblocks/sample.h"
#include "util/overloaded.h"

namespace vlx::workers::customblocks {

Status run(const Args& command, const CommandContext& ctx) {
    return command.command.visit(Overloaded{
        [&](const QuickstartArgs& args) { return run_quickstart(args, ctx); },
        [&](const DevArgs& args) { return run_dev(args, ctx); },
        [&](const MakeArgs& args) { return run_make(args, ctx); },
        [&](const SampleArgs& args) { return run_sample(args, ctx); },
    });
}

}  // namespace vlx::workers::customblocks
