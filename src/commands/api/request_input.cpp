/*
 * Parses the inline words of a raw call into headers, query parameters and one JSON body.
 * `collect_request_inputs` takes the words in order: `parse_request_input` tells the kind by the
 * separator, and for body words `parse_body_path` splits the left side into segments.
 * `apply_body_assignment` then walks those segments through the body built so far, creating
 * containers where it finds null. The order of the words matters, because a later one meets the
 * values that earlier ones left. The first error ends the run, and what was collected is dropped.
 */
#include "commands/api/request_input.h"

#include "json/json.h"
#include "util/ascii.h"

namespace vlx::api {

namespace {

// Key characters: everything but ".", ":", "=" and "[".
bool is_key_char(char c) { return c != '.' && c != ':' && c != '=' && c != '['; }

// Accepts letters, digits, `-` and `_`, which is narrower than an HTTP token. An empty name is
// refused, so a word that starts with a colon is no header.
bool is_header_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_ascii_digit(c) || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// The run of digits at `pos` as an index; `too_large` when it exceeds the bound (checked
// digit by digit, so a run of any length never overflows).
struct Digits {
    std::size_t length = 0;
    std::uint64_t value = 0;
    bool too_large = false;
};

Digits read_digits(std::string_view text, std::size_t pos) {
    Digits d;
    while (pos + d.length < text.size() && is_ascii_digit(text[pos + d.length])) {
        if (!d.too_large) {
            d.value = d.value * 10 + static_cast<std::uint64_t>(text[pos + d.length] - '0');
            if (d.value > MAX_BODY_ARRAY_INDEX) d.too_large = true;
        }
        // Counted even after the bound is passed, so the caller sees the whole run and can test
        // the character behind it.
        ++d.length;
    }
    return d;
}

RequestInputError unexpected(std::string_view input) { return {"unexpected input: " + std::string(input)}; }

// Both messages quote the whole word as typed, not just its path.
RequestInputError path_error(BodyPathFailure failure, std::string_view input) {
    if (failure == BodyPathFailure::IndexTooLarge) return {"array index too large in " + std::string(input)};
    return unexpected(input);
}

// A key applied to the string `a` gives: attempted to access key of non-object (string): "a".
std::string refusal(std::string_view what, const nlohmann::json& found) {
    return "attempted to access " + std::string(what) + " (" + std::string(json_type_name(found)) +
           "): " + json::write_value(found, json::Layout::Compact);
}

}  // namespace

std::string_view json_type_name(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::discarded: return "null";
        case nlohmann::json::value_t::boolean: return "bool";
        case nlohmann::json::value_t::string: return "string";
        case nlohmann::json::value_t::array: return "array";
        case nlohmann::json::value_t::object: return "object";
        // The library keeps signed, unsigned and floating-point numbers as separate types; they
        // share one name here.
        default: return "number";
    }
}

// At each position the numbered rules are tried in order; the first match adds a segment, moves
// `pos` forward and starts again. `a[0].b[]` gives key `a`, index 0, key `b` and an end segment.
std::variant<BodyPath, BodyPathFailure> parse_body_path(std::string_view text) {
    BodyPath path;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        // 1. "[" digits "]"
        if (c == '[') {
            Digits d = read_digits(text, pos + 1);
            // Digits count as an index only when `]` follows at once; `[12x]` falls through to
            // rule 4 and becomes the key `12x`. The size is judged after this test, so a long run
            // of digits inside such a key is no error.
            if (d.length > 0 && pos + 1 + d.length < text.size() && text[pos + 1 + d.length] == ']') {
                if (d.too_large) return BodyPathFailure::IndexTooLarge;
                path.push_back({PathSegment::Index{d.value}});
                pos += d.length + 2;
                continue;
            }
        }
        // 2. "." digits
        if (c == '.' && pos + 1 < text.size() && is_ascii_digit(text[pos + 1])) {
            Digits d = read_digits(text, pos + 1);
            if (d.too_large) return BodyPathFailure::IndexTooLarge;
            path.push_back({PathSegment::Index{d.value}});
            pos += d.length + 1;
            continue;
        }
        // 3. digits
        if (is_ascii_digit(c)) {
            // Only digits at the start of a segment are an index: `1a` gives index 1 and then key
            // `a`, while `a1` is a single key.
            Digits d = read_digits(text, pos);
            if (d.too_large) return BodyPathFailure::IndexTooLarge;
            path.push_back({PathSegment::Index{d.value}});
            pos += d.length;
            continue;
        }
        // 4. "[" one or more characters other than "]" "]"
        if (c == '[') {
            std::size_t close = text.find(']', pos + 1);
            // Brackets allow a dot inside a key: `[a.b]` is the one key `a.b`. Requiring at least
            // one character leaves `[]` to rule 7.
            if (close != std::string_view::npos && close > pos + 1) {
                path.push_back({PathSegment::Key{std::string(text.substr(pos + 1, close - pos - 1))}});
                pos = close + 1;
                continue;
            }
        }
        // 5. "." key characters; 6. key characters
        std::size_t start = c == '.' ? pos + 1 : pos;
        std::size_t end = start;
        while (end < text.size() && is_key_char(text[end])) ++end;
        // A dot with no key character behind it matches nothing, so `a..b` ends as `Invalid`.
        if (end > start) {
            path.push_back({PathSegment::Key{std::string(text.substr(start, end - start))}});
            pos = end;
            continue;
        }
        // 7. "[]"
        if (text.substr(pos, 2) == "[]") {
            path.push_back({PathSegment::End{}});
            pos += 2;
            continue;
        }
        return BodyPathFailure::Invalid;
    }
    // An assignment needs a target, so a word such as `=x` is refused here.
    if (path.empty()) return BodyPathFailure::Invalid;
    return path;
}

