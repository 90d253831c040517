// The walk over compact JSON text: elements and members handed over whole, whatever they hold.
#include "commands/shared/printing/compact_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlx::shared::printing {
namespace {

// Wraps each element in angle brackets so that its borders show in the result. A refused walk
// gives "none", which keeps it apart from an empty array, whose walk succeeds and gives an empty
// string.
std::string elements_of(std::string_view text) {
    std::string out;
    const bool walked = each_compact_element(text, [&out](std::string_view e) { out += "<" + std::string(e) + ">"; });
    return walked ? out : "none";
}

std::string members_of(std::string_view text) {
    std::string out;
    const bool walked = each_compact_member(text, [&out](std::string_view key, std::string_view value) {
        out += std::string(key) + "=" + std::string(value) + ";";
    });
    return walked ? out : "none";
}

TEST(CompactWalk, ElementsAndMembersComeWholeInOrder) {
    // Commas, brackets and escaped quotes inside strings or nested values must not split an
    // element. The last row is a string that holds a bracket, which still makes no array.
    const std::pair<const char*, const char*> elements[] = {
        {"[]", ""},
        {"[0]", "<0>"},
        {R"([0,"a,]",{"b":[1,{}]},[[[]]],null,-1.5e3])", R"(<0><"a,]"><{"b":[1,{}]}><[[[]]]><null><-1.5e3>)"},
        {R"(["\"]\\",true])", R"(<"\"]\\"><true>)"},
        {"{}", "none"},
        {"5", "none"},
        {R"("[")", "none"},
    };
    for (const auto& [text, expected] : elements) EXPECT_EQ(elements_of(text), expected) << text;

    const std::pair<const char*, const char*> members[] = {
        {"{}", ""},
        {R"({"a":0})", R"("a"=0;)"},
        {R"({"a":{"b":[1,2]},"c\"}":"x,y","d":[]})", R"("a"={"b":[1,2]};"c\"}"="x,y";"d"=[];)"},
        {"[]", "none"},
        {"null", "none"},
    };
    for (const auto& [text, expected] : members) EXPECT_EQ(members_of(text), expected) << text;
}

TEST(CompactWalk, StringMemberIsDecodedOnlyWhenItIsAString) {
    std::string out;
    // The raw literal hands over the JSON escapes undecoded, so out must receive the real letter
    // and line break.
    EXPECT_TRUE(compact_string_member(R"({"id":"a\u00e9\n","x":[1]})", "id", out));
    EXPECT_EQ(out, "a\u00e9\n");
    // Refused are a value of another type, a missing key, and text that is no object even if it
    // holds the word id.
    for (const char* text : {R"({"id":5})", R"({"id":null})", R"({"x":"a"})", R"(["id"])", R"("id")", "{}"}) {
        EXPECT_FALSE(compact_string_member(text, "id", out)) << text;
    }
}

}  // namespace
}  // namespace vlx::shared::printing
