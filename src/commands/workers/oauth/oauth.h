// `vlx workers oauth`: the redirect URL to register with a provider
// (show-redirect-url), starting a capability's consent flow in the browser
// (start), and its current access token (token).
#pragma once

#include "commands/context.h"
#include "commands/workers/oauth/args.h"
#include "error.h"

namespace vlx::workers::oauth {

Status run(const Args& command, const CommandContext& ctx);

}  // namespace vlx::workers::oauth
