/*
 * Maps the optimisation answers to JSON. The table context is the root of one tree: it holds the
 * table by value and its columns, indexes, views and column usage as raw lists, and a view in turn
 * holds raw lists of columns, filters and sorts. Each level is thus decoded separately, through
 * its own descriptor. The state of a single column forms a second, smaller tree with its own index
 * record.
 */
#include "records/kelt/optimization.h"

namespace vlx::records::kelt {

VLX_JSON_RECORD(OptimizationViewColumn) {
    using R = OptimizationViewColumn;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("OptimizationViewColumn",
        json::field("id", &R::id),
        json::field("name", &R::name),
        json::field("title", &R::title),
        json::field("type", &R::type),
        json::field("source", &R::source),
        json::field("indexable", &R::indexable));
    return d;
}

// `operator` is a C++ keyword, so that key maps to the member `op`.
VLX_JSON_RECORD(OptimizationFilter) {
    using R = OptimizationFilter;
    static const auto d = json::record<R>("OptimizationFilter",
        json::field("columnId", &R::column_id),
        json::field("operator", &R::op));
    return d;
}

VLX_JSON_RECORD(OptimizationSort) {
    using R = OptimizationSort;
    static const auto d = json::record<R>("OptimizationSort",
        json::field("columnId", &R::column_id),
        json::field("direction", &R::direction));
    return d;
}

// The unresolved counts are separate fields that nothing here checks against the lists, so an
// empty `filters` does not by itself mean that the view has no filters. `title` and
// `filter_operator` are optional but carry no `omit_if_absent`.
VLX_JSON_RECORD(OptimizationView) {
    using R = OptimizationView;
    static const auto d = json::record<R>("OptimizationView",
        json::field("id", &R::id),
        json::field("name", &R::name),
        json::field("title", &R::title),
        json::field("columnMetadataAvailability", &R::column_metadata_availability),
        json::field("columns", &R::columns),
        json::field("filterOperator", &R::filter_operator),
        json::field("filters", &R::filters),
        json::field("sorts", &R::sorts),
        json::field("unresolvedFilterCount", &R::unresolved_filter_count),
        json::field("unresolvedSortCount", &R::unresolved_sort_count));
    return d;
}

VLX_JSON_RECORD(OptimizationTable) {
    using R = OptimizationTable;
    static const auto d = json::record<R>("OptimizationTable",
        json::field("id", &R::id),
        json::field("name", &R::name),
        json::field("title", &R::title));
    return d;
}

VLX_JSON_RECORD(OptimizationColumn) {
    using R = OptimizationColumn;
    static const auto d = json::record<R>("OptimizationColumn",
        json::field("id", &R::id),
        json::field("name", &R::name),
        json::field("title", &R::title),
        json::field("physicalName", &R::physical_name),
        json::field("type", &R::type),
        json::field("compatibleIndexTypes", &R::compatible_index_types));
    return d;
}

// `filters` and `sorts` are maps from a name to a count here, while the same keys in
// `OptimizationView` hold lists. With the names "b": 2, "a": 1, "b": 5 the map stands for a = 1
// and b = 5, written in that order.
VLX_JSON_RECORD(OptimizationColumnUsage) {
    using R = OptimizationColumnUsage;
    static const auto d = json::record<R>("OptimizationColumnUsage",
        json::field("columnId", &R::column_id),
        json::field("filters", &R::filters),
        json::field("sorts", &R::sorts),
        json::field("viewIds", &R::view_ids));
    return d;
}

// The `indexes` elements use the `TableIndex` descriptor from indexes.h, so a change to that
// record also changes this answer.
VLX_JSON_RECORD(TableOptimizationContextResponse) {
    using R = TableOptimizationContextResponse;
    static const auto d = json::record<R>("TableOptimizationContextResponse",
        json::field("table", &R::table),
        json::field("columns", &R::columns),
        json::field("indexes", &R::indexes),
        json::field("views", &R::views),
        json::field("columnUsage", &R::column_usage));
    return d;
}

// `target` and the other texts are plain strings, unlike the enum `target` of `TableIndexColumn`,
// so a value new to this program still fits. `id` is left out while the index has none.
VLX_JSON_RECORD(ColumnOptimizationIndex) {
    using R = ColumnOptimizationIndex;
    static const auto d = json::record<R>("ColumnOptimizationIndex",
        json::field("id", &R::id).omit_if_absent(),
        json::field("name", &R::name),
        json::field("accessMethod", &R::access_method),
        json::field("target", &R::target),
        json::field("status", &R::status));
    return d;
}

// `ready` is a field of its own and is not worked out from the statuses in `indexes`.
VLX_JSON_RECORD(ColumnOptimization) {
    using R = ColumnOptimization;
    static const auto d = json::record<R>("ColumnOptimization",
        json::field("tableId", &R::table_id).id(),
        json::field("columnId", &R::column_id),
        json::field("ready", &R::ready),
        json::field("indexes", &R::indexes));
    return d;
    // clang-format on
}

}  // namespace vlx::records::kelt
