/*
 * Routes the chosen OAuth subcommand to its run function and returns that function's status
 * unchanged.
 */
#include "commands/workers/oauth/oauth.h"

#include "commands/workers/oauth/show_redirect_url.h"
#include "commands/workers/oauth/start.h"
#include "commands/workers/oauth/token.h"
#include "util/overloaded.h"

namespace vlx::workers::oauth {

Status run(const Args& command, const CommandContext& ctx) {
    // There is no catch-all handler, so an alternative without one of its own stops the build.
    return command.command.visit(Overloaded{
        [&](const ShowRedirectUrlArgs& args) { return run_show_redirect_url(args, ctx); },
        [&](const StartArgs& args) { return run_start(args, ctx); },
        [&](const TokenArgs& args) { return run_token(args, ctx); },
    });
}

}  // namespace vlx::workers::oauth
