#include "records/bindings.h"

namespace vlx {

VLX_JSON_RECORD(DataSourceBinding) {
    using R = DataSourceBinding;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("DataSourceBinding",
        json::field("key", &R::key),
        json::field("data_source_id", &R::data_source_id),
        json::field("property_ids_by_key", &R::property_ids_by_key).omit_if_absent())
        .deny_unknown_fields();
    return d;
    // clang-format on
}

}  // namespace vlx
