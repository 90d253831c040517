// `vlx auth token`: the token the commands would send, in each output mode.
#pragma once

#include "commands/account/args.h"
#include "commands/context.h"
#include "error.h"

namespace vlx::account {

Status run_auth_token(const AuthTokenArgs& args, const CommandContext& ctx);

}  // namespace vlx::account
