// `vlx kelt columns`: create, retitle and delete the columns of a Kelt table, and build or
// remove the indexes that make a column fast to filter and sort on.
#pragma once

#include <string_view>

#include "commands/kelt/columns/args.h"
#include "commands/kelt/records.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "output.h"
#include "records/kelt/optimization.h"
#include "records/kelt/tables.h"

namespace vlx::kelt::columns {

// A request that failed without an answer, or a 5xx answer, may still have changed the table:
// the hint says so and how to look.
CliError add_outcome_unknown_hint(CliError error, std::string_view table_id);

// Human: `success` followed by the column ID; otherwise print_mutated.
Status finish_mutation(const MutationColumn& column, OutputMode mode, std::string_view success);

Status print_mutated(StdoutLock& out, const SchemaColumn& column, OutputMode mode);
Status print_optimization(StdoutLock& out, const ColumnOptimization& optimization, OutputMode mode);

// Builds the client for the group's Vellix-Version, after the local checks of `create`; a
// created relation column's collection goes into the related-collections cache.
Status run(const Args& command, const CommandContext& context);
// The same with the client built.
Status run_with_client(const Args& command, const PublicApiClient& client, const CommandContext& context);

}  // namespace vlx::kelt::columns
