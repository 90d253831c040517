// The YAML writer and its core schema.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "util/yaml_writer.h"

namespace vlx {
namespace {

// Pins down the exact text the YAML writer produces, since a change in quoting or layout would
// alter the output even where it still parses to the same values. This helper writes a mapping
// with one entry and returns the document, which lets the scalar, key and block tests state their
// expectation as a single string. Other tests drive the writer directly, with begin and end calls
// nested like brackets and finish called last to obtain either the document or an error. Plain
// scalar resolution and float formatting are also tested by themselves.
std::string one_entry(std::string_view key, std::string_view value) {
    yaml::Writer w;
    w.begin_mapping();
    w.key(key);
    w.text(value);
    w.end_mapping();
    auto doc = w.finish();
    // ASSERT_TRUE returns without a value and so cannot be used in a function that returns a
    // string. After a failure the caller gets an empty text and its own comparison fails too.
    EXPECT_TRUE(doc.ok()) << w.error();
    return doc ? *doc : std::string();
}

TEST(YamlCoreSchema, ResolvesPlainScalars) {
    using T = yaml::CoreType;
    // Only set spellings count: nULL and yes stay strings. A prefix or exponent without digits, as
    // in 0x and 1e, is no number, and .nan takes no sign.
    std::vector<std::pair<std::string, T>> cases = {
        {"", T::Null},          {"~", T::Null},      {"null", T::Null},     {"NULL", T::Null}, {"nULL", T::Str},
        {"true", T::Bool},      {"False", T::Bool},  {"yes", T::Str},       {"42", T::Int},    {"-7", T::Int},
        {"0x1F", T::Int},       {"0o17", T::Int},    {"0x", T::Str},        {"1.5", T::Float}, {".5", T::Float},
        {"1.", T::Float},       {"1e3", T::Float},   {"-1.5E-3", T::Float}, {".", T::Str},     {"1e", T::Str},
        {".inf", T::Float},     {"-.Inf", T::Float}, {".NaN", T::Float},    {"-.nan", T::Str}, {"12:30", T::Str},
        {"2024-01-01", T::Str},
    };
    for (const auto& [text, type] : cases) EXPECT_EQ(yaml::resolve_plain_scalar(text), type) << text;
}

TEST(YamlWriter, ScalarStyles) {
    struct Case {
        std::string text;
        std::string written;
    };
    // A text stays plain unless it would be read as another type or as syntax. Thus "-item" and
    // "a:b" need no quotes, but "- item" and "a: b" do. Single quotes are the usual choice, with
    // inner ones doubled, so 'quoted' ends up with three on each side. Control characters need
    // double quotes for their escapes, and the carriage return in the crlf row rules out a literal
    // block despite the line feed.
    std::vector<Case> cases = {
        {"Launch plan", "Launch plan"},
        {"", "''"},
        {"2024", "'2024'"},
        {"0x1F", "'0x1F'"},
        {"true", "'true'"},
        {"null", "'null'"},
        {"~", "'~'"},
        {"007", "'007'"},
        {"-01", "'-01'"},
        {"1e3", "'1e3'"},
        {"it's", "it's"},
        {"!tag", "'!tag'"},
        {"- item", "'- item'"},
        {"-item", "-item"},
        {"a: b", "'a: b'"},
        {"a:b", "a:b"},
        {"a #b", "'a #b'"},
        {"a#b", "a#b"},
        {" lead", "' lead'"},
        {"trail ", "'trail '"},
        {"---x", "'---x'"},
        {"'quoted'", "'''quoted'''"},
        {"tab\there", "\"tab\\there\""},
        {"bell\x07", "\"bell\\a\""},
        {"crlf\r\nline", "\"crlf\\r\\nline\""},
        {"Café 東京 🚀", "Café 東京 🚀"},
    };
    for (const auto& c : cases) EXPECT_EQ(one_entry("k", c.text), "k: " + c.written + "\n") << c.text;
}

TEST(YamlWriter, KeysAreQuotedLikeTextsButNeverBlocks) {
    EXPECT_EQ(one_entry("!name", "x"), "'!name': x\n");
    EXPECT_EQ(one_entry("", "x"), "'': x\n");
    EXPECT_EQ(one_entry("2024", "x"), "'2024': x\n");
    // As a value this text would become a literal block; as a key it stays on one line with the
    // line feed escaped.
    EXPECT_EQ(one_entry("two\nlines", "x"), "\"two\\nlines\": x\n");
    std::string long_key(2000, 'k');
    // YAML limits a key written before a colon on one line to 1024 characters, so a longer one
    // takes the explicit form with a question mark.
    EXPECT_EQ(one_entry(long_key, "x"), "? " + long_key + "\n: x\n");
}

TEST(YamlWriter, LiteralBlocksKeepTheirFinalLineFeeds) {
    // The sign after the bar tells a reader how many final line feeds to keep: minus for none, no
    // sign for exactly one, plus for all of them.
    EXPECT_EQ(one_entry("k", "a\nb"), "k: |-\n  a\n  b\n");
    EXPECT_EQ(one_entry("k", "a\nb\n"), "k: |\n  a\n  b\n");
    EXPECT_EQ(one_entry("k", "a\n\n\n"), "k: |+\n  a\n\n\n");
    // With no visible first line to take the indentation from, the header has to state it as 2.
    EXPECT_EQ(one_entry("k", "\n"), "k: |2+\n\n");
    // The first line has four blanks, two of indentation and two from the text. Without the 2 in
    // the header a reader would take all four as indentation.
    EXPECT_EQ(one_entry("k", "  indented\nx"), "k: |2-\n    indented\n  x\n");
    // Trailing blanks on a line or at the end cannot be trusted to survive a block.
    EXPECT_EQ(one_entry("k", "a \nb"), "k: \"a \\nb\"\n");
}

TEST(YamlWriter, NestedLayout) {
    yaml::Writer w;
    w.begin_mapping();
    w.key("b");
    w.begin_sequence();
    w.text("x");
    w.begin_mapping();
    w.key("k");
    w.int_value(-3);
    w.key("l");
    w.text("two\nlines");
    w.end_mapping();
    w.begin_sequence();
    w.uint_value(18446744073709551615ULL);
    w.float_value(0.0);
    w.end_sequence();
    // An empty sequence has no items to put on lines of their own, so it is written as []; an
    // empty mapping becomes {} likewise.
    w.begin_sequence();
    w.end_sequence();
    w.end_sequence();
    w.key("a");
    w.begin_mapping();
    w.key("items");
    w.begin_sequence();
    w.end_sequence();
    w.key("has_more");
    w.bool_value(true);
    w.key("empty");
    w.begin_mapping();
    w.end_mapping();
    w.key("n");
    w.null_value();
    w.end_mapping();
    // This key was already used in the same mapping. The writer keeps entries in call order and
    // does not refuse repeats, though yaml::parse does.
    w.key("b");
    // The exponent already marks the text as a float, so no .0 is added, unlike the 0.0 above.
    w.float_value(1e20);
    w.end_mapping();
    auto doc = w.finish();
    ASSERT_TRUE(doc.ok()) << w.error();
    EXPECT_EQ(*doc, "b:\n"
                    "- x\n"
                    "- k: -3\n"
                    "  l: |-\n"
                    "    two\n"
                    "    lines\n"
                    "- - 18446744073709551615\n"
                    "  - 0.0\n"
                    "- []\n"
                    "a:\n"
                    "  items: []\n"
                    "  has_more: true\n"
                    "  empty: {}\n"
                    "  n: null\n"
                    "b: 1e+20\n");
}

TEST(YamlWriter, EmptyDocumentsAndMisuse) {
    yaml::Writer empty;
    empty.begin_mapping();
    empty.end_mapping();
    EXPECT_EQ(*empty.finish(), "{}\n");

    yaml::Writer unfinished;
    unfinished.begin_mapping();
    // Misuse shows up at finish: a mapping still open there yields an error instead of a partial
    // document.
    EXPECT_FALSE(unfinished.finish().ok());

    yaml::Writer value_without_key;
    value_without_key.begin_mapping();
    value_without_key.text("x");
    EXPECT_FALSE(value_without_key.finish().ok());

    // Every begin has its end here and the key is present, so only the invalid byte can make
    // finish fail.
    yaml::Writer bad_utf8;
    bad_utf8.begin_mapping();
    bad_utf8.key("k");
    bad_utf8.text("\xff");
    bad_utf8.end_mapping();
    EXPECT_FALSE(bad_utf8.finish().ok());
}

TEST(YamlWriter, FloatTexts) {
    EXPECT_EQ(yaml::float_text(0.0), "0.0");
    // The two zeros compare equal as numbers, so the sign can be checked only in the text.
    EXPECT_EQ(yaml::float_text(-0.0), "-0.0");
    EXPECT_EQ(yaml::float_text(1.5), "1.5");
    // Whole numbers keep a decimal part; a bare 100 would read back as an integer.
    EXPECT_EQ(yaml::float_text(100.0), "100.0");
    EXPECT_EQ(yaml::float_text(0.1), "0.1");
    EXPECT_EQ(yaml::float_text(NAN), ".nan");
    EXPECT_EQ(yaml::float_text(-INFINITY), "-.inf");
}

}  // namespace
}  // namespace vlx
