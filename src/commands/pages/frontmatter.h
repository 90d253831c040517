// A page's properties as the YAML front-matter block that `vlx pages get` prints before the
// page's Markdown: one key per property, holding a simple value derived from the property's
// typed JSON value (texts for rich text, names for options, IDs for relations, the inner value
// of formulas and rollups).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "error.h"
#include "util/yaml_writer.h"

namespace vlx::pages {

struct FrontmatterValue;

// Ordered (name, value) pairs, written in this order as one YAML mapping; names may repeat.
struct FrontmatterMap {
    std::vector<std::pair<std::string, FrontmatterValue>> pairs;
    void write_yaml(yaml::Writer& writer) const;
};

struct FrontmatterValue {
    using Number = std::variant<std::uint64_t, std::int64_t, double>;
    using Array = std::vector<FrontmatterValue>;
    std::variant<std::monostate, bool, Number, std::string, Array, FrontmatterMap> value;

    void write_yaml(yaml::Writer& writer) const;

    // Structural: null, booleans, numbers, strings, arrays element by element, objects with
    // their keys in the JSON object's (byte) order.
    static FrontmatterValue from_json(const nlohmann::json& value);
};

// The front-matter value of one property object, chosen by its `type`.
FrontmatterValue page_property_value(const nlohmann::json& property);

// "---\n" + the YAML mapping of the page's `properties` + "\n---\n\n". Fails with
// CliError::Api "Page response did not include `properties`." when `properties` is not an
// object, and "Failed to serialize page properties to YAML: <error>" when writing fails.
Result<std::string> page_properties_frontmatter(const nlohmann::json& page);

struct MarkdownInput {
    std::string body;                  // the text less a front-matter block, otherwise untouched
    std::optional<std::string> title;  // the front matter's `title` when it is a YAML string
};

// A block opened by a first line "---" and closed by the next line "---" (line ends "\n" or
// "\r\n") is front matter when it reads as a YAML mapping or as nothing; the body then starts
// after the closing line and one more line end. Anything else leaves the whole text as body.
MarkdownInput split_frontmatter(std::string_view text);

}  // namespace vlx::pages
