// The account commands: `whoami`, `auth token` and `logout`.
#pragma once

#include <optional>
#include <string>

#include "commands/account/args.h"
#include "commands/context.h"
#include "config/environment.h"
#include "config/resolution.h"
#include "error.h"

namespace vlx::account {

Status run_whoami(const WhoamiArgs& args, const CommandContext& ctx);
Status run_auth_token(const AuthTokenArgs& args, const CommandContext& ctx);
Status run_logout(const LogoutArgs& args, const CommandContext& ctx);

}  // namespace vlx::account
