/*
 * Builds authenticated public API requests, sends them through the HTTP client and maps the
 * answers to results or errors. The execute functions differ in where traces go and when bodies
 * are traced; they meet in execute_public_request_to, which makes the URL, headers and body. That
 * function and fetch_current_user both end in send_public, which checks the request, traces it,
 * decides from the response head how the body is handled, and passes the answer to
 * map_public_api_error. State lives in the request and client objects passed in, not here.
 */
#include "public_api/client.h"

#include <array>

#include "json/json.h"
#include "public_api/multipart.h"
#include "public_api/openapi_cache.h"
#include "util/ascii.h"
#include "util/env.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace vlx {

namespace {

// Indexed directly by Environment::value(), without a bounds check: the order must follow the
// environment numbering, and a new environment needs an entry here.
constexpr std::array<std::string_view, 4> kDefaultBaseUrls = {
    "http://localhost:3000",       // local
    "https://api.dev.vellix.com",  // dev
    "https://api.stg.vellix.com",  // stg
    "https://api.vellix.com",      // prod
};

constexpr std::string_view kUrlError = "Failed to construct the public API request URL: ";

// The fixed texts of one kind of call.
struct CallTexts {
    // Used when check_request rejects the request, before anything is traced or sent.
    std::string_view build_failed;
    // Used when sending fails before a response head arrives; later failures travel in body_error.
    std::string_view send_failed;
    std::string_view context;  // of the error mapping
};

constexpr CallTexts kRequestTexts = {"Failed to build public API request", "Failed to execute public API request",
                                     "Public API request failed"};
constexpr CallTexts kCurrentUserTexts = {"Failed to build /v1/users/me request", "Failed to fetch /v1/users/me",
                                         "Failed to fetch /v1/users/me"};

Result<Url> parse_request_url(const std::string& text) {
    auto parsed = Url::parse(text);
    if (!parsed) return CliError::api(std::string(kUrlError) + parsed.message());
    return std::move(parsed).value();
}

// Takes the text before "=" without surrounding blanks, so " Boundary = abc" is compared as
// "Boundary". With no "=", find gives npos and the whole piece is the name.
bool is_boundary_parameter(std::string_view parameter) {
    std::string_view name = trim_unicode_whitespace(parameter.substr(0, parameter.find('=')));
    return http::header_name_equals(name, "boundary");
}

// The caller's content type with the form's boundary in place of any boundary it carried.
std::string with_boundary(std::string_view content_type, std::string_view boundary) {
    // Splits at ";" and rejoins the pieces that are kept. With boundary "XYZ",
    // "multipart/form-data; boundary=abc; charset=utf-8" becomes "multipart/form-data;
    // charset=utf-8; boundary=XYZ".
    std::string out;
    std::size_t start = 0;
    bool first = true;
    // The test is <= so that an empty text still yields one piece. The last piece sets end to the
    // size and start to one past it, which ends the loop.
    while (start <= content_type.size()) {
        std::size_t end = content_type.find(';', start);
        if (end == std::string_view::npos) end = content_type.size();
        std::string_view piece = content_type.substr(start, end - start);
        // The first piece is the media type, so it is kept whatever it looks like.
        if (first || !is_boundary_parameter(piece)) {
            if (!first) out += ';';
            out += piece;
        }
        first = false;
        start = end + 1;
    }
    // Blanks left at the end would otherwise stand before the appended "; boundary=".
    out.resize(trim_ascii_end(out).size());
    return out + "; boundary=" + std::string(boundary);
}

// Attaches the form. A content type the caller set stays the only one, given the form's
// boundary; otherwise the form's own is added.
void attach_upload(http::Request& request, http::MultipartForm form) {
    auto is_content_type = [](const http::Header& h) { return http::header_name_equals(h.name, "content-type"); };
    auto user = std::find_if(request.headers.begin(), request.headers.end(), is_content_type);
    if (user == request.headers.end()) {
        request.set_multipart(std::move(form));
        return;
    }
    // The boundary and the length below are read before into_stream consumes the form. The header
    // must name the same boundary that separates the parts, or the receiver cannot split the body.
    user->value = with_boundary(user->value, form.boundary());
    // Erasing starts after the first match, so `user` stays valid, and further content types are
    // dropped to leave a single one.
    request.headers.erase(std::remove_if(std::next(user), request.headers.end(), is_content_type),
                          request.headers.end());
    // The length is declared only when the form can tell it; otherwise no content-length is added
    // here.
    if (auto length = form.content_length()) request.headers.push_back({"content-length", std::to_string(*length)});
    request.body = std::move(form).into_stream();
}

// Checks, traces and sends one request, then maps the answer.
Result<PublicApiResponse> send_public(http::HttpClient& http, http::Request request, const CallTexts& texts,
                                      bool verbose, bool unsafe_verbose, const TraceWriter& writer, bool trace_bodies,
                                      const nlohmann::json* traced_body, const PublicBodySink& sink,
                                      const PublicStreamChoice& stream_if, bool body_unused = false) {
    // Checked before tracing, so a request that fails here leaves no trace output.
    if (Status checked = http::check_request(request); !checked) {
        return CliError::request_with_hint(std::string(texts.build_failed), std::nullopt,
                                           http::client_error_cause(checked.error()));
    }
    if (verbose) {
        write_request_trace(writer, request.method, request.url, request.headers, unsafe_verbose);
        if (traced_body && trace_bodies) write_json_body_trace(writer, *traced_body, '>');
    }

    // Doubles as the mark of how far the exchange got: empty after send means that no head was
    // seen, and a failure is then a plain send error.
    std::optional<PublicApiResponse> answer;  // once the head is in
    bool streaming = false;
    // The callbacks capture locals by reference, and `streaming`, set while the head is handled,
    // is read again after send returns.
    http::ResponseSink response_sink{[&](const http::Response& head) -> Result<http::BodyAction> {
                                         answer.emplace();
                                         answer->status = head.status;
                                         answer->headers = head.headers;
                                         if (verbose)
                                             write_response_trace(writer, head.status, head.headers, unsafe_verbose);
                                         // Skips the body on success only. A failed answer still
                                         // has its body read, since the error mapping may need it.
                                         if (body_unused && answer->is_success()) return http::BodyAction::HeadOnly;
                                         // Needs a sink, a success status and, if stream_if is
                                         // given, its consent. stream_if sees status and headers
                                         // but an empty body. Testing the sink here is what keeps
                                         // the chunk callback from calling an empty function.
                                         streaming = sink && answer->is_success() && (!stream_if || stream_if(*answer));
                                         // What is not handed on is kept by the HTTP client, under the answer cap.
                                         return streaming ? http::BodyAction::Stream : http::BodyAction::Buffer;
                                     },
                                     [&](std::string_view chunk) -> Status { return sink(chunk); }};
    auto sent = http.send(std::move(request), std::move(response_sink));
    if (!answer) {
        if (!sent) {
            return CliError::request_with_hint(std::string(texts.send_failed), std::nullopt,
                                               http::client_error_cause(sent.error()));
        }
        // An answer that reached no sink (not expected): take it as it is.
        answer.emplace();
        answer->status = sent->status;
        answer->headers = sent->headers;
        answer->body = std::move(sent->body);
        if (verbose) write_response_trace(writer, answer->status, answer->headers, unsafe_verbose);
    } else if (!sent) {
        // The head arrived but the body broke off. The error is stored beside the status and
        // headers instead of being returned, so the mapping below still knows what the server
        // answered.
        answer->body_error = std::move(sent).error();
    } else if (!streaming) {
        // After streaming, the body stays empty because the sink has already received the chunks.
        answer->body = std::move(sent->body);
    }
    return map_public_api_error(std::move(*answer), texts.context, writer, verbose && trace_bodies);
}

}  // namespace

