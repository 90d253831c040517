// Writes JSON text anew in the compact layout without building a tree: the bytes are those of
// write_value(parse_value(text), Layout::Compact) (objects sorted by key, the last of repeated
// keys kept, numbers and strings in the writer's text), while memory stays near the size of the
// text whatever its shape (long arrays, many small objects, deep nesting, long strings).
#pragma once

#include <functional>
#include <string_view>

namespace vlx::json {

enum class CompactRewrite {
    Written,  // the whole value went to the sink
    NotJson,  // parse_value would fail on the text: nothing went to the sink
    Stopped,  // the sink asked to stop
};

// `sink` gets the output in pieces of about 64 KiB (none empty) and returns false to stop.
// Memory beside the text: 12 bytes for each object that has more than 16 members or an object
// or array among two members or more, 4 bytes for each of their members (at most twice the
// text), and one piece of output.
CompactRewrite write_compact_text(std::string_view text, const std::function<bool(std::string_view)>& sink);

}  // namespace vlx::json
