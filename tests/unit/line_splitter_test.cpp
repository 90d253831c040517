#include "util/line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/utf8.h"

namespace vlx {
namespace {

// Feeds `chunks` one after the other, collecting lines as soon as they are
// complete, then ends the body.
std::vector<std::string> split(const std::vector<std::string_view>& chunks) {
    LineSplitter splitter;
    std::vector<std::string> lines;
    for (auto chunk : chunks) {
        splitter.push(chunk);
        while (auto line = splitter.next()) lines.push_back(*line);
    }
    splitter.finish();
    while (auto line = splitter.next()) lines.push_back(*line);
    return lines;
}

// Two-, three- and four-byte characters, a CR before LF, an empty line, a
// line of blanks, a byte that is never UTF-8, a character cut short before
// its line feed, and a final line without a line feed.
const std::string kBody = "{\"_tag\":\"log\",\"data\":\"caf\xc3\xa9\"}\n"
                          "\xe2\x9c\x94 done\r\n"
                          "\n"
                          "   \n"
                          "bad \xff byte\n"
                          "cut \xe2\x9c\n"
                          "\xf0\x9f\x98\x80 last";

const std::vector<std::string> kLines = {
    "{\"_tag\":\"log\",\"data\":\"caf\xc3\xa9\"}",
    "\xe2\x9c\x94 done\r",
    "",
    "   ",
    "bad \xef\xbf\xbd byte",
    "cut \xef\xbf\xbd",
    "\xf0\x9f\x98\x80 last",
};

TEST(LineSplitter, WholeBody) { EXPECT_EQ(split({kBody}), kLines); }

TEST(LineSplitter, BodyCutAtEveryBytePosition) {
    std::string_view body = kBody;
    for (std::size_t cut = 0; cut <= body.size(); ++cut) {
        EXPECT_EQ(split({body.substr(0, cut), body.substr(cut)}), kLines) << "cut at " << cut;
    }
    for (std::size_t a = 0; a <= body.size(); ++a) {
        for (std::size_t b = a; b <= body.size(); ++b) {
            ASSERT_EQ(split({body.substr(0, a), body.substr(a, b - a), body.substr(b)}), kLines)
                << "cuts at " << a << " and " << b;
        }
    }
}

TEST(LineSplitter, OneByteChunks) {
    std::vector<std::string_view> chunks;
    std::string_view body = kBody;
    for (std::size_t i = 0; i < body.size(); ++i) chunks.push_back(body.substr(i, 1));
    EXPECT_EQ(split(chunks), kLines);
}

TEST(LineSplitter, LineOnlyAfterItsLineFeedOrTheEnd) {
    LineSplitter splitter;
    splitter.push("partial \xc3");
    EXPECT_EQ(splitter.next(), std::nullopt);
    splitter.push("\xa9");
    EXPECT_EQ(splitter.next(), std::nullopt);
    EXPECT_EQ(splitter.pending_bytes(), 10u);
    splitter.push("\nnext");
    EXPECT_EQ(splitter.next(), "partial \xc3\xa9");
    EXPECT_EQ(splitter.next(), std::nullopt);
    splitter.finish();
    EXPECT_EQ(splitter.next(), "next");
    EXPECT_EQ(splitter.next(), std::nullopt);
}

TEST(LineSplitter, Endings) {
    struct Case {
        std::string body;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a\n", {"a"}},  // a final line feed adds no empty line
        {"a\n\n", {"a", ""}},
        {"a", {"a"}},
        {"a\nb", {"a", "b"}},
        {"\xc3", {"\xef\xbf\xbd"}},  // a character cut short by the end of the body
    };
    for (const auto& c : cases) EXPECT_EQ(split({c.body}), c.lines) << c.body;
}

TEST(LineSplitter, ManyLinesKeepTheBufferSmall) {
    LineSplitter splitter;
    std::string line(100, 'x');
    std::size_t count = 0;
    for (int i = 0; i < 10000; ++i) {
        splitter.push(line + "\n");
        while (auto got = splitter.next()) {
            ASSERT_EQ(*got, line);
            ++count;
        }
        ASSERT_EQ(splitter.pending_bytes(), 0u);
    }
    EXPECT_EQ(count, 10000u);
}

TEST(LineSplitter, ALineOverItsLimitIsFlagged) {
    constexpr std::size_t kLimit = 1 << 20;
    LineSplitter lines(kLimit);
    lines.push("short\n");
    EXPECT_EQ(lines.next(), "short");
    const std::string chunk(16 * 1024, 'x');
    std::size_t pushed = 0;
    while (!lines.over_limit()) {
        lines.push(chunk);
        pushed += chunk.size();
        EXPECT_EQ(lines.next(), std::nullopt);
        ASSERT_LE(pushed, kLimit + chunk.size());
    }
    EXPECT_EQ(pushed, kLimit + chunk.size());
    // Until the limit, a line of any length is whole.
    LineSplitter long_line(kLimit);
    long_line.push(std::string(kLimit, 'y'));
    long_line.push("\n");
    EXPECT_EQ(long_line.next(), std::string(kLimit, 'y'));
    EXPECT_FALSE(long_line.over_limit());
}

TEST(Utf8, LossyReplacesEachMaximalIllFormedPart) {
    const std::string r = "\xef\xbf\xbd";
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", ""},
        {"caf\xc3\xa9 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xf0\x9f\x98\x80"},
        {"a\xff"
         "b",
         "a" + r + "b"},
        {"\x80\x80", r + r},  // two lone continuation bytes
        {"\xe2\x9c"
         "a",
         r + "a"},  // cut-short character: one replacement
        {"\xf0\x9f\x98", r},
        {"\xc0\xaf", r + r},                  // overlong lead never valid
        {"\xe0\x80\xaf", r + r + r},          // overlong: second byte out of range
        {"\xed\xa0\x80", r + r + r},          // surrogate
        {"\xf4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"\xf5", r},
    };
    for (const auto& c : cases) {
        std::string got = utf8_lossy(c.in);
        EXPECT_EQ(got, c.out) << c.in;
        EXPECT_TRUE(is_valid_utf8(got));
    }
}

}  // namespace
}  // namespace vlx
