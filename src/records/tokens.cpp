#include "records/tokens.h"

namespace vlx {

VLX_JSON_RECORD(ExchangedToken) {
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<ExchangedToken>("ExchangedToken",
        json::field("access_token", &ExchangedToken::access_token),
        json::field("expires_in", &ExchangedToken::expires_in));
    return d;
}

VLX_JSON_RECORD(OauthErrorBody) {
    static const auto d = json::record<OauthErrorBody>("OauthErrorBody",
        json::field("error", &OauthErrorBody::error),
        json::field("error_description", &OauthErrorBody::error_description));
    return d;
    // clang-format on
}

}  // namespace vlx
