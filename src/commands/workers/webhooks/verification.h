// `vlx workers webhooks verification enable` and `... disable`: switching a
// webhook's synchronous verification on or off.
#pragma once

#include "commands/workers/setup.h"
#include "commands/workers/webhooks/args.h"
#include "error.h"

namespace vlx::workers::webhooks {

Status run_verification(const VerificationCommand& command, const CommandContext& ctx);

}  // namespace vlx::workers::webhooks
