// Cutting a streamed body into lines.
//
// A line-delimited reply arrives in chunks whose borders fall anywhere: inside
// a line, between the bytes of one UTF-8 character, right before or after a
// line feed. The splitter keeps the bytes until a line is complete and hands
// each line out as well-formed UTF-8 text, without its line feed:
//
//     LineSplitter lines;
//     // for each chunk of the body:
//     lines.push(chunk);
//     while (auto line = lines.next()) handle(*line);
//     // when the body has ended:
//     lines.finish();
//     while (auto line = lines.next()) handle(*line);   // the last line, if any
//
// A line is decoded only when it is complete, so a character cut across two
// chunks is decoded whole; bytes that are not valid UTF-8 become U+FFFD. Text
// left after the last line feed is a final line once `finish` was called; an
// empty rest gives no line. Lines are not trimmed: a carriage return before the
// line feed, blanks and empty lines reach the caller, which decides.
//
// A splitter made with a line limit keeps its memory within about that limit; once the text
// held without a line feed passes it, `over_limit` is true and the caller ends the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vlx {

class LineSplitter {
public:
    LineSplitter() = default;
    explicit LineSplitter(std::size_t line_limit) : line_limit_(line_limit) {}

    // Appends the next chunk of the body.
    void push(std::string_view chunk);

    // Marks the end of the body: the text after the last line feed becomes
    // the last line. Pushing after this is a programming error.
    void finish();

    // The next complete line, or nothing until more is pushed (or, after
    // `finish`, when every line was handed out).
    std::optional<std::string> next();

    // Bytes held that do not yet form a complete line.
    std::size_t pending_bytes() const { return buffer_.size() - start_; }
    // The text held without a line feed is longer than the line limit.
    bool over_limit() const { return pending_bytes() > line_limit_; }

private:
    std::size_t line_limit_ = SIZE_MAX;
    std::string buffer_;
    std::size_t start_ = 0;    // first byte of the current line
    std::size_t scanned_ = 0;  // bytes before this hold no line feed of the current line
    bool finished_ = false;
};

}  // namespace vlx
