/*
 * Drops the lines that set the page ID by testing each line at its very start, without parsing the
 * front matter.
 */
#include "util/page_id_lines.h"

#include "util/ascii.h"

namespace vlx {

bool is_page_id_frontmatter_line(std::string_view line) {
    constexpr std::string_view kKey = "vellix_page_id";
    std::string_view rest;
    if (line.starts_with(kKey)) {
        rest = line.substr(kKey.size());
    } else if (!line.empty() && (line.front() == '\'' || line.front() == '"')) {
        const char quote = line.front();
        std::string_view inner = line.substr(1);
        // The size test guards the index after it. `"vellix_page_id" : 7` leaves ` : 7`, while a
        // missing or different closing quote is refused.
        if (!inner.starts_with(kKey) || inner.size() == kKey.size() || inner[kKey.size()] != quote) return false;
        rest = inner.substr(kKey.size() + 1);
    } else {
        return false;
    }
    // A longer bare key fails here: `vellix_page_ids:` leaves `s:`.
    return trim_ascii_start(rest).starts_with(':');
}

std::string strip_page_id_lines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(0, length);
        if (!is_page_id_frontmatter_line(line)) out += line;
        text.remove_prefix(length);
    }
    return out;
}

}  // namespace vlx
