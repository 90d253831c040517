#include "public_api/response.h"

#include <nlohmann/json.hpp>

#include "http/http_status.h"
#include "json/json.h"
#include "util/utf8.h"

namespace vlx {

Result<PublicApiResponse> map_public_api_error(PublicApiResponse response, std::string_view context,
                                               const TraceWriter& writer, bool trace_body) {
    if (response.is_success()) return response;
    const std::uint16_t status = response.status;
    // A body cut short counts as no body at all.
    std::string text = response.body_error ? std::string() : utf8_lossy(response.body);
    if (trace_body && writer) write_body_trace(writer, text, trace_content_type(response.headers));

    std::optional<std::string> code;
    std::optional<std::string> message;
    if (auto parsed = json::parse_value(text); parsed && parsed->is_object()) {
        const nlohmann::json& object = *parsed;
        if (auto it = object.find("code"); it != object.end() && it->is_string()) code = it->get<std::string>();
        if (auto it = object.find("message"); it != object.end() && it->is_string()) {
            message = it->get<std::string>();
        }
    }

    const std::string prefix(context);
    if (status == 401) {
        return CliError::auth(prefix + ": " + message.value_or("unauthorized"), std::string(PUBLIC_API_TOKEN_HINT));
    }
    const std::string shown = http::status_display(status);
    std::string full;
    if (message && code) {
        full = prefix + " (" + shown + " " + *code + "): " + *message;
    } else if (message) {
        full = prefix + " (" + shown + "): " + *message;
    } else if (!text.empty()) {
        full = prefix + ": " + shown + " " + text;
    } else {
        full = prefix + ": " + shown;
    }
    return CliError::api(std::move(full)).with_status(status);
}

Result<nlohmann::json> read_public_response(const PublicApiResponse& response, std::string_view context,
                                            bool trace_body) {
    if (response.body_error) {
        return CliError::request_with_hint(std::string(READ_BODY_FAILED), std::nullopt,
                                           http::client_error_cause(*response.body_error));
    }
    if (trace_body) trace_response_body(response.body, trace_content_type(response.headers));
    auto value = json::parse_value(response.body);
    if (!value) return CliError::json(std::string(context), make_cause(value.error().message(), value.error().cause()));
    return std::move(value).value();
}

}  // namespace vlx
