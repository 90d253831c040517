// The rewrite of JSON text gives the bytes of the tree path (parse_value, then write_value) in
// both layouts on every input, and refuses what the tree path refuses.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/reindent.h"

namespace {

using vlx::json::CompactRewrite;
using vlx::json::Layout;

struct Rewritten {
    CompactRewrite result;
    std::string text;
    std::size_t pieces = 0;
};

Rewritten rewrite(std::string_view text, Layout layout = Layout::Compact) {
    Rewritten out;
    out.result = vlx::json::write_text(text, layout, [&](std::string_view piece) {
        EXPECT_FALSE(piece.empty());
        out.text += piece;
        ++out.pieces;
        return true;
    });
    return out;
}

// The tree path's text, or nullopt when it refuses the input.
std::optional<std::string> through_tree(std::string_view text, Layout layout = Layout::Compact) {
    auto value = vlx::json::parse_value(text);
    if (!value) return std::nullopt;
    return vlx::json::write_value(*value, layout);
}

void expect_same_as_tree(std::string_view text) {
    for (Layout layout : {Layout::Compact, Layout::Pretty}) {
        Rewritten got = rewrite(text, layout);
        auto want = through_tree(text, layout);
        if (!want) {
            EXPECT_EQ(got.result, CompactRewrite::NotJson) << text;
            EXPECT_EQ(got.text, "") << text;
            continue;
        }
        ASSERT_EQ(got.result, CompactRewrite::Written) << text;
        EXPECT_EQ(got.text, *want) << text;
    }
}

std::string nested(std::size_t depth, std::string_view open, std::string_view inner, std::string_view close) {
    std::string out;
    for (std::size_t i = 0; i < depth; ++i) out += open;
    out += inner;
    for (std::size_t i = 0; i < depth; ++i) out += close;
    return out;
}

TEST(CompactRewrite, GivesTheTreePathsBytes) {
    const std::string cases[] = {
        // numbers: integral floats, exponents, zero signs, the integer edges, out of range
        "[1.0,1e5,1E+5,-0,-0.0,0,0.5e-6,1e16,1e15,123456789012345678901234,-1e-400,1e-400,2.50]",
        "[18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809,-1]",
        "1e400",
        "-",
        "01",
        "1.",
        "[1e]",
        ".5",
        // strings: escapes decoded and written again, controls, surrogates, raw UTF-8, C1, DEL
        R"(["\u00e9","é","\/","\b\f\n\r\t","\u0001\u001f","\u007f\u0080\u009b","\ud83d\ude00","a\"b\\c"])",
        R"("\ud800")",
        R"("\udc00x")",
        R"("\x")",
        "\"\x01\"",
        "\"\xc3\"",
        "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"",
        // objects: sorted by decoded key, byte order, the last repeated key wins (escaped or not)
        R"({"b":1,"a":2,"":3,"B":4,"é":5,"e":6,"ab":7,"a\u0000":8})",
        R"({"a":1,"b":2,"a":3,"\u0061":4,"c":{"z":1,"y":2,"z":{"q":[3,{"k":1,"j":2}]}},"b":[5]})",
        R"({"z":{"y":{"x":{}}},"a":[{"d":1,"c":2},{},{"f":[{"h":1,"g":2}]}]})",
        // layout: blanks everywhere go, empty containers stay
        " \t\r\n{ \"b\" : [ 1 , 2 ] , \"a\" : { } , \"c\" : [ ] } \n",
        "[ ]",
        "{ }",
        "null",
        " true ",
        "false",
        // refused: trailing text, truncation, commas, bare words, nothing at all
        "{} x",
        "[1,]",
        "{\"a\":1,}",
        "[1 2]",
        "{\"a\" 1}",
        "{1:2}",
        "[",
        "{\"a\":",
        "nul",
        "truex",
        "",
        "  ",
        "\xef\xbb\xbf{}",
        // nesting: the reader's budget holds for arrays and objects alike
        nested(127, "[", "", "]"),
        nested(128, "[", "", "]"),
        nested(127, "{\"a\":", "0", "}"),
        nested(128, "{\"a\":", "0", "}"),
        nested(60, "[{\"b\":0,\"a\":", "[]", "}]"),
    };
    for (const std::string& text : cases) expect_same_as_tree(text);
    // Objects of few members with plain values are sorted when written, the others when read:
    // both sides of the limit, with repeated keys, escaped keys and a nested value.
    for (int members : {15, 16, 17, 40}) {
        for (const char* last : {"0", "[{\"y\":1,\"x\":2}]", "\"s\""}) {
            std::string text = "[{";
            for (int i = 0; i < members; ++i)
                text += "\"k" + std::to_string((members - i) % 7) + "\":" + std::to_string(i) + ",";
            text += "\"\\u006b3\":" + std::string(last) + "}]";
            expect_same_as_tree(text);
        }
    }
}

TEST(CompactRewrite, WritesLongStringsAndManyMembersInPieces) {
    // A string of escapes crossing every piece boundary, keys that only differ at the end, and
    // an object whose last member in the text is first in key order.
    std::string long_string = "\"";
    for (int i = 0; i < 70000; ++i) long_string += i % 3 == 0 ? "\\n" : (i % 3 == 1 ? "\\u00e9" : "x\\\"");
    long_string += "\"";
    std::string members = "{";
    for (int i = 0; i < 5000; ++i) members += "\"k" + std::to_string(4999 - i) + "\":[" + std::to_string(i) + "],";
    members += "\"a\":" + long_string + "}";
    for (const std::string& text : {long_string, members, "[" + members + "," + long_string + "]"}) {
        for (Layout layout : {Layout::Compact, Layout::Pretty}) {
            Rewritten got = rewrite(text, layout);
            ASSERT_EQ(got.result, CompactRewrite::Written);
            EXPECT_EQ(got.text, *through_tree(text, layout));
            EXPECT_GT(got.pieces, 1u);
        }
    }
}

TEST(CompactRewrite, StopsWhenTheSinkSaysSo) {
    std::string text = "[";
    for (int i = 0; i < 100000; ++i) text += "{\"b\":\"" + std::to_string(i) + "\",\"a\":1},";
    text += "0]";
    std::size_t calls = 0;
    auto result = vlx::json::write_compact_text(text, [&](std::string_view) { return ++calls < 2; });
    EXPECT_EQ(result, CompactRewrite::Stopped);
    EXPECT_EQ(calls, 2u);
}

}  // namespace
