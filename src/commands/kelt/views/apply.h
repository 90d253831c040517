// `vlx kelt views apply`: creates or updates a SQL view; a breaking change needs --yes.
#pragma once

#include "commands/kelt/views/args.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"

namespace vlx::kelt::views {

Status run_apply(const ApplyArgs& args, const CommandContext& context);

}  // namespace vlx::kelt::views
