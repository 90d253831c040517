// `vlx tokens rotate`: exchanges a connection's current token for a new one at
// the OAuth token endpoint, proving the connection with a signed client
// assertion; the new token replaces the token file or is printed.
#pragma once

#include "commands/context.h"
#include "commands/tokens/args.h"
#include "config/environment.h"
#include "error.h"

namespace vlx::tokens {

Status run_rotate(const RotateArgs& args, const CommandContext& ctx);

}  // namespace vlx::tokens
