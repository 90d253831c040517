// Text from outside made safe to show, and control characters made spaces.
#include "util/display_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vlx {
namespace {

TEST(ReplaceControlChars, EveryControlCharacterBecomesOneSpace) {
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {std::string("a\0b", 3), "a b"},
        {"tab\tline\ncr\r\x1b[2J\x7f", "tab line cr  [2J "},
        // C1 controls are two bytes each and one space each; U+00A0 is no control.
        {"next\xc2\x85"
         "csi\xc2\x9b"
         "1m\xc2\xa0",
         "next csi 1m\xc2\xa0"},
        // Text that is not UTF-8 is left as it is, and so are other characters.
        {"bad\xff\xc2"
         "end\xe2\x80\xa8",
         "bad\xff\xc2"
         "end\xe2\x80\xa8"},
    };
    for (const Case& c : cases) EXPECT_EQ(replace_control_chars(c.text), c.expected) << c.text;
}

TEST(SafeDisplayText, EachKeepSetKeepsItsControlsOnly) {
    const std::string text = "a\tb\nc\rd\x1b\xc2\x85\x7f\xff";
    const std::string rest = "c\uFFFDd\uFFFD\uFFFD\uFFFD\uFFFD";
    struct Case {
        KeptControls keep;
        std::string shown;
    } cases[] = {
        {KeptControls::None, "a\uFFFDb\uFFFD" + rest},
        {KeptControls::Tab, "a\tb\uFFFD" + rest},
        {KeptControls::LineFeedAndTab, "a\tb\n" + rest},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(safe_display_text(text, c.keep), c.shown) << static_cast<int>(c.keep);
        EXPECT_TRUE(needs_display_scrub(text, c.keep));
    }
    EXPECT_EQ(safe_display_text(text), cases[0].shown);
    EXPECT_FALSE(needs_display_scrub("a\tb", KeptControls::Tab));
    EXPECT_TRUE(needs_display_scrub("a\tb\n", KeptControls::Tab));
    EXPECT_FALSE(needs_display_scrub("a\tb\n", KeptControls::LineFeedAndTab));
}

}  // namespace
}  // namespace vlx
