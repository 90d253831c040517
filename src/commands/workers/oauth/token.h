// `vlx workers oauth token`: a capability's current access token.
#pragma once

#include "commands/workers/oauth/args.h"
#include "commands/workers/setup.h"
#include "error.h"

namespace vlx::workers::oauth {

Status run_token(const TokenArgs& args, const CommandContext& ctx);

}  // namespace vlx::workers::oauth
