// `vlx kelt views plan`: what applying a SQL view would do, nothing changed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "commands/kelt/records.h"
#include "commands/kelt/views/args.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "output.h"
#include "records/kelt/sql_views.h"

namespace vlx::kelt::views {

Status run_plan(const PlanArgs& args, const CommandContext& context);

Status print_plan(StdoutLock& out, const SqlViewPlan& plan, OutputMode mode);
// The text form (Human or Plain) of print_plan, whole, and in pieces.
std::string render_plan(const SqlViewPlan& plan, OutputMode mode);
Status write_plan(const SqlViewPlan& plan, OutputMode mode, const std::function<Status(std::string_view)>& sink);

}  // namespace vlx::kelt::views
