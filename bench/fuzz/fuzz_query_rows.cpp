// libFuzzer target over the rows of a data-source query: any JSON the service answers with
// (pages of any shape, property values of any type) must become cells, a table and plain
// lines without a crash; every row has a cell per column and the table a line per row; and a
// page kept as compact JSON text prints exactly like its tree.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/datasources/query_rows.h"
#include "json/json.h"
#include "json/raw_value.h"
#include "json/writer.h"
#include "util/text_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = vlx::json::parse_value(text);
    if (!parsed) return 0;
    const nlohmann::json& value = parsed.value();
    // A page kept as compact text prints like its tree.
    std::string from_tree;
    std::string from_text;
    vlx::json::Writer(vlx::json::Layout::Pretty, from_tree).value(value);
    vlx::json::Writer(vlx::json::Layout::Pretty, from_text)
        .compact_value(vlx::json::write_value(value, vlx::json::Layout::Compact));
    if (from_tree != from_text) std::abort();
    std::vector<nlohmann::json> pages;
    if (value.is_array()) {
        pages.assign(value.begin(), value.end());
    } else {
        pages.push_back(value);
    }

    vlx::datasources::QueryRows rows;
    vlx::json::RawList<vlx::json::RawValue> kept;
    for (const auto& page : pages) kept.add(vlx::json::write_value(page, vlx::json::Layout::Compact));
    kept.close();
    rows.add_pages(std::move(kept), pages.size());
    for (const auto& page : pages) {
        if (!page.is_object()) continue;
        if (auto props = page.find("properties"); props != page.end() && props->is_object()) {
            for (const auto& [name, property] : props->items()) (void)vlx::datasources::property_cell_text(property);
        }
    }
    auto names = vlx::datasources::collect_property_names(pages);
    for (const auto& page : pages) {
        if (vlx::datasources::render_page_row(page, names).size() != names.size() + 1) std::abort();
    }
    rows.truncate(pages.size() / 2 + 1);
    auto columns = rows.columns();
    std::size_t count = rows.size();
    vlx::TextTableStyle style;
    style.keep_controls = vlx::KeptControls::LineFeedAndTab;
    style.max_fill = 40;
    vlx::TextTable table(columns, style);
    std::string plain;
    rows.take_rows([&](std::vector<std::string> cells) {
        if (cells.size() != columns.size()) std::abort();
        vlx::append_plain_line(plain, cells);
        table.add_row(std::move(cells));
    });
    if (static_cast<std::size_t>(std::count(plain.begin(), plain.end(), '\n')) != count) std::abort();
    std::string rendered = table.render();
    if (static_cast<std::size_t>(std::count(rendered.begin(), rendered.end(), '\n')) < count + 1) std::abort();
    return 0;
}
