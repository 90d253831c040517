#include "records/public_api.h"

namespace vlx {

VLX_JSON_RECORD(PublicApiErrorBody) {
    using R = PublicApiErrorBody;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("PublicApiErrorBody",
        json::field("code", &R::code).defaulted().lenient(),
        json::field("message", &R::message).defaulted().lenient());
    return d;
    // clang-format on
}

}  // namespace vlx
