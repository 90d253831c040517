// `vlx kelt views get`: one SQL view with its SQL and columns.
#pragma once

#include "commands/kelt/views/args.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"

namespace vlx::kelt::views {

Status run_get(const GetArgs& args, const CommandContext& context);

}  // namespace vlx::kelt::views
