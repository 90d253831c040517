// Records of a worker's OAuth capabilities: workersStartOauth,
// workersGetOauthToken and workersGetOauthRedirectUri (posted with `{}`).
// The values (addresses, state, access tokens) are the user's data, carried
// unchanged.
#pragma once

#include <optional>
#include <string>

#include "json/json.h"

namespace vlx {

// `redirectUri` may also be missing from the end of the array form (but the
// array still needs `state`); it is written only when present.
struct StartOauthResponse {
    std::string authorization_url;
    std::optional<std::string> redirect_uri;
    std::string state;
};

// `expiresAt` is the service's text, never parsed; written as null when absent.
struct GetOauthTokenResponse {
    std::string access_token;
    std::optional<std::string> expires_at;
};

struct GetOauthRedirectUriResponse {
    std::string redirect_uri;
};

// Body of workersStartOauth and workersGetOauthToken.
struct OauthCapabilityRequest {
    std::string worker_id;
    std::string oauth_capability_key;
};

VLX_JSON_RECORD(StartOauthResponse);
VLX_JSON_RECORD(GetOauthTokenResponse);
VLX_JSON_RECORD(GetOauthRedirectUriResponse);
VLX_JSON_RECORD(OauthCapabilityRequest);

}  // namespace vlx
