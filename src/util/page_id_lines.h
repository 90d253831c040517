// The `vellix_page_id` lines of a SKILL.md front matter: telling them apart and removing them.
#pragma once

#include <string>
#include <string_view>

namespace vlx {

// Whether a front-matter line (given with its line ending) sets `vellix_page_id`: the key at
// the very start of the line, bare or in single or double quotes, then optional white space
// and ':'. An indented line or a longer key is not one.
bool is_page_id_frontmatter_line(std::string_view line);

// The text without its page-ID lines; every other line is kept byte for byte with its own line
// ending ("\n", or "\r\n"), a last line without one included.
std::string strip_page_id_lines(std::string_view text);

}  // namespace vlx
