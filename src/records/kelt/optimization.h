// Kelt table optimisation: a table's optimisation context (its columns with
// the index types they support, its indexes, its views as the service
// resolved them and the use those views make of the columns), and the
// optimisation state of one column.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/json.h"
#include "json/raw_value.h"
#include "records/kelt/indexes.h"
#include "records/kelt/value_sets.h"

namespace vlx::records::kelt {

struct OptimizationViewColumn {
    std::string id;
    std::string name;
    std::string title;
    ColumnType type = ColumnType::Text;
    ViewColumnSource source = ViewColumnSource::Base;
    bool indexable = false;

    bool operator==(const OptimizationViewColumn&) const = default;
};

// `op` is the service's operator text.
struct OptimizationFilter {
    std::string column_id;
    std::string op;

    bool operator==(const OptimizationFilter&) const = default;
};

// The form of a view sort; `direction` is free text.
struct OptimizationSort {
    std::string column_id;
    std::string direction;

    bool operator==(const OptimizationSort&) const = default;
};

struct OptimizationView {
    std::string id;
    std::string name;
    std::optional<std::string> title;
    ColumnMetadataAvailability column_metadata_availability = ColumnMetadataAvailability::Available;
    json::RawList<OptimizationViewColumn> columns;  // the lists kept as text
    std::optional<std::string> filter_operator;
    json::RawList<OptimizationFilter> filters;
    json::RawList<OptimizationSort> sorts;
    std::uint64_t unresolved_filter_count = 0;
    std::uint64_t unresolved_sort_count = 0;

    bool operator==(const OptimizationView&) const = default;
};

struct OptimizationTable {
    std::string id;
    std::string name;
    std::string title;

    bool operator==(const OptimizationTable&) const = default;
};

struct OptimizationColumn {
    std::string id;
    std::string name;
    std::string title;
    std::string physical_name;
    ColumnType type = ColumnType::Text;
    json::RawList<IndexType> compatible_index_types;  // in the answer's order, repeats kept, as text

    bool operator==(const OptimizationColumn&) const = default;
};

// Counts per name, held as text and written in byte order of the names; a
// repeated name keeps its last count.
using CountMap = json::RawMap<std::uint64_t>;

struct OptimizationColumnUsage {
    std::string column_id;
    CountMap filters;
    CountMap sorts;
    json::RawList<std::string> view_ids;  // kept as text

    bool operator==(const OptimizationColumnUsage&) const = default;
};

// kelt_get_table_optimization_context: complete lists, no paging.
struct TableOptimizationContextResponse {
    OptimizationTable table;
    // Each list kept as text, decoded an element at a time where printed.
    json::RawList<OptimizationColumn> columns;
    json::RawList<TableIndex> indexes;
    json::RawList<OptimizationView> views;
    json::RawList<OptimizationColumnUsage> column_usage;

    bool operator==(const TableOptimizationContextResponse&) const = default;
};

// One index a column's optimisation needs; every text is the service's own.
struct ColumnOptimizationIndex {
    std::optional<std::string> id;  // once the service assigned one
    std::string name;
    std::string access_method;
    std::string target;
    std::string status;

    bool operator==(const ColumnOptimizationIndex&) const = default;
};

// kelt_optimize_column, kelt_unoptimize_column, kelt_get_column_optimization.
struct ColumnOptimization {
    std::string table_id;
    std::string column_id;
    bool ready = false;
    json::RawList<ColumnOptimizationIndex> indexes;  // kept as text

    bool operator==(const ColumnOptimization&) const = default;
};

VLX_JSON_RECORD(OptimizationViewColumn);
VLX_JSON_RECORD(OptimizationFilter);
VLX_JSON_RECORD(OptimizationSort);
VLX_JSON_RECORD(OptimizationView);
VLX_JSON_RECORD(OptimizationTable);
VLX_JSON_RECORD(OptimizationColumn);
VLX_JSON_RECORD(OptimizationColumnUsage);
VLX_JSON_RECORD(TableOptimizationContextResponse);
VLX_JSON_RECORD(ColumnOptimizationIndex);
VLX_JSON_RECORD(ColumnOptimization);

}  // namespace vlx::records::kelt