// Fills in the client's settings only; query, headers, body and upload keep their defaults for the
// caller to set. The HTTP client is not part of the request and is passed separately to the
// execute functions.
PublicApiRequest PublicApiClient::request(std::string method, std::string_view path) const {
    PublicApiRequest out;
    out.method = std::move(method);
    out.path = std::string(path);
    out.base_url = base_url;
    out.vellix_version = vellix_version;
    out.token = token;
    out.verbose = verbose;
    out.unsafe_verbose = unsafe_verbose;
    return out;
}

std::string_view default_public_api_base_url(Environment environment) { return kDefaultBaseUrls[environment.value()]; }

// The VELLIX_API_BASE_URL setting takes precedence over the address belonging to the environment.
std::string public_api_base_url(Environment environment) {
    if (auto url = env_setting("VELLIX_API_BASE_URL")) return *url;
    return std::string(default_public_api_base_url(environment));
}

// Trims blanks, adds a leading slash and drops trailing ones: " v1/users/ " becomes "/v1/users". A
// lone "/" is kept by the size test.
std::string normalize_api_path(std::string_view path) {
    std::string out(trim_unicode_whitespace(path));
    if (!out.starts_with('/')) out.insert(out.begin(), '/');
    if (out.size() > 1) {
        while (!out.empty() && out.back() == '/') out.pop_back();
    }
    return out;
}

