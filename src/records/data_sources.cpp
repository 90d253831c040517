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

VLX_JSON_RECORD(DataSourceQueryPage) {
    using R = DataSourceQueryPage;
    static const auto d = json::record<R>("DataSourceQueryPage",
        json::field("results", &R::results).defaulted().lenient(),
        json::field("has_more", &R::has_more).defaulted().lenient(),
        json::field("next_cursor", &R::next_cursor).defaulted().lenient());
    return d;
    // clang-format on
}

}  // namespace vlx
