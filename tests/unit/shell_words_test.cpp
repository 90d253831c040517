// A command line split into words as a shell splits it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/shell_words.h"

namespace vlx {
namespace {

// Checks the splitter's quoting, escape and comment rules, one input per rule. Nothing is
// expanded, so `$HOME` and `*` stay literal, and an open quote or a final lone backslash gives no
// value instead of a partial list.
TEST(ShellWords, SplitLikeAShell) {
    using Words = std::vector<std::string>;
    EXPECT_EQ(split_shell_words("code --wait"), (Words{"code", "--wait"}));
    EXPECT_EQ(split_shell_words("  vim\t-u  NONE \n"), (Words{"vim", "-u", "NONE"}));
    EXPECT_EQ(split_shell_words("'my editor' \"a \\\"b\\\" \\x\" c\\ d"), (Words{"my editor", "a \"b\" \\x", "c d"}));
    EXPECT_EQ(split_shell_words("a'b'\"c\"d"), (Words{"abcd"}));
    // Quotes make a word even when empty, whereas empty input gives no words.
    EXPECT_EQ(split_shell_words("''"), (Words{""}));
    EXPECT_EQ(split_shell_words("ed # comment"), (Words{"ed"}));
    EXPECT_EQ(split_shell_words("a#b"), (Words{"a#b"}));
    EXPECT_EQ(split_shell_words("$HOME/*.md"), (Words{"$HOME/*.md"}));
    EXPECT_EQ(split_shell_words("a\\\nb"), (Words{"ab"}));
    EXPECT_EQ(split_shell_words(""), Words{});
    EXPECT_FALSE(split_shell_words("'unclosed").has_value());
    EXPECT_FALSE(split_shell_words("\"unclosed").has_value());
    EXPECT_FALSE(split_shell_words("trailing\\").has_value());
}

}  // namespace
}  // namespace vlx
