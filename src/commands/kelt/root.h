// The body of `vlx kelt`: runs the tables, views and catalog commands with the call context.
#pragma once

#include "commands/kelt/args.h"
#include "commands/kelt/run_tool.h"
#include "error.h"

namespace vlx::kelt {

// Tables: the declaration file of plan and apply is checked first, then the workspace is
// resolved (only the caches need it) and one client built for every call of the command.
// Views and catalog: each tool call goes through the shared client of the untyped call.
Status run_kelt_command(const KeltCommand& command, const CommandContext& context);

}  // namespace vlx::kelt
