/*
 * Hands the parsed `tokens` subcommand to run_rotate and returns the status of that call
 * unchanged.
 */
#include "commands/tokens/tokens.h"

#include "commands/tokens/rotate.h"
#include "util/overloaded.h"

namespace vlx::tokens {

Status run(const Args& args, const CommandContext& ctx) {
    return args.command.visit(Overloaded{
        [&](const RotateArgs& rotate) { return run_rotate(rotate, ctx); },
    });
}

}  // namespace vlx::tokens
