// `vlx kelt tables`: list, get, plan, apply and ensure-model-view (the optimisation context is
// in optimize.h); the table printers, the declaration-file reader and the confirmation of
// destructive changes; the table-ID completion cache.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "commands/kelt/declaration.h"
#include "commands/kelt/tables/args.h"
#include "commands/shared/kelt/tools.h"
#include "error.h"
#include "output.h"
#include "records/kelt/plans.h"
#include "records/kelt/tables.h"
#include "records/kelt/views.h"

namespace vlx::kelt::tables {

inline constexpr std::size_t LIST_PAGE_LIMIT = 1000;

// The body of `vlx kelt tables`: the declaration file of plan and apply is checked first, then
// the workspace is resolved (only the caches need it) and one client built for every call of
// the command.
Status run(const Args& command, const CommandContext& context);

// The same with the client built; without a workspace ID no cache is
// written.
Status run_with_client(const Args& command, const PublicApiClient& client,
                       const std::optional<std::string>& workspace_id, Environment environment);

// Every table of every page of the table list, in order.
Result<std::vector<TableSummary>> list(const PublicApiClient& client);

// The declaration check of plan and apply, before any token is resolved.
Status check_declaration_args(const Args& command);
// True with --yes; asks when standard input and standard error are terminals; otherwise the
// non-interactive refusal.
Result<bool> confirm_destructive_changes(const ApplyArgs& args);

// Writes the table cache (compact JSON array); failures are ignored.
void write_cache(std::string_view workspace_id, std::span<const TableSummary> tables);
// Adds the collections named by the columns' configurations to the related-collections cache.
void record_schema_related_collections(Environment environment, std::string_view workspace_id,
                                       std::span<const SchemaColumn> columns);

Status print_list(StdoutLock& out, std::span<const TableSummary> tables, OutputMode mode);
Status print_schema(StdoutLock& out, const TableSchemaResponse& schema, OutputMode mode);
Status print_plan(StdoutLock& out, const TablePlanResponse& plan, OutputMode mode);
Status print_model_view(StdoutLock& out, const EnsureModelViewResponse& view, OutputMode mode);

// The text forms (Human or Plain) of the printers above.
std::string render_schema(const TableSchemaResponse& schema, OutputMode mode);
std::string render_plan(const TablePlanResponse& plan, OutputMode mode);
std::string render_model_view(const EnsureModelViewResponse& view, OutputMode mode);

}  // namespace vlx::kelt::tables
