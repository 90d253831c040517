// `vlx kelt rows get`: one row of a table, or of one of its views, by its ID.
#pragma once

#include "commands/kelt/records.h"
#include "commands/kelt/rows/args.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "output.h"
#include "records/kelt/queries.h"

namespace vlx::kelt::rows {

Status run_get(const GetArgs& args, const CommandContext& ctx);

}  // namespace vlx::kelt::rows
