// `vlx kelt columns unoptimize`: removes a column's optimization indexes once the user agrees
// (or --yes); the column's data stays.
#pragma once

#include "commands/kelt/columns/args.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"

namespace vlx::kelt::columns {

Status run_unoptimize(const UnoptimizeArgs& args, const PublicApiClient& client);

}  // namespace vlx::kelt::columns
