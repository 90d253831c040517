// A page's properties as the YAML front-matter block that `vlx pages get` prints before the
// page's Markdown: one key per property, holding a simple value derived from the property's
// typed JSON value (texts for rich text, names for options, IDs for relations, the inner value
// of formulas and rollups).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"
#include "json/raw_value.h"

namespace vlx::pages {

// Takes each piece of the front matter in turn; a failure ends the writing.
using FrontmatterSink = std::function<Status(std::string_view piece)>;

// Writes "---\n" + the YAML mapping of the page's `properties` + "---\n\n" to `write`, in pieces:
// one key per property, in the order of `properties`, holding the property's front-matter value
// chosen by its `type`. `properties` is the page's member kept as text; the values are written
// from that text as they are read, so that no tree of them is built. Fails before writing with
// CliError::Api "Page response did not include `properties`." when it is missing or not an object.
Status write_page_properties_frontmatter(const std::optional<json::RawValue>& properties, const FrontmatterSink& write);

struct MarkdownInput {
    std::string body;                  // the text less a front-matter block, otherwise untouched
    std::optional<std::string> title;  // the front matter's `title` when it is a YAML string
};

// A block opened by a first line "---" and closed by the next line "---" (line ends "\n" or
// "\r\n") is front matter when it reads as a YAML mapping or as nothing; the body then starts
// after the closing line and one more line end. Anything else leaves the whole text as body.
MarkdownInput split_frontmatter(std::string_view text);

}  // namespace vlx::pages
