// Custom blocks: the sample's keys and the data source's display name.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/workers/customblocks/sample.h"

namespace vlx {
namespace {

using namespace workers::customblocks;

using nlohmann::json;

// Pins two text rules of the sample: how free text turns into a key, and which part of a data
// source answer supplies its display name.
TEST(CustomBlockSample, SlugKeysAndDisplayNames) {
    // A run of characters outside ASCII letters and digits becomes one underscore, and none stays
    // at either end; a text with nothing left gives no key.
    const std::vector<std::pair<std::string, std::optional<std::string>>> slugs = {
        {"Q3 Sales & Ops (final)", "q3_sales_ops_final"},
        {"Événements 2024", "v_nements_2024"},
        {"__Tasks__", "tasks"},
        {"!!!", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, slug] : slugs) EXPECT_EQ(slug_key(text), slug) << text;

    auto name_of = [](std::string_view text) {
        return data_source_display_name(read_data_source_answer(json::parse(text)));
    };
    // The title's pieces are joined and win over `name`, which counts only as a non-empty string.
    EXPECT_EQ(name_of(R"({"title":[{"plain_text":"Ta"},{"plain_text":"sks"}],"name":"n"})"), "Tasks");
    EXPECT_EQ(name_of(R"({"title":[],"name":"Named"})"), "Named");
    EXPECT_EQ(name_of(R"({"title":[],"name":""})"), std::nullopt);
    EXPECT_EQ(name_of(R"({"title":"Flat","name":7})"), std::nullopt);
    EXPECT_EQ(name_of(R"(["Named"])"), std::nullopt);
}

}  // namespace
}  // namespace vlx
