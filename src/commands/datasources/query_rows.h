// The rows of a data-source query for people and scripts: one column for the
// page ID and one for every property name that any page carries, and the text
// of each property value in its cell.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/raw_value.h"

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

// The pages of a query kept as they came: the results of each answer as their text, up to the
// pages taken of it. A page costs its bytes, not a tree.
class KeptPages {
public:
    // Keeps the first `taken` pages of an answer's results.
    void add(json::RawList<json::RawValue> results, std::size_t taken);
    // Keeps the first `count` pages.
    void truncate(std::size_t count);
    std::size_t size() const { return ends_.empty() ? 0 : ends_.back(); }
    // The compact text of page i.
    std::string_view at(std::size_t i) const;

    // Hands each page's text to `page`, in order, letting each answer go once its pages are
    // handed over; `page` returns false to stop. No page is kept afterwards.
    template <class F>
    void drain(F&& page) {
        std::size_t first = 0;
        for (std::size_t k = 0; k < lists_.size(); ++k) {
            for (std::size_t i = 0; i < ends_[k] - first; ++i) {
                if (!page(lists_[k].compact(i))) return clear();
            }
            first = ends_[k];
            lists_[k] = {};
        }
        clear();
    }

private:
    void clear();

    std::vector<json::RawList<json::RawValue>> lists_;
    std::vector<std::size_t> ends_;  // the pages kept through each list
};

// The pages of a query as rows, made again from the kept text of each page wherever a row is
// needed: a page is measured and printed without keeping its cells. Of the property names only
// the names themselves are kept, once each, in byte order.
class QueryRows {
public:
    // Keeps the first `taken` pages of an answer's results.
    void add_pages(json::RawList<json::RawValue> results, std::size_t taken);
    // Keeps the first `count` pages.
    void truncate(std::size_t count);
    std::size_t size() const { return pages_.size(); }

    // The fewest properties of a page whose `properties` is an object; none without such a page.
    std::optional<std::size_t> fewest_properties() const;

    // "ID" followed by the property names that the kept pages carry, in byte order.
    std::vector<std::string> columns() const;
    // The row of page i: its ID, then its cells in column order of `columns()`.
    std::vector<std::string> row(std::size_t i) const;
    // Hands each page's row to `row`, in order, and lets the pages go.
    template <class F>
    void take_rows(F&& each) {
        for (std::size_t i = 0; i < pages_.size(); ++i) each(row(i));
        *this = QueryRows();
    }

private:
    // The property names of the kept pages, found on first use after the pages changed.
    const std::vector<std::string_view>& names() const;

    KeptPages pages_;
    mutable bool names_known_ = false;
    mutable std::vector<std::string_view> names_;  // sorted, each once
    // The names that do not stand as they are in a page's text (written with escapes), each once.
    mutable std::set<std::string, std::less<>> decoded_names_;
    mutable std::optional<std::size_t> fewest_;
};

}  // namespace vlx::datasources
