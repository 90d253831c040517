// `vlx kelt columns delete`: removes a column from a Kelt table once the user agrees (or --yes).
#pragma once

#include "commands/kelt/columns/args.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"

namespace vlx::kelt::columns {

Status run_delete(const DeleteArgs& args, const PublicApiClient& client);

}  // namespace vlx::kelt::columns
