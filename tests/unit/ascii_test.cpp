// Trimming ASCII bytes from the ends of text, and runs of digits.
#include "util/ascii.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vlx {
namespace {

TEST(Ascii, TrimTakesOnlyTheGivenBytesAtTheEnds) {
    struct Case {
        std::string_view text;
        std::string_view chars;
        std::string_view start, end, both;
    };
    const Case cases[] = {
        {" \ta b\t ", kAsciiBlanks, "a b\t ", " \ta b", "a b"},
        {"   ", kAsciiBlanks, "", "", ""},
        {"", kAsciiBlanks, "", "", ""},
        {"x", kAsciiBlanks, "x", "x", "x"},
        // A line end is not a blank unless it is asked for.
        {"\r v \r\n", kAsciiBlanks, "\r v \r\n", "\r v \r\n", "\r v \r\n"},
        {"\r v \r\n", " \t\r\n", "v \r\n", "\r v", "v"},
        // Non-ASCII white space stays.
        {"\xc2\xa0v\xc2\xa0", kAsciiBlanks, "\xc2\xa0v\xc2\xa0", "\xc2\xa0v\xc2\xa0", "\xc2\xa0v\xc2\xa0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trim_ascii_start(c.text, c.chars), c.start) << c.text;
        EXPECT_EQ(trim_ascii_end(c.text, c.chars), c.end) << c.text;
        EXPECT_EQ(trim_ascii(c.text, c.chars), c.both) << c.text;
    }
}

TEST(Ascii, DigitsAreOneOrMoreAsciiDigits) {
    EXPECT_TRUE(is_ascii_digits("0"));
    EXPECT_TRUE(is_ascii_digits("8080"));
    for (std::string_view not_digits : {"", "80a", " 80", "-1", "\xd9\xa1"}) {
        EXPECT_FALSE(is_ascii_digits(not_digits)) << not_digits;
    }
}

}  // namespace
}  // namespace vlx
