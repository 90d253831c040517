/*
 * Maps the OAuth request and replies to their JSON keys; one request record, naming a worker and
 * one of its capabilities, serves both starting a flow and fetching its token.
 */
#include "records/oauth.h"

namespace vlx {

// redirectUri sits between two required fields, so its place in the list matters to the array form
// as well as to the object's keys.
VLX_JSON_RECORD(StartOauthResponse) {
    using R = StartOauthResponse;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("StartOauthResponse",
        json::field("authorizationUrl", &R::authorization_url),
        json::field("redirectUri", &R::redirect_uri).defaulted().omit_if_absent(),
        json::field("state", &R::state));
    return d;
}

VLX_JSON_RECORD(GetOauthTokenResponse) {
    static const auto d = json::record<GetOauthTokenResponse>("GetOauthTokenResponse",
        json::field("accessToken", &GetOauthTokenResponse::access_token),
        json::field("expiresAt", &GetOauthTokenResponse::expires_at));
    return d;
}

// Here redirectUri is a plain required string, unlike the optional one in StartOauthResponse, so a
// reply without it does not read.
VLX_JSON_RECORD(GetOauthRedirectUriResponse) {
    static const auto d = json::record<GetOauthRedirectUriResponse>("GetOauthRedirectUriResponse",
        json::field("redirectUri", &GetOauthRedirectUriResponse::redirect_uri));
    return d;
}

VLX_JSON_RECORD(OauthCapabilityRequest) {
    static const auto d = json::record<OauthCapabilityRequest>("OauthCapabilityRequest",
        json::field("workerId", &OauthCapabilityRequest::worker_id),
        json::field("oauthCapabilityKey", &OauthCapabilityRequest::oauth_capability_key));
    return d;
    // clang-format on
}

}  // namespace vlx
