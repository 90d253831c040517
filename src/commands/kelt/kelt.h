// The body of `vlx kelt`: runs each sub-command with the call context.
#pragma once

#include "commands/context.h"
#include "commands/kelt/args.h"
#include "error.h"

namespace vlx::kelt {

Status run(const Args& command, const CommandContext& context);

}  // namespace vlx::kelt
