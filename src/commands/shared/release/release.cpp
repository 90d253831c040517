/*
 * Asks the release host for its newest version with a single GET and turns the answer's body into
 * a bare version text. The status is captured on its own as soon as the head arrives, so an answer
 * whose body then breaks off can still be reported by its status. The form of the text is not
 * checked here.
 */
#include "commands/shared/release/release.h"

#include <chrono>

#include "build_config.h"
#include "commands/context.h"
#include "http/http_client.h"
#include "http/http_status.h"
#include "util/env.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace vlx::shared::release {

std::string release_base_url() {
#if VLX_TEST_HOOKS
    if (auto url = env_setting("VLX_TEST_RELEASE_BASE_URL")) return *url;
#endif
    return VLX_RELEASE_BASE_URL;
}

Result<std::string> fetch_latest_version(const CommandContext& ctx) {
    VLX_TRY_ASSIGN(http::HttpClient client, ctx.http(std::chrono::seconds(5)));
    std::optional<std::uint16_t> status;  // once the answer's head has arrived
    http::ResponseSink sink{[&](const http::Response& head) -> Result<http::BodyAction> {
                                status = head.status;
                                return http::BodyAction::Buffer;
                            },
                            nullptr};
    auto response = client.send(http::Request::get(release_base_url() + "/latest.txt"), std::move(sink));
    std::string text;
    // From here on an empty status means the request failed without a head. The branch below
    // returns in that case, so `*status` can be read after it.
    if (!status && response) status = response->status;
    if (response) {
        text = utf8_lossy(response->body);
    } else if (!status) {
        return CliError::request_with_hint("Failed to check for updates", std::nullopt,
                                           http::client_error_cause(response.error()));
    }
    if (*status < 200 || *status > 299) {
        // An error answer whose body cannot be read counts as one with an empty body.
        return CliError::api("Failed to check for updates: " + http::status_display(*status) + " " + text);
    }
    if (!response) {
        return CliError::request_with_hint("Failed to read update response", std::nullopt,
                                           http::client_error_cause(response.error()));
    }
    // `version` is a view into `text`, hence the copy on return; " v1.2.0\n" gives "1.2.0".
    std::string_view version = trim_unicode_whitespace(text);
    while (version.starts_with('v')) version.remove_prefix(1);
    return std::string(version);
}

}  // namespace vlx::shared::release
