// Inline request inputs of `vlx api`: classification, body paths, body building and refusals.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "commands/api/request_input.h"
#include "json/json.h"

namespace vlx {
using namespace api;
namespace {

// What a list of inputs collects to: the body as compact JSON ("" when absent), headers and
// query parameters as "name|value" items, or the refusal message.
struct Case {
    // The words go into one collection in order, so a later word meets the body that earlier ones
    // built, as in "a=1" followed by "a=2", which ends with "2".
    std::vector<std::string> inputs;
    // An empty string means no body at all. A body that is itself an empty JSON string would print
    // as two quote characters, so the two results stay distinct.
    std::string body = "";
    std::vector<std::string> headers = {};
    std::vector<std::string> query = {};
    // A non-empty message sends the row down the refusal branch, where body, headers and query are
    // not compared.
    std::string error = "";
};

// The brackets make empty words and stray spaces visible in a failure message: {"a=1", ""} prints
// as [a=1] [].
std::string describe(const std::vector<std::string>& words) {
    std::string s;
    for (const auto& w : words) s += "[" + w + "] ";
    return s;
}

// Rows go through the whole path from word to result, so one wrong step shows up as a wrong body
// or message. The separator rows expect := to be taken before ==, == before a colon, and a colon
// before a single =. So "X-Tag:a==b" is a query parameter named "X-Tag:a", while "when=10:30"
// splits at the colon and is refused, because "when=10" is no header name.
TEST(ApiRequestInput, CollectTable) {
    // The highest index accepted is 1000000, and 1000001 is refused. The row for the accepted
    // bound then assigns "a:=0", which replaces the huge array so that the expected text stays
    // short.
    const std::vector<Case> cases = {
        // Query parameters and headers.
        {{"page_size==100"}, "", {}, {"page_size|100"}},
        {{"Accept:application/json"}, "", {"Accept|application/json"}},
        // Nested bodies.
        {{"parent[page_id]=abc123"}, R"({"parent":{"page_id":"abc123"}})"},
        {{"properties[count]:=10"}, R"({"properties":{"count":10}})"},
        {{"archived:=true"}, R"({"archived":true})"},
        {{"children[][paragraph][rich_text][0][text][content]=Hello"},
         R"({"children":[{"paragraph":{"rich_text":[{"text":{"content":"Hello"}}]}}]})"},
        {{"children[][a]=1", "children[][b]=2"}, R"({"children":[{"a":"1"},{"b":"2"}]})"},
        // Key order and last assignment wins.
        {{"b=1", "a=2"}, R"({"a":"2","b":"1"})"},
        {{"a=1", "a=2"}, R"({"a":"2"})"},
        {{"a.b=1", "a:={}"}, R"({"a":{}})"},
        // Arrays grow with nulls.
        {{"a[2]=x"}, R"({"a":[null,null,"x"]})"},
        {{"a:=[1,2]", "a[5]=x"}, R"({"a":[1,2,null,null,null,"x"]})"},
        {{"a[0]=x", "a[0]=y"}, R"({"a":["y"]})"},
        // Root arrays.
        {{"0=x"}, R"(["x"])"},
        {{"[0]=x"}, R"(["x"])"},
        {{"[]=x"}, R"(["x"])"},
        {{"[]=1", "[]=2"}, R"(["1","2"])"},
        {{"1=x"}, R"([null,"x"])"},
        // Segment forms.
        {{"a.0=x"}, R"({"a":["x"]})"},
        {{"a[007]=x"}, R"({"a":[null,null,null,null,null,null,null,"x"]})"},
        {{"a[-1]=x", "a[+1]=y", "a[1.5]=z"}, R"({"a":{"+1":"y","-1":"x","1.5":"z"}})"},
        {{"a.1.5=x"}, R"({"a":[null,[null,null,null,null,null,"x"]]})"},
        {{".a=1", "[b]=2", "c=3"}, R"({"a":"1","b":"2","c":"3"})"},
        {{"a[b]c=1"}, R"({"a":{"b":{"c":"1"}}})"},
        {{"a.1b=x"}, R"({"a":[null,{"b":"x"}]})"},
        // Null counts as empty.
        {{"a:=null", "a.b=1"}, R"({"a":{"b":"1"}})"},
        // Refusals at a value that existed before.
        {{"a=1", "a[b]=2"}, "", {}, {}, R"(attempted to access key of non-object (string): "1")"},
        {{"a[0]=x", "a[b]=y"}, "", {}, {}, R"(attempted to access key of non-object (array): ["x"])"},
        {{"a[b]=x", "a[0]=y"}, "", {}, {}, R"(attempted to access index of non-array (object): {"b":"x"})"},
        {{"a:=true", "a[]=1"}, "", {}, {}, "attempted to access end of non-array (bool): true"},
        {{"[0]=x", "a=y"}, "", {}, {}, R"(attempted to access key of non-object (array): ["x"])"},
        // Separator precedence.
        {{"when=10:30"}, "", {}, {}, "unexpected input: when=10:30"},
        {{"when:=\"10:30\""}, R"({"when":"10:30"})"},
        {{"X-Tag:a=b"}, "", {"X-Tag|a=b"}},
        {{"X-Tag:a==b"}, "", {}, {"X-Tag:a|b"}},
        {{"q==a:=b"}, "", {}, {}, "unexpected input: q==a:=b"},
        {{"name=a==b"}, "", {}, {}, "unexpected input: name=a==b"},
        {{"a=b=c"}, R"({"a":"b=c"})"},
        // Empty values.
        {{"X-Empty:", "q==", "a="}, R"({"a":""})", {"X-Empty|"}, {"q|"}},
        {{"X-A: b"}, "", {"X-A| b"}},
        {{"X A:b"}, "", {}, {}, "unexpected input: X A:b"},
        {{"Ä:b"}, "", {}, {}, "unexpected input: Ä:b"},
        // Typed values.
        {{"a:= 1 "}, R"({"a":1})"},
        {{"a:={\"x\":1,\"x\":2}"}, R"({"a":{"x":2}})"},
        {{"a:=18446744073709551616"}, R"({"a":1.8446744073709552e+19})"},
        // Malformed words.
        {{"=x"}, "", {}, {}, "unexpected input: =x"},
        {{"==x"}, "", {}, {}, "unexpected input: ==x"},
        {{":x"}, "", {}, {}, "unexpected input: :x"},
        {{"x"}, "", {}, {}, "unexpected input: x"},
        {{""}, "", {}, {}, "unexpected input: "},
        {{"a..b=1"}, "", {}, {}, "unexpected input: a..b=1"},
        {{"a.[b]=1"}, "", {}, {}, "unexpected input: a.[b]=1"},
        {{"a[b=1"}, "", {}, {}, "unexpected input: a[b=1"},
        {{"a:b:=1"}, "", {}, {}, "unexpected input: a:b:=1"},
        {{":=1"}, "", {}, {}, "unexpected input: :=1"},
        {{"a[x:=y]:=1"}, "", {}, {}, "unexpected input: a[x:=y]:=1"},
        {{"a[b=c]:=1"}, R"({"a":{"b=c":1}})"},
        {{"a[b=c]=1"}, "", {}, {}, "unexpected input: a[b=c]=1"},
        {{"a[b:c]=1"}, "", {}, {}, "unexpected input: a[b:c]=1"},
        // Index bound: refused before anything is allocated, whatever the segment form.
        {{"a[1000000]:=1", "a:=0"}, R"({"a":0})"},
        {{"a[1000001]=x"}, "", {}, {}, "array index too large in a[1000001]=x"},
        {{"a[99999999999]=x"}, "", {}, {}, "array index too large in a[99999999999]=x"},
        {{"a.99999999999999999999999=x"}, "", {}, {}, "array index too large in a.99999999999999999999999=x"},
        {{"99999999999:=1"}, "", {}, {}, "array index too large in 99999999999:=1"},
        // The first refusal ends the collection.
        {{"a=1", "bad", "b=2"}, "", {}, {}, "unexpected input: bad"},
    };
    for (const Case& c : cases) {
        // The pointers taken below point into this variant, so it has to live until the end of the
        // iteration.
        auto result = collect_request_inputs(c.inputs);
        if (!c.error.empty()) {
            auto* error = std::get_if<RequestInputError>(&result);
            // An ASSERT leaves the whole test, so the rows after a failing one do not run. It is
            // needed here because the next line dereferences the pointer.
            ASSERT_NE(error, nullptr) << describe(c.inputs);
            EXPECT_EQ(error->message, c.error) << describe(c.inputs);
            // A refused list yields the error alternative, which has no body, headers or query to
            // compare.
            continue;
        }
        auto* collected = std::get_if<InlineRequestInputs>(&result);
        // The streamed std::get is evaluated just when the assertion fails, and then the variant
        // does hold the error. On the passing path it would throw.
        ASSERT_NE(collected, nullptr) << describe(c.inputs) << std::get<RequestInputError>(result).message;
        // Compact layout gives one fixed spelling of the body, so the comparison also covers key
        // order and number format, such as 18446744073709551616 becoming 1.8446744073709552e+19.
        EXPECT_EQ(collected->body ? json::write_value(*collected->body, json::Layout::Compact) : "", c.body)
            << describe(c.inputs);
        // Joining name and value into one string lets the vectors be compared whole, which checks
        // order, count and empty values: "X-Empty:" becomes "X-Empty|".
        std::vector<std::string> headers, query;
        for (const auto& [n, v] : collected->headers) headers.push_back(n + "|" + v);
        for (const auto& [n, v] : collected->query) query.push_back(n + "|" + v);
        EXPECT_EQ(headers, c.headers) << describe(c.inputs);
        EXPECT_EQ(query, c.query) << describe(c.inputs);
    }
}

// The fixed start of the message is checked exactly, while the reason after it may have any
// wording as long as there is one.
TEST(ApiRequestInput, InvalidJsonValuesCarryTheReadersReason) {
    // Arrays nested 128 deep are one level past what the reader takes. The 127 levels of ok_deep
    // are the deepest accepted value, so the two strings pin the limit from both sides.
    std::string deep(128, '[');
    deep += std::string(128, ']');
    std::string ok_deep = std::string(127, '[') + std::string(127, ']');
    // A leading zero, a plus sign, a bare leading point and NaN are outside the JSON grammar.
    // 1e999 is well formed but too large for a double.
    for (std::string word :
         std::vector<std::string>{"a:=", "a:=01", "a:=+1", "a:=.5", "a:=NaN", "a:=hello", "a:=1e999", "a:=" + deep}) {
        auto result = parse_request_input(word);
        auto* error = std::get_if<RequestInputError>(&result);
        ASSERT_NE(error, nullptr) << word;
        // Calling rfind with position 0 tests for a prefix: it returns 0 when the message starts
        // with the text and npos otherwise, without searching further.
        EXPECT_EQ(error->message.rfind("invalid JSON value in " + word + ": ", 0), 0u) << error->message;
        // Strictly longer than the prefix means that some reason follows the colon.
        EXPECT_GT(error->message.size(), ("invalid JSON value in " + word + ": ").size()) << word;
    }
    auto accepted = parse_request_input("a:=" + ok_deep);
    EXPECT_TRUE(std::holds_alternative<RequestInput>(accepted));
}

// The path fails at its last step, after two keys have been followed, which is where a half-made
// change would show.
TEST(ApiRequestInput, RefusedAssignmentLeavesTheBodyUnchanged) {
    std::optional<nlohmann::json> body = json::parse_value(R"({"a":{"b":"x"}})").value();
    // std::get throws if the path is refused, so a parsing mistake ends the test here and is not
    // taken for a refused assignment.
    BodyPath path = std::get<BodyPath>(parse_body_path("a.b.c"));
    auto refused = apply_body_assignment(body, path, nlohmann::json(1));
    ASSERT_TRUE(refused.has_value());
    // The message quotes the value that blocked the step, the string at a.b, and not the whole
    // body.
    EXPECT_EQ(refused->message, R"(attempted to access key of non-object (string): "x")");
    EXPECT_EQ(json::write_value(*body, json::Layout::Compact), R"({"a":{"b":"x"}})");
}

TEST(ApiRequestInput, BodyPathSegments) {
    using K = PathSegment::Key;
    using I = PathSegment::Index;
    using E = PathSegment::End;
    // Text right after a closing bracket starts a new segment without a dot, so "[b]c" gives two
    // keys. Digits give an index with a dot or in brackets, "[]" means the end of the array, and
    // the one bracket left over at the end becomes a key named "]".
    auto path = std::get<BodyPath>(parse_body_path("a[b]c.1[2]x y[]]"));
    EXPECT_EQ(path, (BodyPath{{K{"a"}}, {K{"b"}}, {K{"c"}}, {I{1}}, {I{2}}, {K{"x y"}}, {E{}}, {K{"]"}}}));
    // An empty path and an unclosed bracket give the same failure kind, which is separate from the
    // refusal for an index that is too large.
    EXPECT_EQ(std::get<BodyPathFailure>(parse_body_path("")), BodyPathFailure::Invalid);
    EXPECT_EQ(std::get<BodyPathFailure>(parse_body_path("a[")), BodyPathFailure::Invalid);
}

}  // namespace
}  // namespace vlx
