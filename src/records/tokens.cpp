#include "records/tokens.h"

namespace vlx {

VLX_JSON_RECORD(ExchangedToken) {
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
}

}  // namespace vlx
