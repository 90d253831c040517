#include "rpc/error_response.h"

namespace vlx {

VLX_JSON_RECORD(VellixApiErrorResponse) {
    using E = VellixApiErrorResponse;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<E>("VellixApiErrorResponse", json::field("message", &E::message),
                                          json::field("name", &E::name));
    return d;
    // clang-format on
}

}  // namespace vlx
