// `vlx kelt tables`: list, get, plan, apply and ensure-model-view (the optimisation context is
// in optimize.h); the table printers, the declaration-file reader and the confirmation of
// destructive changes; the table-ID completion cache.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "commands/kelt/args.h"
#include "commands/kelt/declaration.h"
#include "commands/kelt/run_tool.h"
#include "error.h"
#include "output.h"
#include "records/kelt/plans.h"
#include "records/kelt/tables.h"
#include "records/kelt/views.h"

namespace vlx::kelt {

inline constexpr std::size_t TABLE_LIST_PAGE_LIMIT = 1000;

// The body of `vlx kelt tables` with the root's client; without a workspace ID no cache is
// written.
Status run_kelt_tables_command(const TablesCommand& command, const PublicApiClient& client,
                               const std::optional<std::string>& workspace_id, Environment environment);

// Every table of every page of kelt_list_tables, in order.
Result<std::vector<TableSummary>> list_kelt_tables(const PublicApiClient& client);

// The declaration check of plan and apply, before any token is resolved.
Status check_table_declaration_args(const TablesCommand& command);
// True with --yes; asks when standard input and standard error are terminals; otherwise the
// non-interactive refusal.
Result<bool> confirm_destructive_table_changes(const TableApplyArgs& args);

// Writes the table cache (compact JSON array); failures are ignored.
void write_kelt_tables_cache(std::string_view workspace_id, std::span<const TableSummary> tables);
// Adds the collections named by the columns' configurations to the related-collections cache.
void record_kelt_schema_related_collections(Environment environment, std::string_view workspace_id,
                                            std::span<const SchemaColumn> columns);

Status print_kelt_tables(StdoutLock& out, std::span<const TableSummary> tables, OutputMode mode);
Status print_table_schema(StdoutLock& out, const TableSchemaResponse& schema, OutputMode mode);
Status print_table_plan(StdoutLock& out, const TablePlanResponse& plan, OutputMode mode);
Status print_model_view(StdoutLock& out, const EnsureModelViewResponse& view, OutputMode mode);

// The text forms (Human or Plain) of the printers above.
std::string render_table_schema(const TableSchemaResponse& schema, OutputMode mode);
std::string render_table_plan(const TablePlanResponse& plan, OutputMode mode);
std::string render_model_view(const EnsureModelViewResponse& view, OutputMode mode);

}  // namespace vlx::kelt
