// The front matter that a page's properties are written as, and the split of Markdown input into
// the title of its front matter and its body.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/pages/frontmatter.h"

namespace vlx {
using namespace pages;
namespace {

using Json = nlohmann::json;

// The front matter of the properties given as JSON text, or the error's message.
Result<std::string> frontmatter_block(const std::optional<std::string>& properties_json) {
    // Stays empty when no text is given, which keeps a missing value apart from a JSON null; the
    // test of missing properties passes both.
    std::optional<json::RawValue> properties;
    if (properties_json) properties = json::RawValue::parse(*properties_json).value();
    std::string block;
    // On failure the error is returned at once and the part of the block already collected is
    // dropped.
    VLX_TRY(write_page_properties_frontmatter(properties, [&](std::string_view piece) -> Status {
        block += piece;
        return {};
    }));
    return block;
}

std::string frontmatter_of(const std::string& properties_json) {
    auto text = frontmatter_block(properties_json);
    EXPECT_TRUE(text.ok()) << (text ? "" : text.error().message());
    return text ? *text : std::string();
}

// Each property is reduced to the value its type names. Text runs are joined, so "Hello" and "
// world" give one title. A person is shown by name, else by ID, else as null, while a tag without
// a name is dropped. A relation is a plain list of IDs unless has_more is true; then it becomes a
// mapping with items and has_more, so that a cut list can be told from a whole one.
TEST(PageFrontmatter, EveryPropertyKind) {
    // The fallbacks differ by kind. "Missing" has a known type but no url member and gives null.
    // "Custom" has an unknown type with a member of that name, so that member is written. "Whole"
    // has no such member, so the entire object is written, as it is for a formula without a type
    // and a rollup of unknown type.
    std::string properties = R"({
      "Name": {"type":"title","title":[{"plain_text":"Hello"},{"plain_text":" world"}]},
      "Empty title": {"type":"title","title":[]},
      "Notes": {"type":"rich_text","rich_text":[{"plain_text":"line 1\nline 2"}]},
      "Stage": {"type":"select","select":{"name":"Doing"}},
      "Nothing": {"type":"select","select":null},
      "State": {"type":"status","status":{"name":"true"}},
      "Tags": {"type":"multi_select","multi_select":[{"name":"a"},{"name":"b"},{"color":"red"}]},
      "Owners": {"type":"people","people":[{"name":"Ada"},{"id":"u-2"},{}]},
      "Files": {"type":"files","files":[{"name":"a.pdf"},{"type":"external","external":{"url":"https://x.test/f"}},{"type":"file"}]},
      "Links": {"type":"relation","relation":[{"id":"p1"},{"id":"p2"}],"has_more":false},
      "More": {"type":"relation","relation":[{"id":"p3"}],"has_more":true},
      "Author": {"type":"created_by","created_by":{"id":"u-9"}},
      "Score": {"type":"formula","formula":{"type":"number","number":3}},
      "Raw formula": {"type":"formula","formula":{"string":"x"}},
      "Sum": {"type":"rollup","rollup":{"type":"array","array":[{"type":"number","number":1},{"type":"number","number":2.5}]}},
      "No number": {"type":"rollup","rollup":{"type":"number"}},
      "Odd rollup": {"type":"rollup","rollup":{"type":"mystery","function":"x"}},
      "When": {"type":"date","date":{"start":"2024-01-02","end":null}},
      "Done": {"type":"checkbox","checkbox":true},
      "Estimate": {"type":"number","number":3},
      "Ratio": {"type":"number","number":0.5},
      "Missing": {"type":"url"},
      "Custom": {"type":"custom","custom":"007"},
      "Whole": {"type":"other","x":1},
      "Untyped": {"x":[]},
      "lower": {"type":"email","email":"a@b.test"}
    })";
    // Keys are sorted by their bytes, not kept in input order, which puts "lower" after "Whole".
    // The texts true and 007 are quoted so that a YAML reader gets strings back, not a boolean or
    // a number.
    EXPECT_EQ(frontmatter_of(properties), "---\n"
                                          "Author: u-9\n"
                                          "Custom: '007'\n"
                                          "Done: true\n"
                                          "Empty title: ''\n"
                                          "Estimate: 3\n"
                                          "Files:\n"
                                          "- a.pdf\n"
                                          "- https://x.test/f\n"
                                          "- null\n"
                                          "Links:\n"
                                          "- p1\n"
                                          "- p2\n"
                                          "Missing: null\n"
                                          "More:\n"
                                          "  items:\n"
                                          "  - p3\n"
                                          "  has_more: true\n"
                                          "Name: Hello world\n"
                                          "No number: null\n"
                                          "Notes: |-\n"
                                          "  line 1\n"
                                          "  line 2\n"
                                          "Nothing: null\n"
                                          "Odd rollup:\n"
                                          "  function: x\n"
                                          "  type: mystery\n"
                                          "Owners:\n"
                                          "- Ada\n"
                                          "- u-2\n"
                                          "- null\n"
                                          "Ratio: 0.5\n"
                                          "Raw formula:\n"
                                          "  string: x\n"
                                          "Score: 3\n"
                                          "Stage: Doing\n"
                                          "State: 'true'\n"
                                          "Sum:\n"
                                          "- 1\n"
                                          "- 2.5\n"
                                          "Tags:\n"
                                          "- a\n"
                                          "- b\n"
                                          "Untyped:\n"
                                          "  x: []\n"
                                          "When:\n"
                                          "  end: null\n"
                                          "  start: 2024-01-02\n"
                                          "Whole:\n"
                                          "  type: other\n"
                                          "  x: 1\n"
                                          "lower: a@b.test\n"
                                          "---\n\n");
}