// The two-character separators are tried before the single ones they contain. Otherwise `n:=1`
// would be a header `n` with the value `=1`, and `q==x` a body string `=x`.
std::variant<RequestInput, RequestInputError> parse_request_input(std::string_view input) {
    if (std::size_t at = input.find(":="); at != std::string_view::npos) {
        auto path = parse_body_path(input.substr(0, at));
        if (auto* failure = std::get_if<BodyPathFailure>(&path)) return path_error(*failure, input);
        // The right side must be JSON here, so `n:=1` stores the number 1, while `n=1` further
        // down stores the string "1".
        auto value = json::parse_value(input.substr(at + 2));
        if (!value)
            return RequestInputError{"invalid JSON value in " + std::string(input) + ": " + value.error().message()};
        return RequestInput{
            RequestInput::BodyAssignment{std::get<BodyPath>(std::move(path)), std::move(value).value()}};
    }
    if (std::size_t at = input.find("=="); at != std::string_view::npos) {
        std::string_view name = input.substr(0, at);
        // The name can still hold a single `=`: `a=b==c` splits into `a=b` and `c`, and is
        // refused.
        if (name.empty() || name.find('=') != std::string_view::npos) return unexpected(input);
        return RequestInput{RequestInput::QueryParam{std::string(name), std::string(input.substr(at + 2))}};
    }
    if (std::size_t at = input.find(':'); at != std::string_view::npos) {
        std::string_view name = input.substr(0, at);
        if (!is_header_name(name)) return unexpected(input);
        // Everything after the first colon is the value, further colons and leading spaces
        // included.
        return RequestInput{RequestInput::Header{std::string(name), std::string(input.substr(at + 1))}};
    }
    if (std::size_t at = input.find('='); at != std::string_view::npos) {
        auto path = parse_body_path(input.substr(0, at));
        if (auto* failure = std::get_if<BodyPathFailure>(&path)) return path_error(*failure, input);
        return RequestInput{RequestInput::BodyAssignment{std::get<BodyPath>(std::move(path)),
                                                         nlohmann::json(std::string(input.substr(at + 1)))}};
    }
    return unexpected(input);
}

// With no body yet, key `a` and index 2 with the value 5 give `{"a":[null,null,5]}`.
std::optional<RequestInputError> apply_body_assignment(std::optional<nlohmann::json>& body, const BodyPath& path,
                                                       nlohmann::json value) {
    // Every segment either enters an existing container or creates an empty one, so a refusal
    // can only happen at a value that existed before, with nothing changed yet; index bounds
    // were enforced when the path was parsed.
    if (!body) body.emplace(nullptr);
    nlohmann::json* place = &*body;
    for (const PathSegment& segment : path) {
        if (auto* key = std::get_if<PathSegment::Key>(&segment.value)) {
            if (place->is_null()) *place = nlohmann::json::object();
            if (!place->is_object()) return RequestInputError{refusal("key of non-object", *place)};
            // `[]` adds a missing key as null, which the next segment may turn into a container.
            // If this was the last segment, the value replaces what is there, so a repeated key
            // keeps the later word.
            place = &(*place)[key->name];
        } else if (auto* index = std::get_if<PathSegment::Index>(&segment.value)) {
            if (place->is_null()) *place = nlohmann::json::array();
            if (!place->is_array()) return RequestInputError{refusal("index of non-array", *place)};
            auto& array = place->get_ref<nlohmann::json::array_t&>();
            // Grows just far enough for the index and fills the gap with nulls; a smaller index
            // leaves the length alone.
            if (array.size() <= index->index) array.resize(static_cast<std::size_t>(index->index) + 1);
            place = &array[static_cast<std::size_t>(index->index)];
        } else {
            if (place->is_null()) *place = nlohmann::json::array();
            if (!place->is_array()) return RequestInputError{refusal("end of non-array", *place)};
            auto& array = place->get_ref<nlohmann::json::array_t&>();
            // Each end segment appends, so `t[]=x` followed by `t[]=y` gives two elements.
            array.emplace_back(nullptr);
            place = &array.back();
        }
    }
    *place = std::move(value);
    return std::nullopt;
}

// The body stays empty unless a word assigns to it, and is then an object or an array, since a
// path has at least one segment.
std::variant<InlineRequestInputs, RequestInputError> collect_request_inputs(const std::vector<std::string>& inputs) {
    InlineRequestInputs out;
    for (const std::string& word : inputs) {
        auto parsed = parse_request_input(word);
        if (auto* error = std::get_if<RequestInputError>(&parsed)) return std::move(*error);
        auto& input = std::get<RequestInput>(parsed);
        if (auto* header = std::get_if<RequestInput::Header>(&input.value)) {
            // Headers and query parameters are appended as they come, so repeated names are all
            // kept, in order.
            out.headers.emplace_back(std::move(header->name), std::move(header->value));
        } else if (auto* query = std::get_if<RequestInput::QueryParam>(&input.value)) {
            out.query.emplace_back(std::move(query->name), std::move(query->value));
        } else {
            auto& assignment = std::get<RequestInput::BodyAssignment>(input.value);
            if (auto refused = apply_body_assignment(out.body, assignment.path, std::move(assignment.value)))
                return std::move(*refused);
        }
    }
    return out;
}

}  // namespace vlx::api
