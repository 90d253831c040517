#include "util/whitespace.h"

#include <gtest/gtest.h>

namespace vlx {
namespace {

TEST(Whitespace, TrimTakesWholeWhiteSpaceCharactersOffBothEnds) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\n", ""},
        {"\xe3\x80\x80"
         "a b\xc2\xa0\xe2\x80\x8a",
         "a b"},                         // U+3000, U+00A0, U+200A
        {"\xc2\x85x\xe2\x80\xa8", "x"},  // U+0085, U+2028
        {"\xe2\x80\x8b"
         "x",
         "\xe2\x80\x8b"
         "x"},                                                 // U+200B is no white space
        {" \xff x \x80 ", "\xff x \x80"},                      // bytes that are not UTF-8 are text
        {" \xc0\xa0x\xe0\x80\xa0 ", "\xc0\xa0x\xe0\x80\xa0"},  // nor are overlong blanks
        {"x \xe3\x80", "x \xe3\x80"},                          // a blank cut short is no blank
    };
    for (const auto& c : cases) EXPECT_EQ(trim_unicode_whitespace(c.text), c.trimmed) << c.text;
}

TEST(Whitespace, CollapseJoinsThePiecesWithSingleBlanks) {
    EXPECT_EQ(collapse_whitespace("  a \xe3\x80\x80\t b\n"), "a b");
    EXPECT_EQ(collapse_whitespace("a\xc0\xa0"
                                  "b \xff"),
              "a\xc0\xa0"
              "b \xff");
    EXPECT_EQ(collapse_whitespace(" \n "), "");
}

}  // namespace
}  // namespace vlx
