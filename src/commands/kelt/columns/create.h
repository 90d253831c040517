// `vlx kelt columns create`: adds a column to a Kelt table.
#pragma once

#include "commands/kelt/columns/args.h"
#include "commands/kelt/records.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "records/kelt/tables.h"

namespace vlx::kelt::columns {

Status run_create(const CreateArgs& args, const PublicApiClient& client);

// The local checks of `columns create`, in order; the first failure.
Status validate_create_args(const CreateArgs& args);

// The input of the column to add.
NewColumnInput add_input(const CreateArgs& args);

}  // namespace vlx::kelt::columns
