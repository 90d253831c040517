/*
 * Maps an index and its key entries to JSON. An index holds its entries as raw text, so their
 * enums are converted when an entry is decoded, not along with the index itself.
 */
#include "records/kelt/indexes.h"

namespace vlx::records::kelt {

// The two ordering members are empty optionals for entries without an order, and `omit_if_absent`
// marks their keys to be left out then.
VLX_JSON_RECORD(TableIndexColumn) {
    using R = TableIndexColumn;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("TableIndexColumn",
        json::field("id", &R::id),
        json::field("name", &R::name),
        json::field("title", &R::title),
        json::field("type", &R::type),
        json::field("target", &R::target),
        json::field("sortDirection", &R::sort_direction).omit_if_absent(),
        json::field("nullsPosition", &R::nulls_position).omit_if_absent());
    return d;
}

// `Btree` and `Missing` are merely the members' initial values; neither `indexType` nor
// `physicalState` is marked `defaulted`.
VLX_JSON_RECORD(TableIndex) {
    using R = TableIndex;
    static const auto d = json::record<R>("TableIndex",
        json::field("id", &R::id),
        json::field("tableId", &R::table_id).id(),
        json::field("columns", &R::columns),
        json::field("name", &R::name),
        json::field("indexType", &R::index_type),
        json::field("accessMethod", &R::access_method),
        json::field("status", &R::status),
        json::field("summaryStatus", &R::summary_status),
        json::field("generation", &R::generation),
        json::field("physicalState", &R::physical_state),
        json::field("errorCode", &R::error_code).omit_if_absent(),
        json::field("createdAt", &R::created_at),
        json::field("updatedAt", &R::updated_at));
    return d;
    // clang-format on
}

}  // namespace vlx::records::kelt
