// Compact JSON text laid out again by the writer matches the writer's own pretty output.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/writer.h"

namespace {

std::string pretty_in_array(const nlohmann::json& value, bool from_compact) {
    std::string out;
    vlx::json::Writer writer(vlx::json::Layout::Pretty, out);
    writer.begin_object();
    writer.key("results");
    writer.begin_array();
    for (int i = 0; i < 2; ++i) {
        if (from_compact) writer.compact_value(vlx::json::write_value(value, vlx::json::Layout::Compact));
        else writer.value(value);
    }
    writer.end_array();
    writer.end_object();
    return out;
}

TEST(JsonRelayout, CompactTextPrintsLikeTheTree) {
    for (const char* text : {R"({"a":[1,{},[],{"b":"x,y:{}[]\"\\"}],"c":null,"d":{"e":[true,false,2.5]}})", R"([])",
                             R"({})", R"("str\"ing")", R"(-1e-07)", R"([[[]],{"":{}}])"}) {
        auto value = vlx::json::parse_value(text);
        ASSERT_TRUE(value) << text;
        EXPECT_EQ(pretty_in_array(*value, true), pretty_in_array(*value, false)) << text;
    }
    std::string compact;
    vlx::json::Writer writer(vlx::json::Layout::Compact, compact);
    writer.compact_value(R"({"a":1})");
    EXPECT_EQ(compact, R"({"a":1})");
}

}  // namespace
