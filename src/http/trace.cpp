#include "http/trace.h"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "http/http_status.h"
#include "json/json.h"
#include "json/reindent.h"
#include "output.h"
#include "util/ascii.h"
#include "util/display_text.h"
#include "util/utf8.h"

namespace vlx {

namespace {

void write_line(const TraceWriter& writer, char prefix, std::string_view content) {
    std::string line;
    line.reserve(content.size() + 2);
    line += prefix;
    line += ' ';
    line += content;
    writer(styled(Style::Dim, line) + "\n");
}

bool visible_ascii(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

void write_headers(const TraceWriter& writer, char prefix, const http::Headers& headers, bool unsafe_verbose) {
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.reserve(headers.size());
    for (const http::Header& h : headers) {
        pairs.emplace_back(ascii_lowercase(h.name), trace_header_value(h.name, h.value, unsafe_verbose));
    }
    std::stable_sort(pairs.begin(), pairs.end());
    for (const auto& [name, value] : pairs) write_line(writer, prefix, name + ": " + value);
}

// Each line of `text`: split at line feeds, a carriage return before one dropped, no empty
// line after a final line feed.
template <class F>
void for_each_line(std::string_view text, F&& f) {
    while (!text.empty()) {
        size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        f(line);
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
}

// One line of a body shown as text: no control character but tab reaches the terminal. A body
// labelled JSON shows C1 controls and DEL as JSON escapes, as a parsed one does; everything else
// that could move the cursor or restyle the terminal becomes U+FFFD.
std::string shown_text_line(std::string_view line, bool json_labelled) {
    return safe_display_text(json_labelled ? json::escape_for_display(line) : utf8_lossy(line), KeptControls::Tab);
}

bool is_json_type(const std::optional<std::string>& content_type) {
    return content_type && content_type->find("json") != std::string::npos;
}

void write_json_lines(const TraceWriter& writer, const nlohmann::json& value, char prefix) {
    std::string text = json::escape_for_display(json::write_value(value, json::Layout::Pretty));
    for_each_line(text, [&](std::string_view line) { write_line(writer, prefix, line); });
}

}  // namespace

std::string trace_header_value(std::string_view name, std::string_view value, bool unsafe_verbose) {
    if (!unsafe_verbose && http::header_name_equals(name, "authorization")) return "<redacted>";
    if (visible_ascii(value)) return std::string(value);
    return "<non-utf8>";
}

std::optional<std::string> trace_content_type(const http::Headers& headers) {
    auto value = http::find_header(headers, "content-type");
    if (!value || !visible_ascii(*value)) return std::nullopt;
    return std::string(*value);
}

void write_request_trace(const TraceWriter& writer, std::string_view method, std::string_view url,
                         const http::Headers& headers, bool unsafe_verbose) {
    std::string first(method);
    first += ' ';
    first += url;
    write_line(writer, '>', first);
    write_headers(writer, '>', headers, unsafe_verbose);
}

void write_json_body_trace(const TraceWriter& writer, const nlohmann::json& value, char prefix) {
    write_json_lines(writer, value, prefix);
}

void write_response_trace(const TraceWriter& writer, std::uint16_t status, const http::Headers& headers,
                          bool unsafe_verbose) {
    std::string first = std::to_string(status);
    std::string_view phrase = http::reason_phrase(status);
    if (!phrase.empty()) {
        first += ' ';
        first += phrase;
    }
    write_line(writer, '<', first);
    write_headers(writer, '<', headers, unsafe_verbose);
}

namespace {

// The most of a streamed body the trace holds: a whole body up to this size, or a piece of a line.
constexpr std::size_t kTracedLinePiece = 64 * 1024;

bool is_text_type(const std::optional<std::string>& content_type) {
    if (!content_type) return false;
    const std::string& type = *content_type;
    return type.starts_with("text/") || type.find("json") != std::string::npos || type.find("xml") != std::string::npos;
}

// `text` less a character cut short at its end, which the next bytes may complete.
std::string_view without_cut_character(std::string_view text) {
    std::size_t start = text.size();
    while (start > 0 && text.size() - start < 3 && utf8_is_continuation(text[start - 1])) --start;
    if (start > 0) {
        std::size_t lead = start - 1;
        if (utf8_sequence_length(static_cast<unsigned char>(text[lead])) > text.size() - lead) {
            return text.substr(0, lead);
        }
    }
    return text;
}

// "<binary body, N bytes>", or "<empty body>" for none.
void write_byte_count(const TraceWriter& writer, std::uint64_t bytes) {
    write_line(writer, '<',
               bytes == 0 ? std::string("<empty body>") : "<binary body, " + std::to_string(bytes) + " bytes>");
}

}  // namespace

void write_body_trace(const TraceWriter& writer, std::string_view body,
                      const std::optional<std::string>& content_type) {
    if (body.empty() || !content_type) {
        write_byte_count(writer, body.size());
        return;
    }
    if (is_json_type(content_type)) {
        // Laid out anew without a tree, line by line: a large answer costs no more than its text.
        std::string line;
        auto shown = [&](std::string_view piece) {
            for (std::size_t lf = piece.find('\n'); lf != std::string_view::npos; lf = piece.find('\n')) {
                line.append(piece.substr(0, lf));
                write_line(writer, '<', json::escape_for_display(line));
                line.clear();
                piece.remove_prefix(lf + 1);
            }
            line.append(piece);
            return true;
        };
        if (json::write_text(body, json::Layout::Pretty, shown) == json::CompactRewrite::Written) {
            if (!line.empty()) write_line(writer, '<', json::escape_for_display(line));
            return;
        }
    }
    if (is_text_type(content_type) && is_valid_utf8(body)) {
        bool json_labelled = is_json_type(content_type);
        for_each_line(body,
                      [&](std::string_view line) { write_line(writer, '<', shown_text_line(line, json_labelled)); });
        return;
    }
    write_byte_count(writer, body.size());
}

StreamedBodyTrace::StreamedBodyTrace(TraceWriter writer, const std::optional<std::string>& content_type)
    : writer_(std::move(writer)),
      content_type_(content_type),
      mode_(is_text_type(content_type) ? Mode::Held : Mode::Count),
      json_(is_json_type(content_type)) {}

void StreamedBodyTrace::write_text_line(std::string_view line) {
    if (mode_ != Mode::Lines) return;
    if (!is_valid_utf8(line)) {
        mode_ = Mode::Count;
        return;
    }
    if (line.ends_with('\r')) line.remove_suffix(1);
    write_line(writer_, '<', shown_text_line(line, json_));
}

void StreamedBodyTrace::pass(std::string_view chunk) {
    bytes_ += chunk.size();
    if (mode_ == Mode::Held) {
        held_.append(chunk);
        if (held_.size() <= kTracedLinePiece) return;
        // Too long to hold: what is held must be UTF-8 to be shown at all (a character cut at
        // its end is left to the lines), then it goes on line by line.
        std::string body = std::move(held_);
        held_ = std::string();
        if (!is_valid_utf8(without_cut_character(body))) {
            mode_ = Mode::Count;
            return;
        }
        mode_ = Mode::Lines;
        pass_lines(body);
        return;
    }
    if (mode_ == Mode::Lines) pass_lines(chunk);
}

void StreamedBodyTrace::pass_lines(std::string_view chunk) {
    while (mode_ == Mode::Lines && !chunk.empty()) {
        std::size_t lf = chunk.find('\n');
        if (lf == std::string_view::npos) {
            held_.append(chunk);
            while (mode_ == Mode::Lines && held_.size() > kTracedLinePiece) {
                // Cut between two characters; a piece that cannot be (nothing but continuation
                // bytes) is not UTF-8 and ends the lines.
                std::size_t cut = utf8_floor_boundary(held_, kTracedLinePiece);
                if (cut == 0) cut = kTracedLinePiece;
                write_text_line(std::string_view(held_).substr(0, cut));
                held_.erase(0, cut);
            }
            break;
        }
        held_.append(chunk.substr(0, lf));
        write_text_line(held_);
        held_.clear();
        chunk.remove_prefix(lf + 1);
    }
    if (mode_ == Mode::Count) held_ = std::string();
}

void StreamedBodyTrace::finish() {
    switch (mode_) {
        case Mode::Held: write_body_trace(writer_, held_, content_type_); break;
        case Mode::Lines:
            if (!held_.empty()) write_text_line(held_);
            if (mode_ == Mode::Lines) break;
            [[fallthrough]];
        case Mode::Count: write_byte_count(writer_, bytes_); break;
    }
    held_ = std::string();
}

TraceWriter stderr_trace_writer() {
    auto stream = std::make_shared<StyledStream>(styled_stderr());
    return [stream](const HumanText& line) { (void)stream->write_all(line); };
}

void trace_request(std::string_view method, std::string_view url, const http::Headers& headers, bool unsafe_verbose) {
    write_request_trace(stderr_trace_writer(), method, url, headers, unsafe_verbose);
}

void trace_response(std::uint16_t status, const http::Headers& headers, bool unsafe_verbose) {
    write_response_trace(stderr_trace_writer(), status, headers, unsafe_verbose);
}

void trace_response_body(std::string_view body, const std::optional<std::string>& content_type) {
    write_body_trace(stderr_trace_writer(), body, content_type);
}

}  // namespace vlx
