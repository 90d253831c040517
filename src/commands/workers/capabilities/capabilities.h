// `vlx workers capabilities`: the capabilities a deployed worker declares (list).
#pragma once

#include "commands/context.h"
#include "commands/workers/capabilities/args.h"
#include "error.h"

namespace vlx::workers::capabilities {

Status run(const Args& command, const CommandContext& ctx);

}  // namespace vlx::workers::capabilities
