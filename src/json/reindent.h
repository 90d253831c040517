// Writes JSON text anew without building a tree: the bytes are those of
// write_value(parse_value(text), layout) (objects sorted by key, the last of repeated keys kept,
// numbers and strings in the writer's text), while memory stays near the size of the text whatever
// its shape (long arrays, many small objects, deep nesting, long strings). The one compact
// rewrite: `TextReader::parse_compact` (a RawValue's text) is this engine too.
#pragma once

#include <functional>
#include <string_view>

#include "json/json.h"

namespace vlx::json {

class TextReader;

enum class CompactRewrite {
    Written,  // the whole value went to the sink
    NotJson,  // parse_value would fail on the text: nothing went to the sink
    Stopped,  // the sink asked to stop
};

// `sink` gets the output in pieces of about 64 KiB (none empty) and returns false to stop.
// Memory beside the text: 12 bytes for each object that has more than 16 members, or an object,
// an array or a value of 4 KiB or more among two members or more, 4 bytes for each of their
// members (at most twice the text), and one piece of output.
CompactRewrite write_text(std::string_view text, Layout layout, const std::function<bool(std::string_view)>& sink);
inline CompactRewrite write_compact_text(std::string_view text, const std::function<bool(std::string_view)>& sink) {
    return write_text(text, Layout::Compact, sink);
}

// The value under the reader's cursor, read with the reader's nesting budget and messages, written
// onto `writer` as above; leaves the cursor after it. False (the reader holding the error) when it
// does not read; then what went to `writer` is to be dropped.
bool rewrite_value(TextReader& reader, Writer& writer);

}  // namespace vlx::json
