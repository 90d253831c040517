// `vlx kelt tables plan`: what applying a declaration file would change.
#pragma once

#include <string>

#include "commands/kelt/records.h"
#include "commands/kelt/tables/args.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "output.h"
#include "records/kelt/plans.h"

namespace vlx::kelt::tables {

Status run_plan(const PlanArgs& args, const PublicApiClient& client);

Status print_plan(StdoutLock& out, const TablePlanResponse& plan, OutputMode mode);
// The text form (Human or Plain) of print_plan.
std::string render_plan(const TablePlanResponse& plan, OutputMode mode);

}  // namespace vlx::kelt::tables
