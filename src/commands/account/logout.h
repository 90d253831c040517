// `vlx logout`: forgets the tokens, workspaces and default workspace of one environment or all.
#pragma once

#include "commands/account/args.h"
#include "commands/context.h"
#include "error.h"

namespace vlx::account {

Status run_logout(const LogoutArgs& args, const CommandContext& ctx);

}  // namespace vlx::account
