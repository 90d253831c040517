// `vlx kelt tables optimizations`: what the service knows about making one table fast (its
// columns with the index types they take, its indexes, and the use its views make of the
// columns), and the report that prints it.
#pragma once

#include <string>

#include "commands/kelt/records.h"
#include "commands/kelt/tables/args.h"
#include "error.h"
#include "output.h"
#include "public_api/client.h"
#include "records/kelt/optimization.h"

namespace vlx::kelt::tables {

Status run_optimizations(const TableArgs& args, const PublicApiClient& client);

// Json: the whole answer. Plain: the column rows alone. Human: the columns, the indexes, the
// view usage (when there is any) and "<I> indexes, <C> columns, <V> views.".
Status print_optimization_context(StdoutLock& out, const TableOptimizationContextResponse& context, OutputMode mode);
std::string render_optimization_context(const TableOptimizationContextResponse& context, OutputMode mode);

}  // namespace vlx::kelt::tables
