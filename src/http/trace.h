// The verbose HTTP trace (--verbose): request and response lines on standard error, dimmed,
// "> " before everything about the request and "< " before everything about the response.
// The authorization header shows "<redacted>" unless --unsafe-verbose is given. Nothing of a
// body can drive the terminal: JSON shows every control character as an escape (C1 controls and
// DEL too, which JSON on standard output keeps as they are), other text shows each control but
// tab as U+FFFD, and invalid UTF-8 never passes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "http/http_client.h"
#include "output.h"

namespace vlx {

// Receives one trace line at a time: style escapes, prefix, content, line feed. A writer over
// a stream that takes no colours removes the escapes; write errors are the writer's to ignore.
using TraceWriter = std::function<void(const HumanText& line)>;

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

// A response body traced as it passes, for an answer streamed rather than read whole. A body of
// up to 64 KiB is held and traced once it has ended, exactly as `write_body_trace` traces it
// whole. A longer text body (text/*, JSON or XML) is traced line by line as each line completes
// (a line in pieces of at most 64 KiB, cut between characters), so the trace never holds more;
// any other body, and a text body that turns out not to be UTF-8, ends in
// "<binary body, N bytes>" with N the bytes of the whole body. Text is never shown lossy: a line
// past the first 64 KiB that is not UTF-8 stops the lines there.
class StreamedBodyTrace {
public:
    StreamedBodyTrace(TraceWriter writer, const std::optional<std::string>& content_type);
    void pass(std::string_view chunk);
    // The body has ended: the held body, the rest of the last line, or the byte count.
    void finish();

private:
    enum class Mode { Held, Lines, Count };
    void pass_lines(std::string_view chunk);
    // Writes one line or piece of a line, or turns to counting when it is not UTF-8.
    void write_text_line(std::string_view line);

    TraceWriter writer_;
    std::optional<std::string> content_type_;
    Mode mode_;
    bool json_ = false;
    std::uint64_t bytes_ = 0;
    std::string held_;  // the body so far (Held), or a text line not yet complete (Lines)
};

// The same on standard error, one block each.
void trace_request(std::string_view method, std::string_view url, const http::Headers& headers, bool unsafe_verbose);
void trace_response(std::uint16_t status, const http::Headers& headers, bool unsafe_verbose);
void trace_response_body(std::string_view body, const std::optional<std::string>& content_type);

// A writer over the colour-aware standard error stream.
TraceWriter stderr_trace_writer();

}  // namespace vlx
