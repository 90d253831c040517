// The rows of a data-source query for people and scripts: one column for the
// page ID and one for every property name that any page carries, and the text
// of each property value in its cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace vlx::datasources {

// The first non-empty string of a user's `name`, `person.email` and `id`.
std::optional<std::string> user_display_name(const nlohmann::json& user);
// `user_display_name` of each user that has one, in order.
std::vector<std::string> collect_user_display_names(const nlohmann::json& users);
// The string `name` of each element that has one (an empty one too), in order.
std::vector<std::string> collect_names(const nlohmann::json& values);

// The cell text of one property value object ({"type": ..., <type>: value}); empty for a value
// of an unknown type or an unexpected shape.
std::string property_cell_text(const nlohmann::json& property);

// Every key of every page's `properties` object, once each, in byte order.
std::vector<std::string> collect_property_names(std::span<const nlohmann::json> pages);
// The page's row: its `id`, then the cell of each named property (empty when it has none).
std::vector<std::string> render_page_row(const nlohmann::json& page, std::span<const std::string> names);

// The pages of a query reduced, as they arrive, to what their rows need, so a page's JSON
// need not be kept: its ID, the cell of each property it carries, and how many properties it
// came with. Property names are stored once for all pages.
class QueryRows {
public:
    void add_page(const nlohmann::json& page);
    // Keeps the first `count` pages.
    void truncate(std::size_t count);
    std::size_t size() const { return pages_.size(); }

    // The number of properties of each page (none when its `properties` is no object), in order.
    std::vector<std::optional<std::size_t>> property_counts() const;

    // "ID" followed by the property names that the kept pages carry, in byte order.
    std::vector<std::string> columns() const;
    // Hands each page's row to `row`, in column order of `columns()`, moving the cells out.
    template <class F>
    void take_rows(F&& row) {
        std::vector<std::uint32_t> column_of = column_positions();
        std::size_t width = 1;
        for (std::uint32_t c : column_of) width = std::max<std::size_t>(width, c + 1);
        for (Page& page : pages_) {
            std::vector<std::string> cells(width);
            cells[0] = std::move(page.id);
            for (auto& [name, text] : page.cells) cells[column_of[name]] = std::move(text);
            std::vector<Cell>().swap(page.cells);
            row(std::move(cells));
        }
        pages_.clear();
    }

private:
    using Cell = std::pair<std::uint32_t, std::string>;
    struct Page {
        std::string id;
        std::vector<Cell> cells;
        std::optional<std::size_t> property_count;
    };

    std::uint32_t name_index(const std::string& name);
    // For each stored name, its column in `columns()` (0 for names no kept page carries).
    std::vector<std::uint32_t> column_positions() const;

    std::unordered_map<std::string, std::uint32_t> index_;
    std::vector<std::string> names_;
    std::vector<Page> pages_;
};

}  // namespace vlx::datasources