namespace {

// An encoded "." or ".." (an ID put into the path) would still be read as a dot segment and
// send the request to another path: such a path is never sent.
Status check_no_encoded_dot_segment(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        // For the last segment find returns npos, which min turns into the path's size.
        std::size_t end = std::min(path.find('/', start), path.size());
        std::string_view segment = path.substr(start, end - start);
        // Segments without "%" are not decoded. "%2E%2E" and ".%2E" both decode to ".." and are
        // refused, while "a%2E%2E" decodes to "a.." and passes.
        if (segment.find('%') != std::string_view::npos) {
            std::string decoded = percent_decode(segment);
            if (decoded == "." || decoded == "..") {
                return CliError::api(std::string(kUrlError) + "the path segment `" + std::string(segment) +
                                     "` names `" + decoded + "`");
            }
        }
        start = end + 1;
    }
    return {};
}

}  // namespace

Result<std::string> public_api_request_url(std::string_view base_url, std::string_view path, const TextPairs& query) {
    while (base_url.ends_with('/')) base_url.remove_suffix(1);
    std::string normalized = normalize_api_path(path);
    // Must come before parsing, since a URL parser may resolve such segments and leave nothing to
    // detect.
    VLX_TRY(check_no_encoded_dot_segment(normalized));
    VLX_TRY_ASSIGN(Url url, parse_request_url(std::string(base_url) + normalized));
    // Pairs are added to the parsed URL rather than pasted into its text, in the order given.
    for (const auto& [name, value] : query) url.append_query_pair(name, value);
    return url.serialize();
}

