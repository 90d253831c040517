// `vlx kelt tables ensure-model-view`: the table's model view, created when it is missing.
#pragma once

#include <string>

#include "commands/kelt/records.h"
#include "commands/kelt/tables/args.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "output.h"
#include "records/kelt/views.h"

namespace vlx::kelt::tables {

Status run_ensure_model_view(const TableArgs& args, const PublicApiClient& client);

Status print_model_view(StdoutLock& out, const EnsureModelViewResponse& view, OutputMode mode);
// The text form (Human or Plain) of print_model_view.
std::string render_model_view(const EnsureModelViewResponse& view, OutputMode mode);

}  // namespace vlx::kelt::tables
