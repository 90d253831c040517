/*
 * Builds a TextTable from the rows, the first given at construction, and returns its rendered
 * text.
 */
#include "tui/table.h"

#include "util/text_table.h"

namespace vlx::tui {

std::string render_table(const std::vector<std::vector<std::string>>& rows) {
    if (rows.empty()) return {};
    TextTable table(rows.front());
    for (std::size_t i = 1; i < rows.size(); ++i) table.add_row(rows[i]);
    return table.render();
}

}  // namespace vlx::tui
