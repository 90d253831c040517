// The tolerant walk to one member of a large JSON document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/skim.h"

namespace vlx::json {
namespace {

std::string skim(std::string_view text, std::vector<std::string_view> path) {
    SkimResult r = skim_member(text, path);
    switch (r.status) {
        case SkimStatus::Found: return "found " + std::string(r.value);
        case SkimStatus::Missing: return "missing";
        case SkimStatus::Malformed: break;
    }
    return "malformed";
}

TEST(JsonSkim, WalksToTheMemberAndChecksWhatItPasses) {
    struct Case {
        std::string text;
        std::vector<std::string_view> path;
        std::string want;
    };
    const std::vector<Case> cases = {
        {R"( {"a" : {"b":[1, {"c":"}"}] , "x": 2}} )", {"a", "b"}, R"(found [1, {"c":"}"}])"},
        {R"({"s":"q\"{[\\","a":true})", {"a"}, "found true"},
        {R"({"s":"\\\\","a":-1.5e3})", {"a"}, "found -1.5e3"},
        {R"({"\u0061":1})", {"a"}, "found 1"},   // an escaped key
        {R"({"a":1,"a":2})", {"a"}, "found 2"},  // the last of a repeated key
        {R"({"a":{"b":1},"x":0,"a":{"c":2}})", {"a", "b"}, "missing"},
        {R"({"a":{"b":1},"a":{"c":2},"x":0})", {"a", "c"}, "found 2"},
        {R"({"a":[1,}],"a":{"c":2}})", {"a", "c"}, "malformed"},  // a member passed over is checked
        {R"({"a":{"b":1}})", {"a", "c"}, "missing"},
        {R"({"a":[{"b":1}]})", {"a", "b"}, "missing"},  // not an object on the way
        {R"({})", {"a"}, "missing"},
        {R"([1,2])", {"a"}, "missing"},  // JSON, but no object
        {R"("text")", {"a"}, "missing"},
        {R"({"a":1} trailing)", {"b"}, "missing"},      // the rest is not read
        {R"({"a":[1,}] ,"b":1})", {"b"}, "malformed"},  // brackets that do not match
        {R"({"a":"never closed)", {"b"}, "malformed"},
        {R"({"a":"\"})", {"b"}, "malformed"},  // the quote is escaped
        {R"({"a" 1})", {"a"}, "malformed"},
        {R"({a:1})", {"a"}, "malformed"},
        {R"({"a":1 "b":2})", {"b"}, "malformed"},
        {R"({"a":)", {"a"}, "malformed"},
        {R"([1,])", {"a"}, "malformed"},
        {"nul", {"a"}, "malformed"},
        {"", {"a"}, "malformed"},
        {R"({"a":{"b":1})", {"a", "b"}, "malformed"},  // each object on the way is walked to its end
        {R"({"a":{"b":1} ,"a":{"b":2}} x)", {"a", "b"}, "found 2"},
    };
    for (const auto& c : cases) EXPECT_EQ(skim(c.text, c.path), c.want) << c.text;

    // Nesting within a skipped value: 127 levels pass, the 128th is refused.
    std::string deep = std::string(127, '[') + std::string(127, ']');
    EXPECT_EQ(skim(R"({"x":)" + deep + R"(,"a":1})", {"a"}), "found 1");
    EXPECT_EQ(skim(R"({"x":[)" + deep + R"(],"a":1})", {"a"}), "malformed");
}

// The length of the value the text starts with, white space before it included; nothing for one
// that never closes.
TEST(JsonSkim, MeasuresTheValueItStartsWith) {
    const std::pair<std::string_view, std::size_t> cases[] = {
        {R"( {"a":["]\"",{}]},1)", 17}, {R"("x\"y" 2)", 6}, {"12,3", 2}, {"[1,[2]", 0}, {R"("open)", 0}, {"", 0},
    };
    for (const auto& [text, length] : cases) EXPECT_EQ(skim_length(text), length) << text;
}

// Values longer than the walk's stride, each bracket and quote at every offset of it: a bracket
// inside a string, an escaped quote, a bracket that does not match.
TEST(JsonSkim, FindsEveryBracketAndQuoteOfALongValue) {
    for (std::size_t pad = 0; pad < 40; ++pad) {
        const std::string fill(pad, ' ');
        const std::string numbers(pad, '7');
        const std::string value =
            "[" + fill + "{\"k\":\"" + numbers + "]}\\\"[\"}" + fill + "," + numbers + ",[" + fill + "]]";
        SCOPED_TRACE(value);
        EXPECT_EQ(skim_length(value + ",0"), value.size());
        EXPECT_EQ(skim(R"({"x":)" + value + R"(,"a":1})", {"a"}), "found 1");
        EXPECT_EQ(skim(R"({"x":[)" + fill + "{" + numbers + R"(]}],"a":1})", {"a"}), "malformed");
        EXPECT_EQ(skim_length("[" + fill + "\"" + numbers + "\\\"]"), 0u);
    }
}

}  // namespace
}  // namespace vlx::json
