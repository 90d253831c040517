// `vlx kelt columns update`: retitles a column of a Kelt table.
#pragma once

#include "commands/kelt/columns/args.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"

namespace vlx::kelt::columns {

Status run_update(const UpdateArgs& args, const PublicApiClient& client);

}  // namespace vlx::kelt::columns
