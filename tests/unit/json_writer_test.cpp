// Compact JSON text laid out again by the writer matches the writer's own pretty output, whole or
// handed on in pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/raw_value.h"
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

struct Pieces {
    std::string text;
    std::size_t count = 0;
    std::size_t largest = 0;
};

// `write` run on a writer of `layout` with a sink that collects the pieces.
template <class Write>
Pieces in_pieces(vlx::json::Layout layout, Write write) {
    Pieces got;
    const vlx::json::PieceSink sink = [&](std::string_view piece) {
        EXPECT_FALSE(piece.empty());
        got.text += piece;
        ++got.count;
        got.largest = std::max(got.largest, piece.size());
        return true;
    };
    std::string buffer;
    vlx::json::Writer writer(layout, buffer, &sink);
    write(writer);
    EXPECT_TRUE(writer.finish());
    return got;
}

TEST(JsonRelayout, PiecesGiveTheWholeText) {
    using vlx::json::Layout;
    std::string escapes;
    for (int i = 0; i < 15000; ++i) escapes += i % 2 == 0 ? R"(\n\u0001)" : R"(é\\\")";
    std::string numbers = "[";
    for (int i = 0; i < 25000; ++i) numbers += std::to_string(i % 3 == 0 ? -i : i) + (i % 5 == 0 ? ".5," : ",");
    numbers += "1e300]";
    std::string objects = "[";
    for (int i = 0; i < 4000; ++i) objects += R"({"b":[],"a":{"c":{}},"d":[{"e":null}]},)";
    objects += "{}]";
    std::string deep;
    for (int i = 0; i < 60; ++i) deep += R"([{"k":)";
    deep += numbers;
    for (int i = 0; i < 60; ++i) deep += "}]";
    const std::string cases[] = {
        "\"" + escapes + "\"",
        numbers,
        objects,
        deep,
        R"({"":{"":[[],{}]},"a":"x,y:{}[]\"\\"})",
        "[]",
        "{}",
        "0",
        "\"\"",
        "[" + objects + ",\"" + escapes + "\"," + deep + "]",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 60));
        auto value = vlx::json::parse_value(text);
        ASSERT_TRUE(value);
        const std::string compact = vlx::json::write_value(*value, Layout::Compact);
        for (Layout layout : {Layout::Compact, Layout::Pretty}) {
            const std::string want = vlx::json::write_value(*value, layout);
            Pieces relaid = in_pieces(layout, [&](vlx::json::Writer& w) { w.compact_value(compact); });
            Pieces tree = in_pieces(layout, [&](vlx::json::Writer& w) { w.value(*value); });
            EXPECT_EQ(relaid.text, want);
            EXPECT_EQ(tree.text, want);
            // Bounded pieces: a piece, and at most the escapes of one piece of a string beyond it.
            for (const Pieces* got : {&relaid, &tree}) {
                EXPECT_LE(got->largest, 8 * vlx::json::Writer::kPiece);
                if (want.size() > 2 * vlx::json::Writer::kPiece) {
                    EXPECT_GT(got->count, 1u);
                }
            }
            // A RawValue, as a printed answer holds it.
            std::string printed;
            auto written = vlx::json::serialize_to(*vlx::json::RawValue::parse(text), layout, [&](std::string_view p) {
                printed += p;
                return true;
            });
            ASSERT_TRUE(written);
            EXPECT_TRUE(*written);
            EXPECT_EQ(printed, want);
        }
    }
}

TEST(JsonRelayout, SerializingInPiecesStopsOrFailsBeforeWriting) {
    std::vector<std::string> list(10000, std::string(100, 'x'));
    std::size_t calls = 0;
    auto stopped =
        vlx::json::serialize_to(list, vlx::json::Layout::Pretty, [&](std::string_view) { return ++calls < 2; });
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(*stopped);
    EXPECT_EQ(calls, 2u);
    // A path that is not UTF-8 at the end of a long list: refused before any piece is handed on.
    std::vector<std::filesystem::path> paths(10000, std::filesystem::path(std::string(100, 'p')));
    paths.emplace_back("\xff");
    calls = 0;
    auto refused = vlx::json::serialize_to(paths, vlx::json::Layout::Pretty, [&](std::string_view) {
        ++calls;
        return true;
    });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "path contains invalid UTF-8 characters");
    EXPECT_EQ(calls, 0u);
}

}  // namespace

namespace {

// A string's text re-escaped in one go or cut into short stretches (each ending after an escape)
// gives the escapes of its decoded text, and the length up to and past its closing quote.
TEST(JsonReescape, GivesTheEscapesOfTheDecodedText) {
    struct Case {
        std::string_view sent;     // a string's text after its opening quote, through the quote
        std::string_view decoded;  // what it reads as
    };
    const Case cases[] = {
        {R"(plain")", "plain"},
        {R"(")", ""},
        {R"(\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"(\u0041\u00e9\u00E9\u20ac\uffff\u0022\u005C")", "A\xc3\xa9\xc3\xa9\xe2\x82\xac\xef\xbf\xbf\"\\"},
        {R"(\u0000\u0001\u001F\u0008\u000A\u000d\u007f\u009b")", std::string_view("\0\x01\x1f\b\n\r\x7f\xc2\x9b", 9)},
        {R"(\ud83d\ude00x\uDBFF\uDFFF")", "\xf0\x9f\x98\x80x\xf4\x8f\xbf\xbf"},
        {"caf\xc3\xa9 \x7f\"", "caf\xc3\xa9 \x7f"},
    };
    for (const Case& c : cases) {
        std::string want;
        vlx::json::append_escaped(want, c.decoded);
        for (std::string_view after : {"", "tail\\\"", "\" more"}) {
            const std::string sent = std::string(c.sent) + std::string(after);
            for (std::size_t limit : {std::size_t{1}, std::size_t{5}, std::size_t{16}, sent.size()}) {
                std::string out;
                std::size_t at = 0;
                bool closed = false;
                while (!closed && at < sent.size()) {
                    const std::size_t taken =
                        vlx::json::append_reescaped(out, std::string_view(sent).substr(at), limit, closed);
                    ASSERT_GT(taken, 0u);
                    at += taken;
                }
                EXPECT_TRUE(closed) << c.sent;
                EXPECT_EQ(out, want) << c.sent << " by " << limit;
                EXPECT_EQ(at, c.sent.size()) << c.sent << " by " << limit;
            }
        }
    }
    // Longer than the buffer the bytes go through, escapes throughout.
    std::string sent, decoded;
    for (int i = 0; i < 3000; ++i) {
        sent += i % 2 == 0 ? "abcdefghijklmnopq" : "\\u00e9\\n";
        decoded += i % 2 == 0 ? "abcdefghijklmnopq" : "\xc3\xa9\n";
    }
    sent += '"';
    std::string want, out;
    vlx::json::append_escaped(want, decoded);
    bool closed = false;
    EXPECT_EQ(vlx::json::append_reescaped(out, sent, sent.size(), closed), sent.size());
    EXPECT_TRUE(closed);
    EXPECT_EQ(out, want);
}

}  // namespace
