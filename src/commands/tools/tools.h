// `vlx tools`: list the workspace's agent tools, show one tool's help, or call
// a tool with a JSON object as input. Each runs one internal RPC operation.
#pragma once

#include <string>
#include <string_view>

#include "commands/context.h"
#include "commands/tools/args.h"
#include "error.h"
#include "rpc/client.h"

namespace vlx::tools {

// The `tools` branch of the dispatcher.
Status run(const Args& command, const CommandContext& ctx);

// The tools talk to the internal API of the chosen environment with the resolved token.
Result<InternalApiClient> tools_api_client(const CommandContext& ctx);

// "write" for a tool that changes things, else "read".
std::string_view tool_access_word(bool mutating);

}  // namespace vlx::tools
