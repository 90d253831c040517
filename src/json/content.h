// Buffered content: a parsed JSON value that keeps objects as ordered lists of
// entries, repeated keys included, read with the messages of TreeFlavor::Buffered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "error.h"

namespace vlx::json {

struct ContentEntry;

struct Content {
    enum class Kind : std::uint8_t { Null, Bool, U64, I64, F64, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    std::uint64_t u64 = 0;
    std::int64_t i64 = 0;  // always negative: a non-negative integer is U64
    double f64 = 0;
    std::string string;
    std::vector<Content> items;         // Array
    std::vector<ContentEntry> entries;  // Object, in input order
};

struct ContentEntry {
    std::string key;
    Content value;
};

// Parses one whole JSON text into buffered content (positions in errors).
Result<Content> parse_content(std::string_view text);
// The same, but text after the value does not fail the parse: its "trailing
// characters" error is handed back in `trailing`, for readers that must first try
// their shapes on the value and only then look at the rest of the text.
Result<Content> parse_content_deferred(std::string_view text, std::optional<CliError>& trailing);
// A JSON value as buffered content (objects in key order).
Content content_from_value(const nlohmann::json& value);

}  // namespace vlx::json
