// The YAML reader, and texts written and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "util/yaml_reader.h"
#include "util/yaml_writer.h"

namespace vlx {
namespace {

// Every kind of text written as a key and as a value reads back as the same text.
TEST(YamlRoundTrip, TextsReadBackUnchanged) {
    // The texts are those a writer could easily get wrong: ones that look like another type, ones
    // that start with or contain YAML syntax, line feeds and blanks at the edges, control
    // characters, non-ASCII text and a very long text. The literal before "bom" is split because a
    // hex escape takes as many hex digits as follow, and the b would be read as one.
    std::vector<std::string> texts = {
        "",
        "plain",
        "true",
        "False",
        "null",
        "~",
        "42",
        "-0",
        "007",
        "0x1F",
        "0o7",
        "1e3",
        ".inf",
        ".nan",
        "a: b",
        "a #b",
        "#x",
        "- x",
        "-x",
        "? x",
        ":x",
        "[x]",
        "{x}",
        "&a",
        "*a",
        "!t",
        "|x",
        ">x",
        "%x",
        "@x",
        "`x`",
        "'",
        "\"",
        "\\",
        " x",
        "x ",
        "---",
        "...",
        "a\nb",
        "a\nb\n",
        "a\n\n",
        "\n",
        "\n\nx",
        "  x\ny",
        "a \nb",
        "x\n ",
        "tab\tx",
        "\r\n",
        "nul\x01",
        "del\x7f",
        "Café 東京 🚀",
        "\xc2\x85",
        "\xe2\x80\xa8",
        "\xef\xbb\xbf"
        "bom",
        std::string(3000, 'y'),
        "a,b",
        "a]b",
        "}",
        "=",
        "<<",
    };
    for (const auto& text : texts) {
        yaml::Writer w;
        w.begin_mapping();
        w.key(text);
        w.text(text);
        // A second key after the text shows where its value ends. If a text such as "a\n\n" ran on
        // into the next line, or stopped early, the entry count or one of the texts below would
        // differ.
        w.key("after");
        w.begin_sequence();
        w.text(text);
        w.end_sequence();
        w.end_mapping();
        auto doc = w.finish();
        ASSERT_TRUE(doc.ok()) << w.error();
        auto read = yaml::parse(*doc);
        ASSERT_TRUE(read.ok()) << "text: [" << text << "] doc:\n" << *doc << "\nerror: " << read.error().message();
        ASSERT_EQ(read->kind, yaml::Value::Kind::Mapping) << *doc;
        ASSERT_EQ(read->entries.size(), 2u) << *doc;
        // Comparing the text alone would not be enough: an unquoted 42 could come back with the
        // same characters but as an integer.
        EXPECT_EQ(read->entries[0].key.kind, yaml::Value::Kind::String) << *doc;
        EXPECT_EQ(read->entries[0].key.text, text) << *doc;
        EXPECT_EQ(read->entries[0].value.kind, yaml::Value::Kind::String) << *doc;
        EXPECT_EQ(read->entries[0].value.text, text) << *doc;
        ASSERT_EQ(read->entries[1].value.items.size(), 1u) << *doc;
        EXPECT_EQ(read->entries[1].value.items[0].text, text) << *doc;
    }
}

TEST(YamlRoundTrip, OtherScalarKindsReadBack) {
    yaml::Writer w;
    w.begin_sequence();
    w.null_value();
    w.bool_value(false);
    // The smallest 64-bit integer is written as a subtraction because its positive counterpart
    // does not fit in a long long literal.
    w.int_value(-9223372036854775807LL - 1);
    w.uint_value(18446744073709551615ULL);
    w.float_value(2.5);
    w.float_value(1e-7);
    w.float_value(-INFINITY);
    w.float_value(NAN);
    w.end_sequence();
    auto doc = w.finish();
    ASSERT_TRUE(doc.ok());
    auto read = yaml::parse(*doc);
    ASSERT_TRUE(read.ok()) << read.error().message();
    ASSERT_EQ(read->items.size(), 8u);
    using K = yaml::Value::Kind;
    EXPECT_EQ(read->items[0].kind, K::Null);
    EXPECT_EQ(read->items[1].kind, K::Bool);
    EXPECT_FALSE(read->items[1].boolean);
    EXPECT_EQ(read->items[2].kind, K::Int);
    EXPECT_EQ(read->items[2].integer, -9223372036854775807LL - 1);
    EXPECT_EQ(read->items[3].kind, K::Float);  // beyond 64-bit signed integers
    EXPECT_EQ(read->items[4].number, 2.5);
    // 1e-7 has no exact binary form, so equality holds only if the writer emits enough digits to
    // restore the same double.
    EXPECT_EQ(read->items[5].number, 1e-7);
    EXPECT_EQ(read->items[6].number, -INFINITY);
    // NaN compares unequal to itself, so EXPECT_EQ could not be used here.
    EXPECT_TRUE(std::isnan(read->items[7].number));
}

TEST(YamlReader, DocumentsAndTags) {
    using K = yaml::Value::Kind;
    // A failed parse also yields Null here, so a Null result alone does not prove success; the
    // separate ok() check does that for the empty text.
    auto kind_of = [](std::string_view text) {
        auto v = yaml::parse(text);
        return v ? v->kind : K::Null;
    };
    EXPECT_TRUE(yaml::parse("").ok());
    EXPECT_EQ(kind_of(""), K::Null);
    EXPECT_EQ(kind_of("# only a comment\n"), K::Null);
    EXPECT_EQ(kind_of("- a\n"), K::Sequence);
    EXPECT_EQ(kind_of("just text"), K::String);
    // The !!str tag overrides the integer look of 42, whereas an unknown tag leaves the value to
    // resolve as usual.
    EXPECT_EQ(kind_of("!!str 42"), K::String);
    EXPECT_EQ(kind_of("!custom 42"), K::Int);
    EXPECT_EQ(kind_of("!custom {a: 1}"), K::Mapping);
    EXPECT_EQ(kind_of("\"42\""), K::String);
    // Refused in turn: an unclosed sequence, a repeated key, a second document, and a tag its
    // value does not fit.
    EXPECT_FALSE(yaml::parse("a: [1\n").ok());
    EXPECT_FALSE(yaml::parse("a: 1\na: 2\n").ok());
    EXPECT_FALSE(yaml::parse("a: 1\n...\n---\nb: 2\n").ok());
    EXPECT_FALSE(yaml::parse("!!int abc").ok());
    // Bytes that are not UTF-8, in the text or produced by an escape (found by fuzzing).
    EXPECT_FALSE(yaml::parse("a: &x [1]\n: >-\n  fo\361ded\n").ok());
    // The \N escape stands for U+0085. The reader may refuse it, but if it accepts it, the result
    // must be proper UTF-8 and not a single raw byte.
    auto escaped = yaml::parse("a: \"\\N\"\n");
    EXPECT_TRUE(!escaped.ok() || escaped->find("a")->text == "\u0085");
    // A null keeps its written form; one written as nothing has none.
    const std::pair<std::string_view, std::string_view> nulls[] = {
        {"~", "~"},          {"--- null # c\n", "null"},
        {"&x NULL", "NULL"}, {"\xEF\xBB\xBFNull", "Null"},
        {"--- \n", ""},      {"!!null", ""},
        {"&x\n", ""},
    };
    // Anchors, tags, comments, document markers and a byte order mark are not part of the written
    // form: "&x NULL" keeps only NULL, and "!!null" keeps nothing.
    for (const auto& [text, written] : nulls) {
        auto null = yaml::parse(text);
        ASSERT_TRUE(null.ok()) << text;
        EXPECT_EQ(null->kind, K::Null) << text;
        EXPECT_EQ(null->text, written) << text;
    }
    auto values = yaml::parse("a:\nb: ~\nc: [null, ]\n");
    ASSERT_TRUE(values.ok());
    EXPECT_EQ(values->find("a")->text, "");
    EXPECT_EQ(values->find("b")->text, "~");
    EXPECT_EQ(values->find("c")->items.at(0).text, "null");
    auto crlf = yaml::parse("title: Hello\r\nn: 1\r\n");
    ASSERT_TRUE(crlf.ok());
    // find gives a null pointer for an absent key, so the test must stop here before the next line
    // dereferences it.
    ASSERT_NE(crlf->find("title"), nullptr);
    // The carriage return belongs to the line ending and must not become part of the value.
    EXPECT_EQ(crlf->find("title")->text, "Hello");
}

TEST(YamlReader, RefusesDeepNestingAndAliasBombs) {
    std::string deep(5000, '[');
    EXPECT_FALSE(yaml::parse(deep).ok());
    std::string nested;
    // These 130 brackets are all closed, so the text is refused for its depth alone; the 5000
    // above are also unclosed.
    for (int i = 0; i < 130; ++i) nested += "[";
    for (int i = 0; i < 130; ++i) nested += "]";
    EXPECT_FALSE(yaml::parse(nested).ok());

    // Each later line is a list of ten aliases to the one before. With a holding 10 values, b
    // stands for 100 and j for 10 to the power of 10, all from ten short lines.
    std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
    std::string previous = "a";
    for (char name = 'b'; name <= 'j'; ++name) {
        bomb += std::string(1, name) + ": &" + name + " [";
        for (int i = 0; i < 10; ++i) bomb += (i ? ", *" : "*") + previous;
        bomb += "]\n";
        previous = std::string(1, name);
    }
    auto read = yaml::parse(bomb);
    ASSERT_FALSE(read.ok());
    // Checking the message shows that the value limit stopped the parse, not a syntax error in the
    // generated text.
    EXPECT_NE(read.error().message().find("too many values"), std::string::npos);
}

}  // namespace
}  // namespace vlx
