// Buffered content: a parsed JSON value that keeps objects as ordered lists of
// entries, repeated keys included. Tagged unions hold their entries in it while
// they look for the tag; untagged unions parse once into it and try each shape.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "error.h"

namespace vlx::json {

struct Content {
    enum class Kind : std::uint8_t { Null, Bool, U64, I64, F64, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    std::uint64_t u64 = 0;
    std::int64_t i64 = 0;  // always negative: a non-negative integer is U64
    double f64 = 0;
    std::string string;
    std::vector<Content> items;                            // Array
    std::vector<std::pair<std::string, Content>> entries;  // Object, in input order
};

// Parses one whole JSON text into buffered content (positions in errors).
Result<Content> parse_content(std::string_view text);
// A JSON value as buffered content (objects in key order).
Content content_from_value(const nlohmann::json& value);

}  // namespace vlx::json
