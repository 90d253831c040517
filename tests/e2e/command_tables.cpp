/*
 * Collects row functions from TableRows objects at start-up and calls them only when a table's
 * lines are asked for.
 */
#include "e2e/command_tables.h"

#include <map>
#include <utility>

namespace vlx::test {
namespace {

std::multimap<CommandTable, std::function<CommandLines()>>& registry() {
    // Built on first use, since the order of static initialisation across source files is
    // unspecified.
    static std::multimap<CommandTable, std::function<CommandLines()>> all;
    return all;
}

}  // namespace

TableRows::TableRows(CommandTable table, std::function<CommandLines()> lines) {
    registry().emplace(table, std::move(lines));
}

CommandLines registered_lines(CommandTable table) {
    CommandLines out;
    auto [first, last] = registry().equal_range(table);
    for (auto it = first; it != last; ++it)
        for (auto& line : it->second()) out.push_back(std::move(line));
    return out;
}

}  // namespace vlx::test
