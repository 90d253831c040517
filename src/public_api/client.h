// The public REST API client: every call of the program to a path under /v1/ goes through
// `execute_public_request_to`, which sends exactly one request with the bearer token and the
// Vellix-Version header and maps any non-2xx answer to a CliError.
//
// A command makes a call with the client of its context (commands/context.h): it sends it and
// reads the answer as a record declared once in records/ with `fetch_public_answer<T>`, here
// records/pages.h:
//
//   VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api(args.vellix_version));
//   VLX_TRY_ASSIGN(PageWithProperties page,
//                  fetch_public_answer<PageWithProperties>(api.client, "GET", shared::pages::page_path(id),
//                                                          std::nullopt, "Failed to parse the page response",
//                                                          {{"filter_properties", "title"}}));
//
// A command that also prints the whole answer as it came reads it as a `json::RawValue`, kept as
// its text, and what it uses of it with `decode_public_answer<T>`. An answer whose body is not
// used is sent with `send_public_request`; the answer of a request sent otherwise is read with
// `read_public_answer<T>` (public_api/response.h), the reading under fetch_public_answer. A request
// is built by hand (`client.request(…)`, sent by `execute_public_request` or
// `execute_sensitive_public_request`) only when it has more to it than a method, a path, a JSON
// body and a query: an upload's parts, `vlx api` (which prints the body as it came, or streams it),
// the as-code calls with their extra header, the Kelt tools with their sensitive trace.
//
// A command that writes the answer out as it arrives passes a body sink: a 2xx body goes to it
// piece by piece (and PublicApiResponse::body stays empty), an error answer is still read whole
// for its message.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/environment.h"
#include "error.h"
#include "http/http_client.h"
#include "http/request_body.h"
#include "http/trace.h"
#include "json/raw_value.h"
#include "public_api/response.h"

namespace vlx {

struct PublicApiRequest;

// What a command resolves once before it talks to the public API.
struct PublicApiClient {
    http::HttpClient* http = nullptr;  // owned by the command
    std::string base_url;
    std::string token;
    std::string vellix_version;
    bool verbose = false;
    bool unsafe_verbose = false;

    // A request with this client's base URL, token, version and trace flags.
    PublicApiRequest request(std::string method, std::string_view path) const;
};

using TextPairs = std::vector<std::pair<std::string, std::string>>;

// One call. The texts it borrows must outlive the call.
struct PublicApiRequest {
    std::string method = "GET";
    // "/v1/users/me"; blanks around it, a missing leading "/" and trailing "/" are repaired.
    // Put IDs and names in with encode_path_segment (util/url.h).
    std::string path;
    // Form-encoded after any query the path carries; a name may repeat.
    TextPairs query;
    // Sent after Authorization and Vellix-Version, in order; never replacing one another.
    TextPairs headers;
    // The JSON body, or the text fields of an upload.
    std::optional<nlohmann::json> body;
    // A JSON body already written out, sent byte for byte (when `body` is none): for a caller
    // that measured the exact text it sends.
    std::optional<std::string> json_text;
    std::string_view base_url;
    std::string_view vellix_version;
    std::string_view token;
    // When set the body is a multipart upload of this file (streamed from disk).
    std::optional<std::filesystem::path> upload_file;
    std::optional<std::string> upload_content_type;  // inferred from the extension when absent
    std::optional<std::string> upload_file_name;     // the path's final component when absent
    // When set the file part comes from this stream instead (then `upload_content_type` and
    // `upload_file_name` are used as given, and `upload_file` only names the source in messages).
    std::optional<http::BodyStream> upload_stream;
    // Only the status of a 2xx answer is used (an upload's part): its body is not waited for
    // (http::BodyAction::HeadOnly) and the response comes back with an empty body.
    bool body_unused = false;
    bool verbose = false;
    bool unsafe_verbose = false;
};

// Receives the body of a 2xx answer piece by piece; an error ends the transfer and becomes the
// response's body_error.
using PublicBodySink = std::function<Status(std::string_view chunk)>;
// Decides, once the head of a 2xx answer is in, whether its body goes to the sink (true) or is
// buffered in the response as without a sink (false). No choice: always the sink.
using PublicStreamChoice = std::function<bool(const PublicApiResponse& head)>;

// VELLIX_API_BASE_URL when set, else the environment's public API host.
std::string public_api_base_url(Environment environment);
// The environment's default public API base URL, ignoring VELLIX_API_BASE_URL.
std::string_view default_public_api_base_url(Environment environment);

// Trims Unicode white space, puts "/" in front, removes every trailing "/" ("/" stays "/";
// "//" becomes empty).
std::string normalize_api_path(std::string_view path);

// The full URL of a request: base URL without trailing "/", the normalised path, the query
// pairs form-encoded. Fails with CliError::Api "Failed to construct the public API request
// URL: <parser error>".
Result<std::string> public_api_request_url(std::string_view base_url, std::string_view path, const TextPairs& query);

// Sends the request once; traces on `writer` with `verbose` (the JSON request body and the body
// of an error answer only with `trace_bodies`). A 2xx answer comes back with its body buffered,
// or streamed into `sink` when one is given; any other answer is the error of
// map_public_api_error with the context "Public API request failed".
Result<PublicApiResponse> execute_public_request_to(http::HttpClient& http, PublicApiRequest request,
                                                    const TraceWriter& writer, bool trace_bodies,
                                                    const PublicBodySink& sink = nullptr,
                                                    const PublicStreamChoice& stream_if = nullptr);
// The same on standard error, bodies traced with `verbose`.
Result<PublicApiResponse> execute_public_request(http::HttpClient& http, PublicApiRequest request,
                                                 const PublicBodySink& sink = nullptr,
                                                 const PublicStreamChoice& stream_if = nullptr);
// The same on `writer`, bodies traced only with both `verbose` and `unsafe_verbose`.
Result<PublicApiResponse> execute_sensitive_public_request(http::HttpClient& http, PublicApiRequest request,
                                                           const TraceWriter& writer,
                                                           const PublicBodySink& sink = nullptr);

// GET /v1/users/me: the answer's text (the user or bot record), checked to be one JSON value
// (read_public_text), but not parsed.
Result<std::string> fetch_current_user(const PublicApiClient& client);

// One request of `client` with an optional JSON body and query, sent by
// `execute_public_request`: a non-2xx answer is the client's error (an Api error carries the HTTP
// status); a successful one comes back unread, for a caller that does not use its body or reads
// it later with read_public_answer.
Result<PublicApiResponse> send_public_request(const PublicApiClient& client, std::string method,
                                              const std::string& path, std::optional<nlohmann::json> body,
                                              TextPairs query = {});

// The same, the answer read as the record T with read_public_answer (its errors begin with
// `context`, its body traced with the client's verbose flag). T = json::RawValue keeps the answer
// as its text, for a command that prints it as it came.
template <class T>
Result<T> fetch_public_answer(const PublicApiClient& client, std::string method, const std::string& path,
                              std::optional<nlohmann::json> body, std::string_view context, TextPairs query = {}) {
    VLX_TRY_ASSIGN(PublicApiResponse response,
                   send_public_request(client, std::move(method), path, std::move(body), std::move(query)));
    return read_public_answer<T>(response, context, client.verbose);
}

}  // namespace vlx
