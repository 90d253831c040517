/*
 * Routes the parsed `tools` subcommand to run_call or run_list, and holds what both share: the way
 * to an API client and the word for a tool's access.
 */
#include "commands/tools/tools.h"

#include "commands/tools/call.h"
#include "commands/tools/list.h"
#include "config/environment.h"
#include "config/resolution.h"
#include "util/overloaded.h"

namespace vlx::tools {

std::string_view tool_access_word(bool mutating) { return mutating ? "write" : "read"; }

Result<InternalApiClient> tools_api_client(const CommandContext& ctx) {
    // A token that cannot be resolved ends here, before ctx.rpc is called.
    VLX_TRY_ASSIGN(std::string token, resolve_api_token(ctx.environment, ctx.project_config));
    return ctx.rpc(internal_api_base_url(ctx.environment), std::move(token));
}

Status run(const Args& command, const CommandContext& ctx) {
    return command.command.visit(Overloaded{
        [&](const CallArgs& call) { return run_call(call, ctx); },
        [&](const ListArgs& list) { return run_list(list, ctx); },
    });
}

}  // namespace vlx::tools
