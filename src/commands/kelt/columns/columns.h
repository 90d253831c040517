// `vlx kelt columns`: create, retitle and delete the columns of a Kelt table, and build or
// remove the indexes that make a column fast to filter and sort on.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "commands/kelt/columns/args.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "output.h"
#include "records/kelt/optimization.h"
#include "records/kelt/tables.h"

namespace vlx::kelt::columns {

// The local checks of `columns create`, in order; the first failure.
Status validate_create_args(const CreateArgs& args);

// The input of the column to add.
NewColumnInput add_input(const CreateArgs& args);

// A request that failed without an answer, or a 5xx answer, may still have changed the table:
// the hint says so and how to look.
CliError add_outcome_unknown_hint(CliError error, std::string_view table_id);

Status print_mutated(StdoutLock& out, const SchemaColumn& column, OutputMode mode);
Status print_optimization(StdoutLock& out, const ColumnOptimization& optimization, OutputMode mode);

// Polls the column's optimization every `interval` until the column is ready; none on
// time-out. An index in a stalled state ends the wait with an error.
Result<std::optional<ColumnOptimization>> wait_for_optimization(ColumnOptimization current,
                                                                const std::optional<std::string>& vellix_version,
                                                                const CommandContext& context,
                                                                std::chrono::milliseconds interval,
                                                                std::chrono::steady_clock::time_point deadline);

// Builds the client for the group's Vellix-Version, after the local checks of `create`; a
// created relation column's collection goes into the related-collections cache.
Status run(const Args& command, const CommandContext& context);
// The same with the client built.
Status run_with_client(const Args& command, const PublicApiClient& client, const CommandContext& context);

}  // namespace vlx::kelt::columns
