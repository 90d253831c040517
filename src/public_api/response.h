// Answers of the public REST API: the error mapping of every non-2xx answer and the reading of
// a successful answer's body as JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"
#include "http/http_client.h"
#include "http/trace.h"
#include "json/json.h"
#include "json/raw_value.h"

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

// The body of a successful answer checked to be exactly one JSON value (white space may follow)
// but kept as its text, not parsed. Errors: RequestWithHint READ_BODY_FAILED when the body could
// not be read whole (a transfer failure, whose cause says what arrived), Json `context` with the
// reader's error as cause when it is not one JSON value. With `trace_body` the body is traced on
// standard error.
Result<std::string> read_public_text(PublicApiResponse response, std::string_view context, bool trace_body);

// The checks before a successful answer's body is read: RequestWithHint READ_BODY_FAILED when it
// could not be read whole; with `trace_body` the body is traced on standard error.
Status check_public_body(const PublicApiResponse& response, bool trace_body);
// A reader's error as the error of an answer: Json `context`, the reader's message as cause.
CliError public_answer_error(std::string_view context, const CliError& reader_error);

namespace detail {
// JSON text read as the record T the way read_public_answer reads a body, with its messages.
template <class T>
Result<T> decode_public_text(std::string_view text, std::string_view context) {
    bool not_json = false;
    Result<T> record = json::deserialize_as_tree<T>(text, not_json, json::Reading::Answer);
    if (!record) return public_answer_error(context, record.error());
    return record;
}
}  // namespace detail

// The one reading of a successful answer: its body read as the record T, as the record reads the
// parsed value, without building a tree. The errors of read_public_text for a body that is not
// one JSON value (a body that is not JSON fails as such, whatever its members hold); for a member
// that breaks its record, Json `context` with the record's message of the parsed value (without
// position) as cause. It is read as an answer (json::Reading::Answer): a value that is not an
// object is a record whose members are all absent, and the last of repeated keys wins; only a
// body that is not JSON or an ID that breaks its check fails. With T = json::RawValue the whole
// answer is kept as its text, to be printed as it came. Most calls send and read in one step
// with fetch_public_answer (public_api/client.h).
template <class T>
Result<T> read_public_answer(const PublicApiResponse& response, std::string_view context, bool trace_body) {
    VLX_TRY(check_public_body(response, trace_body));
    return detail::decode_public_text<T>(response.body, context);
}

// An answer kept as text (read_public_answer<json::RawValue>), or a member of one, read as the
// record T as read_public_answer reads it, with its messages.
template <class T>
Result<T> decode_public_answer(const json::RawValue& answer, std::string_view context) {
    return detail::decode_public_text<T>(answer.compact(), context);
}

}  // namespace vlx
