/*
 * Hands the parsed webhooks command to the list body or the verification body, by the alternative
 * it holds, and returns that body's Status unchanged.
 */
#include "commands/workers/webhooks/webhooks.h"

#include "commands/workers/webhooks/list.h"
#include "commands/workers/webhooks/verification.h"
#include "util/overloaded.h"

namespace vlx::workers::webhooks {

Status run(const Args& command, const CommandContext& ctx) {
    return command.command.visit(Overloaded{
        [&](const ListArgs& args) { return run_list(args, ctx); },
        [&](const VerificationCommand& args) { return run_verification(args, ctx); },
    });
}

}  // namespace vlx::workers::webhooks
