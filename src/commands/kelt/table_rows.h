// The rows of the Kelt text tables: one builder per kind of record, each appending one row per
// record in record order (one cell per header), and the small cell renderings they share.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/kelt/text_table.h"
#include "records/capabilities.h"
#include "records/kelt/catalog.h"
#include "records/kelt/indexes.h"
#include "records/kelt/jobs.h"
#include "records/kelt/optimization.h"
#include "records/kelt/plans.h"
#include "records/kelt/queries.h"
#include "records/kelt/sql_views.h"
#include "records/kelt/tables.h"

namespace vlx::kelt {

// -- cells --------------------------------------------------------------------

// "read-only" or "read-write".
std::string_view mutability_text(ColumnMutability mutability);
// The names of index types, in order.
std::vector<std::string> index_type_names(std::span<const IndexType> types);
// The texts joined by `separator`.
std::string join(std::span<const std::string> texts, std::string_view separator);
// One column of an index: its title, then " ASC"/" DESC", then " NULLS FIRST"/" NULLS LAST".
std::string format_index_column(const TableIndexColumn& column);
// "name=count" per entry in key order, joined by ","; empty for an empty map.
std::string format_usage_counts(const CountMap& counts);
// "<name> — <title> (<type>, <mutability>[, related collection: <id>])", or empty for none.
std::string describe_column(const std::optional<DesiredColumn>& column);

// -- rows ---------------------------------------------------------------------

// ID, NAME, TITLE, PHYSICAL NAME, STATUS, ROWS (empty when unknown), UPDATED.
inline const Headers TABLE_SUMMARY_HEADERS = {"ID", "NAME", "TITLE", "PHYSICAL NAME", "STATUS", "ROWS", "UPDATED"};
void table_summary_rows(std::span<const TableSummary> tables, Rows& rows);

// CONSTRAINT ID, STATUS, COLUMN IDS.
void unique_constraint_rows(std::span<const UniqueConstraint> constraints, Rows& rows);
// CHANGE, COLUMNS.
void unique_constraint_change_rows(std::span<const TableUniqueConstraintPlanChange> changes, Rows& rows);
// CHANGE, CURRENT, DESIRED.
void plan_column_change_rows(std::span<const TableSchemaPlanChange> changes, Rows& rows);
// CHANGE, COLUMN, CURRENT, DESIRED.
void plan_select_option_change_rows(std::span<const TableSelectOptionPlanChange> changes, Rows& rows);
// COLUMN ID, NAME, TITLE, PHYSICAL, TYPE, MUTABILITY, STATUS, RELATED COLLECTION.
void schema_column_rows(std::span<const SchemaColumn> columns, Rows& rows);

// COLUMN ID, TITLE, TYPE, COMPATIBLE INDEX TYPES.
void optimization_column_rows(std::span<const OptimizationColumn> columns, Rows& rows);
// ID, COLUMNS, TYPE, STATUS, PHYSICAL, ERROR, UPDATED.
void table_index_rows(std::span<const TableIndex> indexes, Rows& rows);
// COLUMN ID, FILTERS, SORTS, VIEWS.
void optimization_usage_rows(std::span<const OptimizationColumnUsage> usage, Rows& rows);
// INDEX ID, COVERAGE, STATUS.
void column_optimization_index_rows(std::span<const ColumnOptimizationIndex> indexes, Rows& rows);

// ID, KIND, STATUS, ATTEMPTS, TARGET, SQLSTATE, DETAIL.
void job_rows(std::span<const JobRecord> jobs, Rows& rows);
// COLUMN ID, NAME, TITLE, PHYSICAL, TYPE.
void query_column_rows(std::span<const QueryColumn> columns, Rows& rows);
// COLUMN, PG TYPE, KELT TYPE.
void sql_view_column_rows(std::span<const SqlViewColumn> columns, Rows& rows);
// NAME, PHYSICAL, STATUS, GEN, ID.
void sql_view_list_rows(std::span<const CatalogItemSummary> items, Rows& rows);
// KIND, NAME, PHYSICAL, ROWS ("-" when unknown), STATUS, ID.
void catalog_item_rows(std::span<const CatalogItemSummary> items, Rows& rows);

// -- other cell functions -----------------------------------------------------

// Each cell filled with blanks on the right to its width in display columns.
std::vector<std::string> pad_cells(std::span<const std::string> cells, std::span<const std::size_t> widths);
// The keys of the webhook capabilities, in order, repeats kept.
std::vector<std::string> collect_webhook_keys(std::span<const Capability> capabilities);
// The booleans of a JSON array's elements; at the first other element, none and `error` set to
// "expected a JSON array of booleans".
std::optional<std::vector<nlohmann::json>> collect_json_booleans(std::span<const nlohmann::json> elements, std::string& error);
// A string as its text, any other value as its compact JSON.
std::vector<std::string> json_values_as_text(std::span<const nlohmann::json> values);

}  // namespace vlx::kelt
