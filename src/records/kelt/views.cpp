/*
 * Maps the view records to their JSON keys, one descriptor per record, built on first use and then
 * reused. The records nest: a ViewGetResponse holds a ViewSummary, an optional ViewQuery and a
 * list of ViewSchemaColumn, while a ViewQuery holds a list of ViewSort, so a change to an inner
 * descriptor also changes the answers around it.
 */
#include "records/kelt/views.h"

namespace vlx::records::kelt {

// title and externalOwnerId have no omit mark, so they are written as null when absent instead of
// being left out.
VLX_JSON_RECORD(ViewSummary) {
    using R = ViewSummary;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("ViewSummary",
        json::field("id", &R::id),
        json::field("tableId", &R::table_id).id(),
        json::field("name", &R::name),
        json::field("title", &R::title),
        json::field("role", &R::role),
        json::field("generation", &R::generation),
        json::field("externalOwnerId", &R::external_owner_id),
        json::field("queryAddressable", &R::query_addressable),
        json::field("sqlAddressable", &R::sql_addressable),
        json::field("updatedAt", &R::updated_at));
    return d;
}

// Because direction is plain text, a word outside SortDirection's "asc" and "desc" can still be
// held.
VLX_JSON_RECORD(ViewSort) {
    using R = ViewSort;
    static const auto d = json::record<R>("ViewSort",
        json::field("columnId", &R::column_id),
        json::field("direction", &R::direction));
    return d;
}

VLX_JSON_RECORD(ViewQuery) {
    using R = ViewQuery;
    static const auto d = json::record<R>("ViewQuery",
        json::field("filter", &R::filter),
        json::field("sorts", &R::sorts));
    return d;
}

// config may be missing, which leaves an empty ColumnConfig, and an empty one is left out again on
// writing. The two marks belong together: without defaulted(), a column written without its config
// could not be read back.
VLX_JSON_RECORD(ViewSchemaColumn) {
    using R = ViewSchemaColumn;
    static const auto d = json::record<R>("ViewSchemaColumn",
        json::field("id", &R::id),
        json::field("name", &R::name),
        json::field("physicalName", &R::physical_name),
        json::field("type", &R::type),
        json::field("config", &R::config).defaulted().omit_if([](const ColumnConfig& c) { return c.empty(); }),
        json::field("source", &R::source),
        json::field("mutability", &R::mutability));
    return d;
}

// A view without a saved query keeps the key and is written with "query": null.
VLX_JSON_RECORD(ViewGetResponse) {
    using R = ViewGetResponse;
    static const auto d = json::record<R>("ViewGetResponse",
        json::field("view", &R::view),
        json::field("query", &R::query),
        json::field("columns", &R::columns));
    return d;
}

VLX_JSON_RECORD(EnsureModelViewResponse) {
    using R = EnsureModelViewResponse;
    static const auto d = json::record<R>("EnsureModelViewResponse",
        json::field("tableId", &R::table_id).id(),
        json::field("viewId", &R::view_id));
    return d;
    // clang-format on
}

}  // namespace vlx::records::kelt
