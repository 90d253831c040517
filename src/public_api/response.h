// Answers of the public REST API: the error mapping of every non-2xx answer and the reading of
// a successful answer's body as JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "http/http_client.h"
#include "error.h"
#include "http/trace.h"

namespace vlx {

// One answer of the public API, head and body.
struct PublicApiResponse {
    std::uint16_t status = 0;
    // In arrival order, names in lower case.
    http::Headers headers;
    // The whole body; empty when it was streamed to the caller's sink.
    std::string body;
    // The failure that ended the body early (transport, or the caller's sink); `body` then holds
    // what arrived before it.
    std::optional<CliError> body_error;

    std::optional<std::string_view> header(std::string_view name) const { return http::find_header(headers, name); }
    bool is_success() const { return status >= 200 && status <= 299; }
};

inline constexpr std::string_view PUBLIC_API_TOKEN_HINT =
    "Set VELLIX_API_TOKEN, or run `vlx login` to reuse a saved workspace token.";

// A 2xx answer comes back unchanged and unread. Any other answer becomes a CliError whose
// message begins with `context`: Auth for 401 (with the token hint), else Api with the status.
// With `trace_body` the error body is traced on `writer` first.
Result<PublicApiResponse> map_public_api_error(PublicApiResponse response, std::string_view context,
                                               const TraceWriter& writer, bool trace_body);

inline constexpr std::string_view READ_BODY_FAILED = "Failed to read the public API response body";

// The body of a successful answer as exactly one JSON value (white space may follow).
// Errors: RequestWithHint READ_BODY_FAILED when the body could not be read whole (a transfer
// failure, whose cause says what arrived), Json `context` with the reader's error as cause when it
// is not one JSON value. With `trace_body` the body is traced
// on standard error.
Result<nlohmann::json> read_public_response(const PublicApiResponse& response, std::string_view context,
                                            bool trace_body);

}  // namespace vlx
