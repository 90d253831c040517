// UTF-8 validity, decoding, boundaries and prefixes.

#include <gtest/gtest.h>

#include <cstdint>

#include "util/utf8.h"

namespace vlx {
namespace {

TEST(Utf8, Validity) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xc3\xa9t\xc3\xa9", true},  // é
        {"\xe2\x9c\x94", true},       // ✔
        {"\xf0\x9f\x98\x80", true},   // U+1F600
        {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF
        {"\xff", false},              // never valid
        {"\x80", false},              // lone continuation
        {"\xc3", false},              // truncated
        {"\xe2\x9c", false},          // truncated
        {"\xc0\xaf", false},          // overlong '/'
        {"\xe0\x80\xaf", false},      // overlong
        {"\xed\xa0\x80", false},      // surrogate U+D800
        {"\xf4\x90\x80\x80", false},  // above U+10FFFF
        {"ok\xc3(", false},           // bad continuation
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

TEST(Utf8, ControlCharactersAreC0DelAndC1) {
    struct Case {
        std::string text;
        bool control;
    };
    const Case cases[] = {
        {"", false},
        {"plain \xc3\xa9 \xe2\x9c\x94", false},
        {std::string("a\0b", 3), true},
        {"\x1f", true},
        {" ~", false},
        {"\x7f", true},
        {"\xc2\x80", true},       // U+0080
        {"\xc2\x9f", true},       // U+009F
        {"\xc2\xa0", false},      // U+00A0, no control
        {"\xe2\x80\xa8", false},  // U+2028 is a line separator, not a control
        {"ok\xc2", true},         // not UTF-8
        {"\xc0\x80", true},       // an overlong NUL is not UTF-8
    };
    for (const Case& c : cases) EXPECT_EQ(has_control_character(c.text), c.control) << c.text;
    for (char32_t cp : {0x00, 0x1F, 0x7F, 0x80, 0x9F})
        EXPECT_TRUE(is_control_code_point(cp)) << static_cast<std::uint32_t>(cp);
    for (char32_t cp : {0x20, 0x7E, 0xA0, 0x2028, 0xFFFD})
        EXPECT_FALSE(is_control_code_point(cp)) << static_cast<std::uint32_t>(cp);
    EXPECT_FALSE(is_control_code_point(kInvalidCodePoint));
}

TEST(Utf8, DecodeTakesOneWholeCharacterOrOneByte) {
    struct Case {
        std::string text;
        std::size_t pos;
        char32_t code_point;
        std::size_t length;
    };
    const Case cases[] = {
        {"a", 0, U'a', 1},
        {"x\xc3\xa9", 1, 0xE9, 2},
        {"\xe3\x80\x80!", 0, 0x3000, 3},
        {"\xf0\x9f\x98\x80", 0, 0x1F600, 4},
        {"\xf4\x8f\xbf\xbf", 0, 0x10FFFF, 4},
        {"\x80", 0, kInvalidCodePoint, 1},              // lone continuation
        {"\xff", 0, kInvalidCodePoint, 1},              // never valid
        {"\xc0\xa0", 0, kInvalidCodePoint, 1},          // overlong blank
        {"\xe0\x80\xa0", 0, kInvalidCodePoint, 1},      // overlong blank
        {"\xed\xa0\x80", 0, kInvalidCodePoint, 1},      // surrogate U+D800
        {"\xf4\x90\x80\x80", 0, kInvalidCodePoint, 1},  // above U+10FFFF
        {"\xe2\x9c", 0, kInvalidCodePoint, 1},          // cut short by the end
        {"\xe2\x9c\xc3\xa9", 2, 0xE9, 2},               // a character after one cut short
        {"\xc3(", 0, kInvalidCodePoint, 1},             // bad continuation
    };
    for (const auto& c : cases) {
        Utf8Char ch = utf8_decode(c.text, c.pos);
        EXPECT_EQ(ch.code_point, c.code_point) << c.text;
        EXPECT_EQ(ch.length, c.length) << c.text;
        EXPECT_EQ(ch.valid(), c.code_point != kInvalidCodePoint) << c.text;
    }
}

TEST(Utf8, StepBackFindsTheStartOfTheCharacterBefore) {
    struct Case {
        std::string text;
        std::size_t pos;
        std::size_t start;
    };
    const Case cases[] = {
        {"ab", 2, 1},
        {"a\xc3\xa9", 3, 1},
        {"a\xe3\x80\x80"
         "b",
         4, 1},
        {"\xf0\x9f\x98\x80", 4, 0},
        {"\xc3\xa9\x80", 3, 2},          // a stray continuation after a whole character
        {"\x80\x80\x80\x80\x80", 5, 4},  // never more than one character's length back
        {"a\xe3\x80", 3, 2},             // a character cut short
        {"\xe0\x80\xa0", 3, 2},          // overlong
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_step_back(c.text, c.pos), c.start) << c.text;
}

TEST(Utf8, FloorBoundaryCutsBeforeACharacterItWouldSplit) {
    struct Case {
        std::string text;
        std::size_t pos;
        std::size_t boundary;
    };
    const Case cases[] = {
        {"abc", 2, 2},                       // every byte of ASCII is a boundary
        {"a\xc3\xa9", 2, 1},                 // inside é: before it
        {"a\xc3\xa9", 3, 3},                 // the end is a boundary
        {"\xf0\x9f\x98\x80z", 3, 0},         // inside the first character: nothing before it
        {"\xe3\x80\x80\xe3\x80\x80", 4, 3},  // the second of two
        {"", 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_floor_boundary(c.text, c.pos), c.boundary) << c.text << " at " << c.pos;
}

TEST(Utf8, PrefixTakesWholeCharactersAndCountsABadByteAsOne) {
    struct Case {
        std::string text;
        std::size_t count;
        std::string prefix;
    };
    const Case cases[] = {
        {"abcdef", 3, "abc"},
        {"ab", 8, "ab"},
        {"", 2, ""},
        {"abc", 0, ""},
        {"\xc3\xa9t\xc3\xa9", 2, "\xc3\xa9t"},
        {"\xf0\x9f\x98\x80\xf0\x9f\x98\x80", 1, "\xf0\x9f\x98\x80"},
        // A lead byte without its continuation is one character, and so is the byte after it.
        {"\xc3"
         "ab",
         2,
         "\xc3"
         "a"},
        {"\xe2\x82", 1, "\xe2"},
        {"\xff\xfe"
         "a",
         2, "\xff\xfe"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_prefix(c.text, c.count), c.prefix) << c.text << " " << c.count;
}

}  // namespace
}  // namespace vlx
