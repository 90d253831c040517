// Strings read by the pull reader along each of its paths: decoded, only checked, kept as the
// compact text of a kept value (checked, then written from the text with the writer's escapes), and
// passed over unchecked in text read before; and lists of numbers passed over.
#include "json/reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/writer.h"

namespace vlx::json {
namespace {

struct Read {
    bool ok = false;
    std::string text;  // the decoded text, the compact text, or the error with its position
    std::size_t end = 0;
};

Read decoded(std::string_view input) {
    TextReader r(input);
    r.peek();
    r.bump();
    std::string_view s;
    if (!r.parse_string(s)) return {false, r.take_error()};
    return {true, std::string(s), r.offset()};
}

Read checked(std::string_view input) {
    TextReader r(input);
    r.peek();
    r.bump();
    if (!r.check_string()) return {false, r.take_error()};
    return {true, "", r.offset()};
}

Read kept(std::string_view input) {
    TextReader r(input);
    std::string out;
    if (!r.parse_compact(out)) return {false, r.take_error()};
    return {true, out, r.offset()};
}

// Each string read alone, then after a prefix that puts it across the boundaries of 16, 32 and 64
// bytes, and inside an object of one long member beside a short one (which the compact rewrite
// notes in its first pass): every path agrees on the text, the error and its position.
TEST(TextReaderStrings, EveryPathReadsAStringAlike) {
    struct Case {
        std::string_view input;  // a JSON string, from its opening quote
        std::string_view want;   // the decoded text, or the error (its position at line 1)
    };
    const Case cases[] = {
        {R"("plain")", "plain"},
        {R"("")", ""},
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("\u0041\u00e9\u00E9\u20ac\uFFFF")", "A\xc3\xa9\xc3\xa9\xe2\x82\xac\xef\xbf\xbf"},
        {R"("\u0000\u0001\u001f\u001F\u0008\u000a\u007f\u0080")",
         std::string_view("\0\x01\x1f\x1f\b\n\x7f\xc2\x80", 9)},
        {R"("\u0022\u005c\u002f")", "\"\\/"},
        {R"("\ud83d\ude00\uD83D\uDE00")", "\xf0\x9f\x98\x80\xf0\x9f\x98\x80"},
        {"\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {R"("\\\\\\\"")", "\\\\\\\""},
        {R"("a\x")", "invalid escape"},
        {R"("a\u12g4")", "invalid escape"},
        {R"("\u12")", "EOF while parsing a string"},
        {R"("\udc00")", "lone leading surrogate in hex escape"},
        {R"("\ud800")", "unexpected end of hex escape"},
        {R"("\ud800x")", "unexpected end of hex escape"},
        {R"("\ud800\n")", "unexpected end of hex escape"},
        {R"("\ud800\u0041")", "lone leading surrogate in hex escape"},
        {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string"},
        {"\"\xc3\"", "invalid unicode code point"},
        {"\"\xc3", "EOF while parsing a string"},
        {"\"\x80\"", "invalid unicode code point"},
        {"\"\xc0\xaf\"", "invalid unicode code point"},
        {"\"\xed\xa0\x80\"", "invalid unicode code point"},
        {"\"\xf4\x90\x80\x80\"", "invalid unicode code point"},
        {R"("open)", "EOF while parsing a string"},
        {R"("open\)", "EOF while parsing a string"},
    };
    for (const Case& c : cases) {
        for (std::size_t pad : {0, 1, 13, 14, 15, 16, 29, 31, 32, 60, 62, 63, 64, 65, 127}) {
            const std::string input = std::string(pad, ' ') + std::string(c.input);
            const Read got = decoded(input);
            const std::string where = std::string(c.input) + " after " + std::to_string(pad);
            if (got.ok) {
                EXPECT_EQ(got.text, c.want) << where;
                EXPECT_EQ(got.end, input.size()) << where;
                std::string written;
                append_quoted(written, got.text);
                const Read compact = kept(input);
                ASSERT_TRUE(compact.ok) << where << ": " << compact.text;
                EXPECT_EQ(compact.text, written) << where;
                EXPECT_EQ(compact.end, input.size()) << where;
                const std::string member(5000, 'm');
                const Read object = kept(R"({"z":)" + input + R"(,"a":")" + member + R"("})");
                ASSERT_TRUE(object.ok) << where << ": " << object.text;
                EXPECT_EQ(object.text, R"({"a":")" + member + R"(","z":)" + written + "}") << where;
                TextReader sound(input);
                sound.peek();
                sound.bump();
                sound.pass_sound_string();
                EXPECT_EQ(sound.offset(), input.size()) << where;
            } else {
                EXPECT_TRUE(got.text.starts_with(std::string(c.want) + " at line 1 column "))
                    << where << ": " << got.text;
                EXPECT_EQ(checked(input).text, got.text) << where;
                EXPECT_EQ(kept(input).text, got.text) << where;
            }
        }
    }
}

// The first quote no backslash escapes, against a byte-by-byte walk, over runs of backslashes and
// quotes that cross the 64-byte blocks at every position.
TEST(TextReaderStrings, FindsTheFirstUnescapedQuote) {
    auto walk = [](std::string_view s) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\\') ++i;
            else if (s[i] == '"') return i;
        }
        return s.size();
    };
    for (std::size_t at = 0; at < 140; ++at) {
        for (std::size_t run = 0; run < 6; ++run) {
            for (const char* tail : {"\"", "x\"", "\\\"\"", "", "\\"}) {
                std::string s(at, 'a');
                s.append(run, '\\');
                s += tail;
                s += std::string(70, 'b');
                s += '"';
                EXPECT_EQ(unescaped_quote(s.data(), s.data() + s.size()), walk(s)) << at << " " << run << " " << tail;
                const std::string_view cut(s.data(), at + run + 1);
                EXPECT_EQ(unescaped_quote(cut.data(), cut.data() + cut.size()), walk(cut)) << at << " " << run;
            }
        }
    }
}

// A list of numbers passed over reads, fails and ends where the reader of any value does: the
// run of numbers it passes in one step included (a comma followed at once by a number), and the
// elements after a blank, a string or a nested value that end it.
TEST(TextReaderSkip, PassesAListOfNumbersAsTheReaderOfAnyValueReadsIt) {
    auto skipped = [](std::string_view input) {
        TextReader r(input);
        if (!r.skip_value()) return Read{false, r.take_error()};
        return Read{true, "", r.offset()};
    };
    auto parsed = [](std::string_view input) {
        TextReader r(input);
        nlohmann::json tree;
        if (!r.parse_any(tree)) return Read{false, r.take_error()};
        return Read{true, "", r.offset()};
    };
    for (std::string_view input : {
             "[0,1,-2,3.5,4e5,-6E-7,18446744073709551616]",
             "[0,1, 2,\"a\",[3,4],{\"k\":5},6]  ",
             "[0,01]",
             "[0,-]",
             "[0,1.]",
             "[0,1e]",
             "[0,-a]",
             "[0,1,]",
             "[0,1",
             "[0,1,",
             "[0,1 2]",
             "[0,1]]",
             "[[0,1],[2,3,x]]",
             "{\"a\":[0,1,2],\"b\":0}",
             "[0,1e999]",
             "[0,1e-999,-0]",
         }) {
        SCOPED_TRACE(input);
        const Read skip = skipped(input);
        const Read parse = parsed(input);
        EXPECT_EQ(skip.ok, parse.ok);
        EXPECT_EQ(skip.text, parse.text);
        EXPECT_EQ(skip.end, parse.end);
    }
}

// In text known to be JSON a value is passed over unchecked, and ends where the checking reader
// ends it: scalars at the top, strings with escapes, nested values, and values nested past the
// budget of the walk that takes 64 bytes at a time.
TEST(TextReaderSkip, PassesASoundValueWhereTheCheckingReaderEndsIt) {
    std::string deep(200, '[');
    deep += '0';
    deep.append(200, ']');
    for (std::string_view value : {
             std::string_view("0"),
             std::string_view("-12.5e3"),
             std::string_view("true"),
             std::string_view("null"),
             std::string_view(R"("")"),
             std::string_view(R"("a\"b\\")"),
             std::string_view(R"({"k":[1,{"x":"]}"}],"e":{}})"),
             std::string_view("[[],[[]],{}]"),
             std::string_view(deep),
         }) {
        for (std::string_view after : {"", ",1", "]", "}", " ,2", "\n"}) {
            std::string input = "  ";
            input.append(value);
            input.append(after);
            SCOPED_TRACE(input.substr(0, 80));
            TextReader sound(input);
            sound.read_sound_text();
            ASSERT_TRUE(sound.skip_value());
            EXPECT_EQ(sound.offset(), 2 + value.size());
        }
    }
    TextReader sound(", 1");
    sound.read_sound_text();
    EXPECT_FALSE(sound.skip_value());
}

}  // namespace
}  // namespace vlx::json
