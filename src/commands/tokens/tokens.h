// `vlx tokens`: a connection's tokens (rotate).
#pragma once

#include "commands/context.h"
#include "commands/tokens/args.h"
#include "error.h"

namespace vlx::tokens {

// Runs the chosen subcommand.
Status run(const Args& args, const CommandContext& ctx);

}  // namespace vlx::tokens
