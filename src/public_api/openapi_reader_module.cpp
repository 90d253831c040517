// The OpenAPI reader module (public_api/openapi_reader_abi.h): simdjson's DOM parser behind a C
// interface. Built as a shared module of its own and carried inside the program; it is not part
// of the program's library.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "public_api/openapi_reader_abi.h"

namespace {

namespace dom = simdjson::dom;
using simdjson::SUCCESS;

// simdjson reads past the end of its input, and `parse` tells it not to copy the text into a
// padded buffer, so the padding promised by the caller must cover what simdjson needs.
static_assert(simdjson::SIMDJSON_PADDING <= VLX_OPENAPI_READER_PADDING);

VlxText text_of(std::string_view s) { return VlxText{s.data(), s.size()}; }

// The members of an object by key, in byte order; of a repeated key the last one.
std::map<std::string_view, dom::element> members(dom::object object) {
    std::map<std::string_view, dom::element> out;
    for (dom::key_value_pair field : object) out.insert_or_assign(field.key, field.value);
    return out;
}

// The value of `key` in `element` when it is an object; the last one of a repeated key.
bool member(dom::element element, std::string_view key, dom::element& found) {
    dom::object object;
    if (element.get_object().get(object) != SUCCESS) return false;
    bool any = false;
    for (dom::key_value_pair field : object) {
        if (field.key == key) {
            found = field.value;
            any = true;
        }
    }
    return any;
}

// A missing key, a value that is not a string and an empty string all give an empty view. The text
// belongs to the parser.
std::string_view string_member(dom::element element, std::string_view key) {
    dom::element value;
    std::string_view text;
    if (!member(element, key, value) || value.get_string().get(text) != SUCCESS) return {};
    return text;
}

// Parses the whole padded text; `root` lives as long as `parser`.
const char* parse(VlxText text, std::size_t max_depth, dom::parser& parser, dom::element& root) {
    // Allocating up front is how the depth limit reaches simdjson; a text nested deeper fails to
    // parse with an error. The capacity covers the text, and the minimum of 64 keeps it above zero
    // for an empty one.
    auto code = parser.allocate(std::max<std::size_t>(text.size, 64), max_depth);
    // `false` turns off the copy into a padded buffer, so the caller's bytes past the end are read
    // in place.
    if (code == SUCCESS) code = parser.parse(text.data, text.size, false).get(root);
    return code == SUCCESS ? nullptr : simdjson::error_message(code);
}

void write_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

// `std::to_chars` gives the shortest text that reads back to the same value, whatever the locale,
// and fits the buffer easily. A double 3.0 comes out as "3" and gets ".0" added; 1e+30 already has
// an "e" and stays.
template <class Number>
void write_number(std::string& out, Number value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string_view digits(buffer, ec == std::errc() ? static_cast<std::size_t>(end - buffer) : 0);
    out += digits;
    // A double stays a double when it is read again.
    if constexpr (std::is_floating_point_v<Number>) {
        if (digits.find_first_of(".eE") == std::string_view::npos) out += ".0";
    }
}

// Compact JSON of `element`: object keys in byte order, of a repeated key the last member.
void write(std::string& out, dom::element element) {
    switch (element.type()) {
        case dom::element_type::OBJECT: {
            out += '{';
            bool first = true;
            for (const auto& [key, value] : members(dom::object(element))) {
                if (!first) out += ',';
                first = false;
                write_string(out, key);
                out += ':';
                write(out, value);
            }
            out += '}';
            return;
        }
        case dom::element_type::ARRAY: {
            out += '[';
            bool first = true;
            for (dom::element item : dom::array(element)) {
                if (!first) out += ',';
                first = false;
                write(out, item);
            }
            out += ']';
            return;
        }
        case dom::element_type::STRING: write_string(out, std::string_view(element)); return;
        case dom::element_type::INT64: write_number(out, std::int64_t(element)); return;
        case dom::element_type::UINT64: write_number(out, std::uint64_t(element)); return;
        case dom::element_type::DOUBLE: write_number(out, double(element)); return;
        case dom::element_type::BOOL: out += bool(element) ? "true" : "false"; return;
        case dom::element_type::NULL_VALUE: break;
    }
    out += "null";
}

const char* endpoints(VlxText text, std::size_t max_depth, int* is_object, void* context, VlxEndpointFn endpoint) {
    dom::parser parser;
    dom::element root;
    *is_object = 0;
    // The message is a static string, so it outlives the parser that goes away on this return.
    // `*is_object` is already 0 here, so it holds a defined value on failure too.
    if (const char* error = parse(text, max_depth, parser, root)) return error;
    dom::object paths;
    if (root.get_object().get(paths) != SUCCESS) return nullptr;
    *is_object = 1;
    // One buffer serves all operations and is cleared for each, so the tag pointer handed to
    // `endpoint` holds only during that call; the callback must copy what it keeps.
    std::vector<VlxText> tags;
    for (const auto& [templ, item] : members(paths)) {
        dom::object operations;
        if (item.get_object().get(operations) != SUCCESS) continue;
        for (const auto& [name, operation] : members(operations)) {
            // Skips members such as a `parameters` array, which is no operation.
            if (!operation.is_object()) continue;
            tags.clear();
            dom::element value;
            dom::array list;
            if (member(operation, "tags", value) && value.get_array().get(list) == SUCCESS) {
                for (dom::element tag : list) {
                    std::string_view tag_text;
                    // Tags that are not strings are dropped one by one; the rest keep their order.
                    if (tag.get_string().get(tag_text) == SUCCESS) tags.push_back(text_of(tag_text));
                }
            }
            endpoint(context, text_of(templ), text_of(name), text_of(string_member(operation, "summary")),
                     text_of(string_member(operation, "operationId")), tags.data(), tags.size());
        }
    }
    return nullptr;
}

const char* select_paths(VlxText text, std::size_t max_depth, VlxText exact, int* is_object, void* context,
                         VlxPathWantedFn wanted, VlxJsonFn json) {
    dom::parser parser;
    dom::element root;
    *is_object = 0;
    if (const char* error = parse(text, max_depth, parser, root)) return error;
    dom::object paths;
    if (root.get_object().get(paths) != SUCCESS) return nullptr;
    *is_object = 1;
    auto all = members(paths);
    std::string out = "{";
    auto add = [&](std::string_view key, dom::element item) {
        // The text starts as "{", so a length above 1 means an item is already there and a comma
        // is due.
        if (out.size() > 1) out += ',';
        write_string(out, key);
        out += ':';
        write(out, item);
    };
    // An exact key wins outright: `wanted` is not called then, even if other templates would match
    // too. When nothing is chosen, the result is "{}".
    if (auto found = all.find(std::string_view(exact.data, exact.size)); found != all.end()) {
        add(found->first, found->second);
    } else {
        for (const auto& [templ, item] : all)
            if (wanted(context, text_of(templ)) != 0) add(templ, item);
    }
    out += '}';
    // Called while `out` is still alive; the text is gone once this function returns, so the
    // callback has to parse or copy it at once.
    json(context, text_of(out));
    return nullptr;
}

const char* rewrite(VlxText text, std::size_t max_depth, void* context, VlxJsonFn json) {
    dom::parser parser;
    dom::element root;
    // `json` is not called on a parse error, so the callback sees only complete output.
    if (const char* error = parse(text, max_depth, parser, root)) return error;
    std::string out;
    write(out, root);
    json(context, text_of(out));
    return nullptr;
}

// Filled by position, so the order must follow the fields of `VlxOpenApiReader`.
constexpr VlxOpenApiReader kReader{VLX_OPENAPI_READER_VERSION, endpoints, select_paths, rewrite};

}  // namespace

// Exported by name, because the program looks it up with the string "vlx_openapi_reader". The
// table is static, so the pointer holds as long as the module stays loaded.
extern "C" __attribute__((visibility("default"))) const VlxOpenApiReader* vlx_openapi_reader(void) { return &kReader; }
