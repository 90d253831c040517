// Aligned text tables for human output: columns separated by two spaces,
// every column but the last padded to its widest cell by display width, so
// that wide and combining characters keep the columns straight.
#pragma once

#include <string>
#include <vector>

namespace vlx::tui {

// One line per row (the header is simply the first row), each ending in "\n".
// Control characters in cells are replaced (util/text_table.h).
std::string render_table(const std::vector<std::vector<std::string>>& rows);

}  // namespace vlx::tui
