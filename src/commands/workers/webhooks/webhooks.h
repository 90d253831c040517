// `vlx workers webhooks`: the URL of each webhook capability of a worker
// (list), and switching a webhook's synchronous verification on or off
// (verification enable/disable).
#pragma once

#include "commands/context.h"
#include "commands/workers/webhooks/args.h"
#include "error.h"

namespace vlx::workers::webhooks {

Status run(const Args& command, const CommandContext& ctx);

}  // namespace vlx::workers::webhooks