// Takes the request by value and moves its parts out as it goes. One body source is used, in this
// order: upload stream, upload file, JSON value, JSON text. In both upload cases the JSON value
// goes into the form, and JSON text is not sent.
Result<PublicApiResponse> execute_public_request_to(http::HttpClient& http, PublicApiRequest request,
                                                    const TraceWriter& writer, bool trace_bodies,
                                                    const PublicBodySink& sink, const PublicStreamChoice& stream_if) {
    VLX_TRY_ASSIGN(std::string url, public_api_request_url(request.base_url, request.path, request.query));
    http::Request out = http::Request::with_method(std::move(request.method), std::move(url));
    out.headers.push_back({"Authorization", "Bearer " + std::string(request.token)});
    out.headers.push_back({"Vellix-Version", std::string(request.vellix_version)});
    // Caller headers follow the two fixed ones; nothing already in the list is replaced here.
    for (auto& [name, value] : request.headers) out.headers.push_back({std::move(name), std::move(value)});

    // A separate copy for the trace, which has to outlive the send_public call that receives a
    // pointer to it. With an upload it shows the JSON value and not the file content.
    std::optional<nlohmann::json> traced_body;
    if (trace_bodies && request.body) traced_body = *request.body;
    if (trace_bodies && !request.body && request.json_text) {
        // Text that does not parse is left out of the trace but is still sent unchanged.
        if (auto parsed = json::parse_value(*request.json_text)) traced_body = std::move(parsed).value();
    }
    // When a stream is present, upload_file is not opened here: its path only supplies a display
    // text. Missing details fall back to "upload", "application/octet-stream" and "upload.bin".
    if (request.upload_stream) {
        VLX_TRY_ASSIGN(auto form, build_stream_upload_form(
                                      request.body, std::move(*request.upload_stream),
                                      request.upload_file ? display_path(*request.upload_file) : std::string("upload"),
                                      request.upload_content_type.value_or("application/octet-stream"),
                                      request.upload_file_name.value_or("upload.bin")));
        attach_upload(out, std::move(form));
    } else if (request.upload_file) {
        VLX_TRY_ASSIGN(auto form, build_upload_form(request.body, *request.upload_file, request.upload_content_type,
                                                    request.upload_file_name));
        attach_upload(out, std::move(form));
    } else if (request.body) {
        out.set_json_body(json::write_value(*request.body, json::Layout::Compact));
    } else if (request.json_text) {
        // The caller's text is sent as written, without being parsed and laid out again.
        out.set_json_body(std::move(*request.json_text));
    }
    return send_public(http, std::move(out), kRequestTexts, request.verbose, request.unsafe_verbose, writer,
                       trace_bodies, traced_body ? &*traced_body : nullptr, sink, stream_if, request.body_unused);
}

Result<PublicApiResponse> execute_public_request(http::HttpClient& http, PublicApiRequest request,
                                                 const PublicBodySink& sink, const PublicStreamChoice& stream_if) {
    // Read into a local first: the order in which arguments are evaluated is unspecified, so
    // reading request.verbose beside std::move(request) could see a moved-from object.
    bool trace_bodies = request.verbose;
    return execute_public_request_to(http, std::move(request), stderr_trace_writer(), trace_bodies, sink, stream_if);
}

// For bodies that may hold secrets: verbose alone traces the request and response heads, and
// bodies appear only when unsafe_verbose is set as well.
Result<PublicApiResponse> execute_sensitive_public_request(http::HttpClient& http, PublicApiRequest request,
                                                           const TraceWriter& writer, const PublicBodySink& sink) {
    bool trace_bodies = request.verbose && request.unsafe_verbose;
    return execute_public_request_to(http, std::move(request), writer, trace_bodies, sink);
}

// Calls send_public directly to use its own error texts. There is no request body to trace and no
// sink, so the answer is buffered and read_public_text turns it into the returned text.
Result<std::string> fetch_current_user(const PublicApiClient& client) {
    VLX_TRY_ASSIGN(Url url, parse_request_url(join_url(client.base_url, "/v1/users/me")));
    http::Request request = http::Request::get(url.serialize());
    request.headers.push_back({"Authorization", "Bearer " + client.token});
    request.headers.push_back({"Vellix-Version", client.vellix_version});
    VLX_TRY_ASSIGN(auto response, send_public(*client.http, std::move(request), kCurrentUserTexts, client.verbose,
                                              client.unsafe_verbose, stderr_trace_writer(), client.verbose, nullptr,
                                              nullptr, nullptr));
    return read_public_text(std::move(response), "Failed to parse the /v1/users/me response", client.verbose);
}

Result<PublicApiResponse> send_public_request(const PublicApiClient& client, std::string method,
                                              const std::string& path, std::optional<nlohmann::json> body,
                                              TextPairs query) {
    PublicApiRequest request = client.request(std::move(method), path);
    request.query = std::move(query);
    request.body = std::move(body);
    return execute_public_request(*client.http, std::move(request));
}

}  // namespace vlx
