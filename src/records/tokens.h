// Records of the public API's token endpoint (the token exchange of
// `vlx tokens rotate`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/json.h"

namespace vlx {

// The reply of a successful exchange.
struct ExchangedToken {
    std::string access_token;
    // Seconds until the new token expires; none: it does not expire.
    std::optional<std::uint64_t> expires_in;
};
VLX_JSON_RECORD(ExchangedToken);

// The reply of a refused exchange; a body that does not decode counts as one
// with both fields absent.
struct OauthErrorBody {
    std::optional<std::string> error;
    std::optional<std::string> error_description;
};
VLX_JSON_RECORD(OauthErrorBody);

}  // namespace vlx
