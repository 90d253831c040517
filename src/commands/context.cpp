/*
 * Builds the network clients that command bodies ask the context for. Each route ends in one of
 * the two http overloads, which use the make_http factory when it is set and the standard builder
 * otherwise, so setting that one member steers them all. Where a method resolves a token or
 * credentials itself, it does so before making the HTTP client, and a failure there returns
 * without one.
 */
#include "commands/context.h"

#include <utility>

#include "public_api/openapi_cache.h"

namespace vlx {

Result<http::HttpClient> CommandContext::http() const {
    if (make_http) return make_http(std::nullopt);
    return http::build_http_client();
}

Result<http::HttpClient> CommandContext::http(std::chrono::milliseconds whole_exchange) const {
    if (make_http) return make_http(whole_exchange);
    return http::build_http_client(whole_exchange);
}

Result<PublicApiSession> CommandContext::public_api_with_token(
    std::string token, const std::optional<std::string>& explicit_version) const {
    VLX_TRY_ASSIGN(http::HttpClient client, http());
    PublicApiSession session;
    // The HTTP client is put on the heap before its address is handed out. The public API client
    // gets that raw pointer, and it must still be right after the session is moved to the caller.
    session.http = std::make_unique<http::HttpClient>(std::move(client));
    VLX_TRY_ASSIGN(std::string version, resolve_vellix_version(explicit_version, *session.http));
    session.client = PublicApiClient{
        session.http.get(), public_api_base_url(environment), std::move(token), std::move(version), verbose,
        unsafe_verbose};
    return session;
}

Result<PublicApiSession> CommandContext::public_api(const std::optional<std::string>& explicit_version) const {
    VLX_TRY_ASSIGN(std::string token, resolve_api_token(environment, project_config));
    return public_api_with_token(std::move(token), explicit_version);
}

Result<InternalApiClient> CommandContext::rpc() const {
    VLX_TRY_ASSIGN(ApiCredentials credentials, resolve_api_credentials(environment, project_config, std::nullopt));
    return rpc(credentials);
}

Result<InternalApiClient> CommandContext::rpc(const ApiCredentials& credentials) const {
    return rpc(credentials.base_url, credentials.token);
}

Result<InternalApiClient> CommandContext::rpc(std::string base_url, std::string token) const {
    VLX_TRY_ASSIGN(http::HttpClient client, http());
    return InternalApiClient(std::move(base_url), std::move(token), verbose, unsafe_verbose, std::move(client));
}

}  // namespace vlx