// Values of no known property kind are written as they are, whatever they hold: nesting, texts
// that need quotes or a block, numbers of each kind, control characters and keys of every sort;
// of repeated keys the last counts.
TEST(PageFrontmatter, OddValuesAsTheyAre) {
    struct Case {
        std::string properties;
        // Holds just the lines between the markers; the loop below adds the opening marker, the
        // closing one and the blank line.
        std::string yaml;
    };
    // Text style depends on the line feeds. "multi\nline\n" ends in one and uses |, "keep\n\n"
    // ends in two and needs |+ to keep both, and "\nlead break" starts with one, so |2- states the
    // indentation that the empty first line cannot show. Control characters force double quotes.
    // An integer beyond 64 bits becomes a float, as 12345678901234567890123 does, and -0 is
    // written as -0.0. For the repeated key P the second object counts, and within it the second
    // number, which gives 2.
    const std::vector<Case> cases = {
        {R"({"Nested":{"a":{"b":[1,[2,{}],[]],"c":{}}},"List":[[[]],[{}],{"x":[{"y":null}]}]})",
         "List:\n- - []\n- - {}\n- x:\n  - y: null\nNested:\n  a:\n    b:\n    - 1\n    - - 2\n      - {}\n    - []\n"
         "    c: {}\n"},
        {R"({"S":["","true","007","a: b"," lead","trail ","#x","- x","x: ","multi\nline\n","keep\n\n",)"
         R"("\nlead break","tab\there","\u0000nul","\u001b[31mred","é 日本 🎉","\u2028","\u0085","---","NULL",)"
         R"("0x1F",".inf"]})",
         "S:\n- ''\n- 'true'\n- '007'\n- 'a: b'\n- ' lead'\n- 'trail '\n- '#x'\n- '- x'\n- 'x: '\n- |\n  multi\n"
         "  line\n- |+\n  keep\n\n- |2-\n\n  lead break\n- \"tab\\there\"\n- \"\\0nul\"\n- \"\\e[31mred\"\n"
         "- é 日本 🎉\n- \"\\u2028\"\n- \"\\u0085\"\n- '---'\n- 'NULL'\n- '0x1F'\n- '.inf'\n"},
        {R"({"N":[0,-0,-5,18446744073709551615,-9223372036854775808,1.5,1e300,-1e-300,1.0,)"
         R"(12345678901234567890123,0.1,-0.0],"Null":null,"T":true,"F":false})",
         "F: false\nN:\n- 0\n- -0.0\n- -5\n- 18446744073709551615\n- -9223372036854775808\n- 1.5\n- 1e+300\n"
         "- -1e-300\n- 1.0\n- 1.2345678901234568e+22\n- 0.1\n- -0.0\n'Null': null\nT: true\n"},
        {R"({"P":{"a":1,"a":2},"P":{"type":"number","number":1,"number":2},"ключ":1,"":2,"null":3,"a\nb":4,)"
         R"("007":5,"\u0001":6,"- k":7})",
         "'': 2\n\"\\x01\": 6\n'- k': 7\n'007': 5\nP: 2\n\"a\\nb\": 4\n'null': 3\nключ: 1\n"},
        // The final line feeds of the last value stay before the closing marker.
        {R"({"Last":{"type":"rich_text","rich_text":[{"plain_text":"keep\n\n\n"}]}})", "Last: |+\n  keep\n\n\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(frontmatter_of(c.properties), "---\n" + c.yaml + "---\n\n") << c.properties;
}

// A long value goes out in several pieces that make the same block; a piece that cannot be
// written ends the writing with its error.
TEST(PageFrontmatter, WrittenInPieces) {
    // The first zero and 100000 more make 100001 items, which is why the loop that builds the
    // expected text runs up to and including 100000.
    std::string list = "[0";
    for (int i = 0; i < 100000; ++i) list += ",0";
    list += "]";
    const auto properties = json::RawValue::parse(R"({"P":)" + list + "}").value();
    std::vector<std::string> pieces;
    ASSERT_TRUE(write_page_properties_frontmatter(properties, [&](std::string_view piece) -> Status {
                    // Each piece is copied, so joining them later does not depend on what the
                    // writer does with its buffer after the call.
                    pieces.emplace_back(piece);
                    return {};
                }).ok());
    // More than three pieces also means that the failure at the second call below falls in the
    // middle of the writing, not at its end.
    EXPECT_GT(pieces.size(), 3u);
    std::string joined;
    for (const std::string& piece : pieces) joined += piece;
    std::string expected = "---\nP:\n";
    for (int i = 0; i <= 100000; ++i) expected += "- 0\n";
    EXPECT_EQ(joined, expected + "---\n\n");

    std::size_t calls = 0;
    Status failed = write_page_properties_frontmatter(properties, [&](std::string_view) -> Status {
        // The first piece is accepted and the second refused. The count must then stay at 2: no
        // further piece, not even the closing marker, may follow an error.
        return ++calls == 2 ? Status(CliError::other("closed")) : Status();
    });
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), "closed");
    EXPECT_EQ(calls, 2u);
}

TEST(PageFrontmatter, EmptyAndMissingProperties) {
    // An empty object is valid and still gives a complete block, with {} as its content.
    EXPECT_EQ(frontmatter_of("{}"), "---\n{}\n---\n\n");
    // No value, a JSON null and an array are treated alike: properties must be an object, or the
    // same message and exit code come back.
    for (const std::optional<std::string>& odd :
         {std::optional<std::string>(), std::optional<std::string>("null"), std::optional<std::string>("[]")}) {
        auto missing = frontmatter_block(odd);
        ASSERT_FALSE(missing.ok());
        EXPECT_EQ(missing.error().message(), "Page response did not include `properties`.");
        EXPECT_EQ(missing.error().exit_code(), 5);
    }
}

TEST(PageFrontmatter, ReadsBackThroughTheSplit) {
    // Titles whose text YAML could misread. "true" must return as a string, since the split takes
    // no title from other types; the trailing line feeds must survive; and "---" must not be taken
    // for the closing marker.
    for (std::string title :
         {"Launch plan", "true", "", "a: b", "two\nlines", "ends in blank lines\n\n\n", "#1", "---"}) {
        // The property is named title in lower case because that is the key the split looks up.
        // The extra braces around plain_text make an array holding one object, the form of a list
        // of text runs.
        Json properties = {{"title", {{"type", "title"}, {"title", {{{"plain_text", title}}}}}}};
        auto block = frontmatter_block(properties.dump());
        ASSERT_TRUE(block.ok());
        // The block ends with a blank line and the split removes one blank line after the closing
        // marker, so the body comes back as exactly "# Body\n".
        MarkdownInput input = split_frontmatter(*block + "# Body\n");
        ASSERT_TRUE(input.title.has_value()) << *block;
        EXPECT_EQ(*input.title, title) << *block;
        EXPECT_EQ(input.body, "# Body\n") << *block;
    }
}

TEST(FrontmatterSplit, Cases) {
    // An unset title has two meanings, told apart by the body: unchanged text means that no front
    // matter was recognised, while a shortened body means that it was removed but held no string
    // title.
    struct Case {
        std::string text;
        std::optional<std::string> title;
        std::string body;
    };
    // The opening marker must be the very first line and exactly three dashes, so "--- " or a
    // blank line before it leaves the input whole; "--- " and "----" do not close a block either.
    // The content must be a mapping or empty: a list, a bare scalar, broken YAML or a repeated key
    // returns the text untouched. A number such as 42 is no title but '42' is, and a tag like
    // !note is passed over. One blank line after the block is removed, so of two the second stays
    // in the body.
    std::vector<Case> cases = {
        {"---\ntitle: Hello\n---\n\n# Body\n", "Hello", "# Body\n"},
        {"---\r\ntitle: Hello\r\n---\r\n\r\n# Body\r\n", "Hello", "# Body\r\n"},
        {"---\n- a\n---\ntext", std::nullopt, "---\n- a\n---\ntext"},
        {"---\na: [1\n---\ntext", std::nullopt, "---\na: [1\n---\ntext"},
        {"---\n---\ntext", std::nullopt, "text"},
        {"---\ntitle: 42\n---\n", std::nullopt, ""},
        {"---\ntitle: '42'\n---\n", "42", ""},
        {"--- \ntitle: x\n---\nbody", std::nullopt, "--- \ntitle: x\n---\nbody"},
        {"\n---\ntitle: x\n---\nbody", std::nullopt, "\n---\ntitle: x\n---\nbody"},
        {"---\ntitle: x\n---", "x", ""},
        {"---\ntitle: x\n---\r\r\nbody", "x", "body"},  // a closing line with a stray CR
        {"---\ntitle: x\n--- \n----\n", std::nullopt, "---\ntitle: x\n--- \n----\n"},
        {"---\ntitle: x\n---\n\n\nkeeps one blank", "x", "\nkeeps one blank"},
        {"---\njust a scalar\n---\nbody", std::nullopt, "---\njust a scalar\n---\nbody"},
        {"---\ntitle: !note Hello\nother: [1, 2]\n---\nbody", "Hello", "body"},
        {"---\ntitle: x\ntitle: y\n---\nbody", std::nullopt, "---\ntitle: x\ntitle: y\n---\nbody"},
        {"no front matter", std::nullopt, "no front matter"},
    };
    for (const auto& c : cases) {
        MarkdownInput input = split_frontmatter(c.text);
        // Both values are optionals, so a case that expects no title fails on an empty string as
        // well.
        EXPECT_EQ(input.title, c.title) << c.text;
        EXPECT_EQ(input.body, c.body) << c.text;
    }
}

}  // namespace
}  // namespace vlx
