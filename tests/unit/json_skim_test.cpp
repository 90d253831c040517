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

// The value passed over a block of 64 bytes at a time: every kind of byte the masks tell apart
// put at each offset across the first two block boundaries, measured as a value and passed over
// on the way to a member.
TEST(JsonSkim, PassesOverValuesAcrossBlockBoundaries) {
    struct Case {
        std::string_view name;
        std::string head;    // put after `pad` spaces inside the array
        std::string tail;    // what follows it
        std::size_t length;  // of the array without the spaces; 0 when it never closes
    };
    const std::vector<Case> cases = {
        // A quote after a run of backslashes: escaped when the run is odd.
        {"one backslash", R"("\")", R"(]"],0)", 7},
        {"two backslashes", R"("\\")", R"(]"],0)", 6},
        {"three backslashes", R"("\\\")", R"(]"],0)", 9},
        {"four backslashes", R"("\\\\")", R"(]"],0)", 8},
        {"a run of 64 backslashes", "\"" + std::string(64, '\\') + "\"", R"(]"],0)", 68},
        {"a run of 65 backslashes", "\"" + std::string(65, '\\') + "\"", R"(]"],0)", 71},
        {"backslash escaping a bracket", R"("\]")", R"(]]",0)", 6},
        {"brackets inside a string", R"("{[}]")", "],0", 8},
        {"a backslash outside strings", R"(\")", R"(]"],0)", 6},  // not an escape there
        {"backslashes outside strings", R"(1\\"]")", "],0", 8},
        {"a bracket that does not match", R"("]")", "},0", 0},
        {"a string never closed", R"("\\\")", R"(]])", 0},
        {"a nested array never closed", R"([{}]"\\")", R"([)", 0},
        {"a backslash ending the text", R"("ab)", "\\", 0},
    };
    for (const auto& c : cases) {
        for (std::size_t pad = 0; pad < 140; ++pad) {
            const std::string text = "[" + std::string(pad, ' ') + c.head + c.tail;
            const std::size_t length = c.length == 0 ? 0 : c.length + pad;
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(pad) + " spaces");
            ASSERT_EQ(skim_length(text), length);
            const std::string object = R"({"x":)" + text.substr(0, length == 0 ? text.size() : length) + R"(,"a":1})";
            ASSERT_EQ(skim(object, {"a"}), length == 0 ? "malformed" : "found 1");
        }
    }
}

// Of a repeated key on the path, the last member is the one descended into; the earlier ones are
// only passed over as values, within the nesting budget counted from the top-level object.
TEST(JsonSkim, DescendsIntoTheLastOfARepeatedKey) {
    struct Case {
        std::string text;
        std::vector<std::string_view> path;
        std::string want;
    };
    const std::string deep126 = std::string(126, '[') + std::string(126, ']');
    const std::string deep127 = std::string(127, '[') + std::string(127, ']');
    const std::vector<Case> cases = {
        {R"({"a":{"b" 1},"a":{"b":2}})", {"a", "b"}, "found 2"},  // an earlier one not an object of members
        {R"({"a":{"b":2},"a":{"b" 1}})", {"a", "b"}, "malformed"},
        {R"({"a":{"b":{"c":,}},"a":{"b":{"c":3}}})", {"a", "b", "c"}, "found 3"},
        {R"({"a":{"b":{"c":3}},"a":{"b":{"c":,}}})", {"a", "b", "c"}, "malformed"},
        {R"({"a":{"b":{"c":3},"b":4}})", {"a", "b", "c"}, "missing"},
        {R"({"a":{"b":[1}},"a":{"b":2}})", {"a", "b"}, "malformed"},  // its brackets are checked
        {R"({"a":{"b":1,"b":{}},"a":{"b":2,"x":{"b" 3}}})", {"a", "b"}, "found 2"},
        {R"({"a":{"b":1}, "a":7})", {"a", "b"}, "missing"},
        {R"({"a":{"b":1}, "a":{}})", {"a", "b"}, "missing"},
        {R"({"a":{"\u0062":1},"\u0061":{"b":2,"\u0062":5}})", {"a", "b"}, "found 5"},
        {R"({"a":{"b":1},"a":{"b":2})", {"a", "b"}, "malformed"},  // the top-level object never closes
        {R"({"a":{"x":)" + deep126 + R"(,"b":1}})", {"a", "b"}, "found 1"},
        {R"({"a":{"x":)" + deep127 + R"(,"b":1}})", {"a", "b"}, "malformed"},
        {R"({"a":{"x":)" + deep127 + R"(},"a":{"b":1}})", {"a", "b"}, "malformed"},
        {R"({"a":{"b":{"x":)" + deep126 + R"(,"c":1}}})", {"a", "b", "c"}, "malformed"},
    };
    for (const auto& c : cases) EXPECT_EQ(skim(c.text, c.path), c.want) << c.text;
}

}  // namespace
}  // namespace vlx::json
