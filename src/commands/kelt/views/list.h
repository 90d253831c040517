// `vlx kelt views list`: the SQL views of the workspace catalog.
#pragma once

#include "commands/kelt/records.h"
#include "commands/kelt/views/args.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "output.h"
#include "records/kelt/catalog.h"

namespace vlx::kelt::views {

Status run_list(const ListArgs& args, const CommandContext& context);

// Prints the views one at a time: none is held decoded beside its text.
Status print_list(StdoutLock& out, const json::RawList<CatalogItemSummary>& items, OutputMode mode);

}  // namespace vlx::kelt::views
