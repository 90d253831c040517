// Reading YAML documents into a small owned tree, with the YAML 1.2 core schema deciding what
// an untagged plain scalar is (null, boolean, integer, float or text).
//
//   Result<yaml::Value> doc = yaml::parse("title: Hello\ntags: [a, b]\n");
//   if (doc && doc->kind == yaml::Value::Kind::Mapping)
//       if (const yaml::Value* t = doc->find("title"); t && t->kind == yaml::Value::Kind::String) ...
//
// The text must be UTF-8, and so must every scalar after its escapes. Quoted and block
// scalars are text. A tag of the core schema (!!str, !!int, ...) decides the
// kind itself; any other tag is looked through (kept in `tag`). Aliases are copied where they
// are used. Nesting deeper than 127 collections, more than 100 000 values (aliases counted
// where used), repeated keys and a second document are errors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace vlx::yaml {

struct Entry;

struct Value {
    enum class Kind { Null, Bool, Int, Float, String, Sequence, Mapping };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t integer = 0;    // Int (integers beyond 64 bits are Float)
    double number = 0;           // Float, and Int as a double
    std::string text;            // String; the scalar as written for the other scalar kinds (a null
                                 // written as nothing is empty)
    std::string tag;             // an explicit tag outside the core schema, else empty
    std::vector<Value> items;    // Sequence
    std::vector<Entry> entries;  // Mapping, in document order

    // The value of a mapping entry whose key is the text `key`; nullptr when absent.
    const Value* find(std::string_view key) const;
};

struct Entry {
    Value key;
    Value value;
};

inline constexpr std::size_t MAX_YAML_DEPTH = 127;
inline constexpr std::size_t MAX_YAML_VALUES = 100'000;

// The one document of `text` (an empty text or one of comments only is Null). The error is a
// plain message that starts with where the parser stopped when it knows.
Result<Value> parse(std::string_view text);

struct ParseOptions {
    // Keep every entry of a mapping whose key repeats, in document order, instead of failing;
    // for readers that look at a few keys and decide themselves what a repeat of one means.
    bool allow_repeated_keys = false;
};
Result<Value> parse(std::string_view text, const ParseOptions& options);

}  // namespace vlx::yaml
