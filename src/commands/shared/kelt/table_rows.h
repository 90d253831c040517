// The Kelt text tables: one row builder per kind of record, each appending one row per record
// in record order (one cell per header), the small cell renderings they share, and the printing
// of a table through the common TextTable.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.h"
#include "output.h"
#include "records/capabilities.h"
#include "records/kelt/catalog.h"
#include "records/kelt/indexes.h"
#include "records/kelt/jobs.h"
#include "records/kelt/optimization.h"
#include "records/kelt/plans.h"
#include "records/kelt/queries.h"
#include "records/kelt/sql_views.h"
#include "records/kelt/tables.h"

namespace vlx::shared::kelt {

// The records of the Kelt service, named here as in the Kelt group.
using namespace vlx::records::kelt;

using Row = std::vector<std::string>;
// Between two cells of a line of a table for people.
inline constexpr std::string_view TABLE_SEPARATOR = "  ";
using Rows = std::vector<Row>;
using Headers = std::vector<std::string>;

// -- printing -----------------------------------------------------------------

// The whole table in the form of `mode` (Json prints as Human). For people: a header line and
// one line per row, every cell (the last too) left-aligned and filled with blanks to its
// column's width in display columns, cells separated by two blanks; the headers set the
// columns. Cells are service text: control characters other than tab and line feed are
// replaced (in headers those too), and a cell is measured whole. For scripts (plain): no
// header, each row one plain line (`append_plain_line`).
std::string render_table(const Headers& headers, const Rows& rows, OutputMode mode);
// The same onto standard output; a failed write is "Failed to write output".
Status print_table(StdoutLock& out, const Headers& headers, const Rows& rows, OutputMode mode);
// A row made on demand, for tables too long to hold as rows.
using RowAt = std::function<Result<Row>(std::size_t)>;
// The bytes of `print_table` over the rows `row(0)` to `row(count - 1)`, written in pieces: a
// human table measures every row first (a failure of `row` there writes nothing), then makes
// each again as it is written.
// `measured`, when given, makes the rows the human table measures, which may leave out the cells
// beyond the headers (see TextTable::write_rows_to).
Status print_table_rows(StdoutLock& out, const Headers& headers, std::size_t count, const RowAt& row, OutputMode mode,
                        const RowAt* measured = nullptr);
// The same bytes handed to `sink` in pieces of whole lines, for a caller that writes them itself;
// the first failure of the sink ends the writing and is returned.
Status write_table_rows(const Headers& headers, std::size_t count, const RowAt& row, OutputMode mode,
                        const std::function<Status(std::string_view)>& sink, const RowAt* measured = nullptr);
// Where a text goes, a piece of whole lines at a time.
using TextSink = std::function<Status(std::string_view)>;
// The whole text `write` hands to its sink (for a caller that needs it whole).
std::string collected(const std::function<Status(const TextSink&)>& write);
// Text rendered for `mode` onto standard output: plain text exactly as built, any other
// text for people (scrubbed on its way out).
Status write_rendered(StdoutLock& out, const std::string& text, OutputMode mode);

// -- cells --------------------------------------------------------------------

// "read-only" or "read-write".
std::string_view mutability_text(ColumnMutability mutability);
// The names of index types kept as text, in order, joined by `separator`.
Result<std::string> join_index_types(const json::RawList<IndexType>& types, std::string_view separator);
// The texts joined by `separator`.
std::string join(std::span<const std::string> texts, std::string_view separator);
// The same of texts kept as text, each decoded as it is joined; an element that does not decode
// (none does: each was read as a string) is left out.
std::string join(const json::RawList<std::string>& texts, std::string_view separator);
// One column of an index: its title, then " ASC"/" DESC", then " NULLS FIRST"/" NULLS LAST".
std::string format_index_column(const TableIndexColumn& column);
// "name=count" per entry in key order, joined by ","; empty for an empty map.
Result<std::string> format_usage_counts(const CountMap& counts);
// "<name> — <title> (<type>, <mutability>[, related collection: <id>])", or empty for none.
std::string describe_column(const std::optional<DesiredColumn>& column);

// -- rows ---------------------------------------------------------------------

// ID, NAME, TITLE, PHYSICAL NAME, STATUS, ROWS (empty when unknown), UPDATED.
inline const Headers TABLE_SUMMARY_HEADERS = {"ID", "NAME", "TITLE", "PHYSICAL NAME", "STATUS", "ROWS", "UPDATED"};
void table_summary_rows(std::span<const TableSummary> tables, Rows& rows);
Row table_summary_row(const TableSummary& table);

// CONSTRAINT ID, STATUS, COLUMN IDS.
Row unique_constraint_row(const UniqueConstraint& constraint);
// CHANGE, COLUMNS.
Row unique_constraint_change_row(const TableUniqueConstraintPlanChange& change);
// CHANGE, CURRENT, DESIRED.
Row plan_column_change_row(const TableSchemaPlanChange& change);
// CHANGE, COLUMN, CURRENT, DESIRED.
Row plan_select_option_change_row(const TableSelectOptionPlanChange& change);
// COLUMN ID, NAME, TITLE, PHYSICAL, TYPE, MUTABILITY, STATUS, RELATED COLLECTION.
Row schema_column_row(const SchemaColumn& column);

// The rows of a list kept as text: row `i` made of element i, decoded as it is needed.
template <class T, class RowOf>
RowAt rows_of(const json::RawList<T>& list, RowOf row) {
    return [&list, row](std::size_t i) -> Result<Row> {
        VLX_TRY_ASSIGN(T element, list.at(i));
        return row(element);
    };
}

// COLUMN ID, TITLE, TYPE, COMPATIBLE INDEX TYPES.
Result<Row> optimization_column_row(const OptimizationColumn& column);
// ID, COLUMNS, TYPE, STATUS, PHYSICAL, ERROR, UPDATED.
Result<Row> table_index_row(const TableIndex& index);
// COLUMN ID, FILTERS, SORTS, VIEWS.
Result<Row> optimization_usage_row(const OptimizationColumnUsage& usage);
// Whether any of the indexes a column's optimisation needs serves its option sort key: the
// coverage of the others depends on it.
Result<bool> has_sort_key_index(const json::RawList<ColumnOptimizationIndex>& indexes);
// INDEX ID, COVERAGE, STATUS.
Row column_optimization_index_row(const ColumnOptimizationIndex& index, bool has_sort_key);

// ID, KIND, STATUS, ATTEMPTS, TARGET, SQLSTATE, DETAIL.
void job_rows(std::span<const JobRecord> jobs, Rows& rows);
Row job_row(const JobRecord& job);
// COLUMN ID, NAME, TITLE, PHYSICAL, TYPE.
Row query_column_row(const QueryColumn& column);
// COLUMN, PG TYPE, KELT TYPE.
Row sql_view_column_row(const SqlViewColumn& column);
// NAME, PHYSICAL, STATUS, GEN, ID.
void sql_view_list_rows(std::span<const CatalogItemSummary> items, Rows& rows);
Row sql_view_list_row(const CatalogItemSummary& item);
// KIND, NAME, PHYSICAL, ROWS ("-" when unknown), STATUS, ID.
void catalog_item_rows(std::span<const CatalogItemSummary> items, Rows& rows);
Row catalog_item_row(const CatalogItemSummary& item);

// -- other cell functions -----------------------------------------------------

// The keys of the webhook capabilities, in order, repeats kept.
std::vector<std::string> collect_webhook_keys(std::span<const Capability> capabilities);
// The booleans of a JSON array's elements; at the first other element, none and `error` set to
// "expected a JSON array of booleans".
std::optional<std::vector<nlohmann::json>> collect_json_booleans(std::span<const nlohmann::json> elements,
                                                                 std::string& error);
// A string as its text, any other value as its compact JSON.
std::vector<std::string> json_values_as_text(std::span<const nlohmann::json> values);

}  // namespace vlx::shared::kelt
