// The verbose HTTP trace (--verbose): request and response lines on standard error, dimmed,
// "> " before everything about the request and "< " before everything about the response.
// The authorization header shows "<redacted>" unless --unsafe-verbose is given.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "http/http_client.h"

namespace vlx {

// Receives one trace line at a time: style escapes, prefix, content, line feed. A writer over
// a stream that takes no colours removes the escapes; write errors are the writer's to ignore.
using TraceWriter = std::function<void(std::string_view line)>;

// The shown value of a header: "<redacted>" for authorization without `unsafe_verbose`, the
// value itself when it holds only visible ASCII and tabs, "<non-utf8>" otherwise.
std::string trace_header_value(std::string_view name, std::string_view value, bool unsafe_verbose);

// The content type to trace a body with: the content-type header's value when it holds only
// visible ASCII and tabs.
std::optional<std::string> trace_content_type(const http::Headers& headers);

// "> METHOD URL", then one "> name: value" line per header, sorted by name, then shown value.
void write_request_trace(const TraceWriter& writer, std::string_view method, std::string_view url,
                         const http::Headers& headers, bool unsafe_verbose);
// The value as pretty JSON, one line each behind `prefix`.
void write_json_body_trace(const TraceWriter& writer, const nlohmann::json& value, char prefix);
// "< <code> <reason>" (the code alone without a standard reason), then the headers.
void write_response_trace(const TraceWriter& writer, std::uint16_t status, const http::Headers& headers,
                          bool unsafe_verbose);
// A response body: "<empty body>", JSON, text lines, or "<binary body, N bytes>".
void write_body_trace(const TraceWriter& writer, std::string_view body, const std::optional<std::string>& content_type);

// The same on standard error, one block each.
void trace_request(std::string_view method, std::string_view url, const http::Headers& headers, bool unsafe_verbose);
void trace_response(std::uint16_t status, const http::Headers& headers, bool unsafe_verbose);
void trace_response_body(std::string_view body, const std::optional<std::string>& content_type);

// A writer over the colour-aware standard error stream.
TraceWriter stderr_trace_writer();

}  // namespace vlx
