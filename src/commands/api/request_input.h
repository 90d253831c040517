// Inline request inputs of `vlx api`: the words after the path that add a header
// (`Header:Value`), a query parameter (`name==value`) or assign a value inside the JSON
// body (`path=value` stores a string, `path:=json` any JSON value).
//
//   auto input = parse_request_input("parent[page_id]=abc123");
//   if (auto* error = std::get_if<RequestInputError>(&input)) ...;
//   std::optional<nlohmann::json> body;
//   auto& assign = std::get<RequestInput::BodyAssignment>(std::get<RequestInput>(input).value);
//   if (auto refused = apply_body_assignment(body, assign.path, assign.value)) ...;
//
// The kind is chosen by the separators the word contains, in the fixed order ":=", "==",
// ":", "="; there is no escape character. Body paths address object members (`a.b`, `a[b]`),
// array elements (`a[0]`, `a.0`) and a new last element (`a[]`); containers are created as
// they are needed and null counts as empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace vlx::api {

// The largest array index a body path may name: the array is filled with nulls up to it.
inline constexpr std::uint64_t MAX_BODY_ARRAY_INDEX = 1'000'000;

struct PathSegment {
    struct Key {
        std::string name;
        bool operator==(const Key&) const = default;
    };
    struct Index {
        std::uint64_t index = 0;
        bool operator==(const Index&) const = default;
    };
    struct End {
        bool operator==(const End&) const = default;
    };
    std::variant<Key, Index, End> value;
    bool operator==(const PathSegment&) const = default;
};

using BodyPath = std::vector<PathSegment>;

struct RequestInput {
    struct Header {
        std::string name;
        std::string value;
    };
    struct QueryParam {
        std::string name;
        std::string value;
    };
    struct BodyAssignment {
        BodyPath path;
        nlohmann::json value;
    };
    std::variant<Header, QueryParam, BodyAssignment> value;
};

// A refused input; its display text is the message alone.
struct RequestInputError {
    std::string message;
};

// Why a body path did not parse.
enum class BodyPathFailure : std::uint8_t {
    Invalid,        // no path of the grammar
    IndexTooLarge,  // an index above MAX_BODY_ARRAY_INDEX (or beyond 64 bits)
};

std::variant<BodyPath, BodyPathFailure> parse_body_path(std::string_view text);

// One input word (UTF-8) as typed on the command line.
std::variant<RequestInput, RequestInputError> parse_request_input(std::string_view input);

// Applies one assignment to the body under construction (absent: becomes null first). A
// refused assignment leaves the body unchanged.
std::optional<RequestInputError> apply_body_assignment(std::optional<nlohmann::json>& body, const BodyPath& path,
                                                       nlohmann::json value);

using TextPairList = std::vector<std::pair<std::string, std::string>>;

// Everything the inline inputs of one command line give, in command-line order.
struct InlineRequestInputs {
    TextPairList headers;
    TextPairList query;
    std::optional<nlohmann::json> body;  // absent when there was no body assignment
};

// Parses and applies the inputs one at a time; the first refusal ends the collection.
std::variant<InlineRequestInputs, RequestInputError> collect_request_inputs(const std::vector<std::string>& inputs);

// "null", "bool", "number", "string", "array" or "object".
std::string_view json_type_name(const nlohmann::json& value);

}  // namespace vlx::api
