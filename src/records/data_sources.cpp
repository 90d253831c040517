/*
 * Describes how data source, database and query answers are read into structs. The fields are
 * mostly forgiving: a member that is missing or has the wrong type leaves its field empty instead
 * of failing the whole answer. Nested parts such as properties and result pages stay as text at
 * this level, and the descriptors for one property or one page are applied to that text later.
 */
#include "records/data_sources.h"

namespace vlx {

// Record descriptors keep one field per line.
// clang-format off

VLX_JSON_RECORD(DataSourceAnswer) {
    using R = DataSourceAnswer;
    static const auto d = json::record<R>("DataSourceAnswer",
        json::field("title", &R::title),
        json::field("name", &R::name).defaulted().lenient(),
        json::field("properties", &R::properties).defaulted());
    return d;
}

VLX_JSON_RECORD(DataSourcePropertySchema) {
    using R = DataSourcePropertySchema;
    // Both fields forgive any mismatch, so a property without a usable ID or type still reads,
    // with those fields unset.
    static const auto d = json::record<R>("DataSourcePropertySchema",
        json::field("id", &R::id).defaulted().lenient(),
        json::field("type", &R::type).defaulted().lenient());
    return d;
}

VLX_JSON_RECORD(DataSourceSchema) {
    using R = DataSourceSchema;
    static const auto d = json::record<R>("DataSourceSchema",
        json::field("title", &R::title).defaulted().lenient(),
        json::field("properties", &R::properties).defaulted().lenient());
    return d;
}

VLX_JSON_RECORD(DatabaseDataSource) {
    using R = DatabaseDataSource;
    // Marked `id` and not `path_id`, because this ID is also printed and is checked separately
    // before it enters a path.
    static const auto d = json::record<R>("DatabaseDataSource",
        json::field("id", &R::id).id().defaulted().lenient(),
        json::field("name", &R::name).defaulted().lenient());
    return d;
}

VLX_JSON_RECORD(DatabaseAnswer) {
    using R = DatabaseAnswer;
    static const auto d = json::record<R>("DatabaseAnswer",
        json::field("data_sources", &R::data_sources).defaulted().lenient());
    return d;
}

VLX_JSON_RECORD(DataSourceQueryPage) {
    using R = DataSourceQueryPage;
    // A mistyped `has_more` falls back to false: {"results": [], "has_more": "yes"} reads as an
    // empty last page with no cursor.
    static const auto d = json::record<R>("DataSourceQueryPage",
        json::field("results", &R::results).defaulted().lenient(),
        json::field("has_more", &R::has_more).defaulted().lenient(),
        json::field("next_cursor", &R::next_cursor).defaulted().lenient());
    return d;
}

VLX_JSON_RECORD(QueriedPageParts) {
    using R = QueriedPageParts;
    static const auto d = json::record<R>("QueriedPageParts",
        json::field("id", &R::id).defaulted(),
        json::field("properties", &R::properties).defaulted().lenient());
    return d;
    // clang-format on
}

}  // namespace vlx
