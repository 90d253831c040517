/*
 * Ties the JSON keys of the catalog records to their C++ members, one descriptor per record. Each
 * function keeps its descriptor in a function-local static, so it is built on the first call and
 * reused by later ones. The keys are string literals that the compiler cannot check, whereas a
 * renamed member breaks the build through its member pointer.
 */
#include "records/kelt/catalog.h"

namespace vlx::records::kelt {

// The five `std::optional` members carry both `defaulted` and `omit_if_absent`; a new optional key
// of this kind needs the same pair.
VLX_JSON_RECORD(CatalogItemSummary) {
    using R = CatalogItemSummary;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("CatalogItemSummary",
        json::field("id", &R::id).id(),
        json::field("kind", &R::kind),
        json::field("name", &R::name),
        json::field("title", &R::title),
        json::field("description", &R::description).defaulted().omit_if_absent(),
        json::field("physicalName", &R::physical_name),
        json::field("status", &R::status),
        json::field("generation", &R::generation),
        json::field("rowCountEstimate", &R::row_count_estimate).defaulted().omit_if_absent(),
        json::field("sourceId", &R::source_id).id().defaulted().omit_if_absent(),
        json::field("viewPhysicalName", &R::view_physical_name).defaulted().omit_if_absent(),
        json::field("archivedAt", &R::archived_at).defaulted().omit_if_absent(),
        json::field("updatedAt", &R::updated_at));
    return d;
}

// `has_more` is a plain bool with no absent state, hence `defaulted` without `omit_if_absent`.
VLX_JSON_RECORD(CatalogListResponse) {
    using R = CatalogListResponse;
    static const auto d = json::record<R>("CatalogListResponse",
        json::field("items", &R::items),
        json::field("nextCursor", &R::next_cursor).defaulted().omit_if_absent(),
        json::field("hasMore", &R::has_more).defaulted());
    return d;
}

VLX_JSON_RECORD(CachedCatalogItem) {
    using R = CachedCatalogItem;
    static const auto d = json::record<R>("CachedCatalogItem",
        json::field("id", &R::id).id(),
        json::field("name", &R::name),
        json::field("title", &R::title),
        json::field("kind", &R::kind));
    return d;
    // clang-format on
}

}  // namespace vlx::records::kelt
