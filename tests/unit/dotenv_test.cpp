/*
 * Exercises the reading, writing, merging and comparing of env files. A file is parsed into a list
 * of lines, each either an entry with key and value or other text kept as it was; rendering puts
 * new values into that list and so preserves comments and blank lines. The writer is held to the
 * reader: a quoted value or an accepted key has to come back unchanged when parsed. The
 * comparisons then report which keys a pull or a push would add or change.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/dotenv.h"

namespace vlx {
namespace {

// Returns the general line type, so that entries and other lines can stand in one expected list.
EnvFileLine entry(std::string key, std::string value) { return EnvFileEntry{std::move(key), std::move(value)}; }
EnvFileLine other(std::string text) { return EnvFileOther{std::move(text)}; }

TEST(DotenvRead, LinesEntriesAndOthers) {
    auto lines = parse_env_file(
        "# c\n\n  A = 1 \nexport B=2\nC=1 # x\n=x\nno equals\r\nD=\"a\\\"b\\\\c\\n\\q\\\"\nE='x\\ny'\nF=\"\nG='\r\n");
    std::vector<EnvFileLine> want{other("# c"),        other(""),        entry("A", "1"),    entry("export B", "2"),
                                  entry("C", "1 # x"), other("=x"),      other("no equals"), entry("D", "a\"b\\c\nq\\"),
                                  entry("E", "x\\ny"), entry("F", "\""), entry("G", "'")};
    EXPECT_EQ(lines, want);
}

TEST(DotenvRead, LineEndsAndUnicodeWhitespace) {
    EXPECT_TRUE(parse_env_file("").empty());
    // The final line feed ends the last line and does not start an empty one.
    EXPECT_EQ(parse_env_file("A=1\n").size(), 1u);
    EXPECT_EQ(parse_env_file("A=1\nB=2").size(), 2u);
    // No-break space and ideographic space around key and value are trimmed.
    EXPECT_EQ(parse_env_file("\xC2\xA0K\xE3\x80\x80=\xC2\xA0v\xC2\xA0\n"), std::vector<EnvFileLine>{entry("K", "v")});
}

TEST(DotenvWrite, QuotesOnlyWhatWouldChange) {
    struct Case {
        std::string value, written;
    };
    // Quotes are needed for an empty value, outer whitespace, a line break, a # or a quote. A
    // backslash alone stays bare, because escapes are read only inside double quotes; once a value
    // is quoted, its backslashes are escaped too.
    std::vector<Case> cases{
        {"word", "word"},
        {"two words", "two words"},
        {" lead", "\" lead\""},
        {"trail ", "\"trail \""},
        {"a#b", "\"a#b\""},
        {"", "\"\""},
        {"l1\nl2", "\"l1\\nl2\""},
        {"'q", "\"'q\""},
        {"back\\slash", "back\\slash"},
        {"\ttab", "\"\\ttab\""},
        {"tab\t", "\"tab\\t\""},
        {"nbsp\xC2\xA0", "\"nbsp\xC2\xA0\""},
        {"\xE3\x80\x80ideo", "\"\xE3\x80\x80ideo\""},
        {"q\"\\", "\"q\\\"\\\\\""},
        {"cr\r", "\"cr\\r\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quote_env_value(c.value), c.written) << c.value;
        auto back = parse_env_file(env_entry_line("K", c.value));
        ASSERT_EQ(back.size(), 1u) << c.value;
        EXPECT_EQ(back[0], entry("K", c.value)) << "round trip of " << c.value;
    }
}

TEST(DotenvWrite, KeysThatRoundTrip) {
    for (std::string key : {"A", "export A", "a.b-c", "A\rB"}) EXPECT_TRUE(env_key_round_trips(key)) << key;
    // These would be read back differently: #A as a comment, A=B split at its first equals sign,
    // and outer whitespace, including the no-break space, trimmed away.
    for (std::string key : {"", "A=B", "#A", " A", "A ", "A\nB", "A\r", "A\xC2\xA0"}) {
        EXPECT_FALSE(env_key_round_trips(key)) << key;
    }
}

// A carriage return inside a key is part of the key, as the reader sees it
// (a fuzzing finding: the writer refused such a key it had just read).
TEST(DotenvWrite, KeyWithInnerCarriageReturnReadsBack) {
    auto lines = parse_env_file("no equals\rE=1\n");
    ASSERT_EQ(lines, std::vector<EnvFileLine>{entry("no equals\rE", "1")});
    EXPECT_EQ(render_env_file(lines, {{"no equals\rE", "2"}}), "no equals\rE=2\n");
    EXPECT_TRUE(env_key_round_trips("no equals\rE"));
}

TEST(DotenvRender, MergesRemoteValuesKeepingTheRest) {
    auto lines = parse_env_file("# header\nLOCAL=keep me\nA=old\n\nA=older\r\nbad line\n");
    EnvMap remote{{"A", "new value "}, {"Z", "z"}, {"B", ""}};
    // Both lines for A get the new value, LOCAL stays although the service lacks it, and the keys
    // missing from the file, B and Z, follow at the end in key order. The line that ended in \r\n
    // is written with a plain line feed.
    EXPECT_EQ(render_env_file(lines, remote),
              "# header\nLOCAL=keep me\nA=\"new value \"\n\nA=\"new value \"\nbad line\nB=\"\"\nZ=z\n");
    EXPECT_EQ(render_env_file({}, {}), "");
    EXPECT_EQ(render_env_file({}, {{"B", "2"}, {"A", "1"}}), "A=1\nB=2\n");
}

TEST(DotenvDiff, PullAndPush) {
    auto lines = parse_env_file("A=1\nB=2\nB=3\nL=only local\n");
    EnvMap remote{{"A", "1"}, {"B", "2"}, {"C", "c"}, {"0", "z"}};
    // The last of two equal keys counts, so B is 3 locally and differs from 2. The first list
    // holds keys to add, the second those to change; L exists only locally and is not reported.
    EXPECT_EQ(diff_pull_env(lines, remote), (EnvChanges{{"0", "C"}, {"B"}}));
    // Push counts local keys only; keys only on the service are left alone.
    EXPECT_EQ(diff_push_env(env_map_of(lines), remote), (EnvChanges{{"L"}, {"B"}}));
    EXPECT_TRUE(diff_push_env({{"A", "1"}}, remote).empty());
}

}  // namespace
}  // namespace vlx
