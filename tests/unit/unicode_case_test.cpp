/*
 * Checks case mapping of UTF-8 text, the reduction of text to its lowered alphabetic and numeric
 * characters, and the lookup that decides what is alphabetic. The text functions are compared with
 * fixed examples, including bytes that are not valid UTF-8. The range table is first checked for
 * its shape, then the lookup is compared with utf8proc's categories over all code points and
 * probed at both ends of each range.
 */
#include <gtest/gtest.h>

#include <utf8proc.h>

#include <cstdio>
#include <string>

#include "util/unicode_alphabetic.h"
#include "util/unicode_case.h"

namespace vlx {
namespace {

// Pads to at least four digits. The longest result, for a full 32-bit value, is 10 characters and
// the terminator, so 16 is enough.
std::string hex(char32_t cp) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
    return text;
}

TEST(UnicodeCase, UpperAndLowerByCharacter) {
    EXPECT_EQ(to_upper_unicode("needs_configuration"), "NEEDS_CONFIGURATION");
    // The mapping can lengthen the text: one ß becomes two letters.
    EXPECT_EQ(to_upper_unicode("énergie straße"), "ÉNERGIE STRASSE");
    EXPECT_EQ(to_upper_unicode("a\xff"
                               "b"),
              "A\xff"
              "B");  // an invalid byte is kept
    EXPECT_EQ(to_lower_unicode("ÉTAT"), "état");
}

TEST(UnicodeCase, AlphanumericFormKeepsAlphabeticAndNumericCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"Customer ID", "customerid"},
        {"CUSTOMER-id_2", "customerid2"},
        {"काम", "काम"},  // the vowel sign U+093E is alphabetic, not a letter
        {"कम", "कम"},
        {"n-Ⓐ-m", "nⓐm"},    // a circled letter, lowered
        {"Ⅻ ½ ٣", "ⅻ½٣"},    // letter numbers, other numbers, other digits
        {"a\u0301b", "ab"},  // a combining accent is neither
        {"x\xff"
         "y€!",
         "xy"},  // invalid bytes, symbols and punctuation go
    };
    for (const auto& [text, form] : cases) EXPECT_EQ(alphanumeric_lower_unicode(text), form) << text;
    // Dropping the vowel sign would make these two different words compare equal; circled letters
    // raise the same question below.
    EXPECT_NE(alphanumeric_lower_unicode("कम"), alphanumeric_lower_unicode("काम"));
    EXPECT_NE(alphanumeric_lower_unicode("n-ⓐ-m"), alphanumeric_lower_unicode("nm"));
}

TEST(UnicodeAlphabetic, TableIsSortedMergedAndCoversEveryLetter) {
    auto ranges = alphabetic_ranges();
    // Stops the test on a nearly empty table, and so also makes back() below valid.
    ASSERT_GT(ranges.size(), 100u);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_LE(ranges[i].first, ranges[i].last) << i;
        if (i > 0) {
            // At least one code point must lie between two ranges: after 41-5A, a range starting
            // at 5B should have been merged. The edge test below relies on this gap.
            EXPECT_GT(ranges[i].first, ranges[i - 1].last + 1) << i;  // disjoint, not adjacent
        }
    }
    EXPECT_LE(ranges.back().last, 0x10FFFFu);
    // Alphabetic holds every letter and letter number, whatever the lookup's edges.
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        // ASSERT ends the walk at the first wrong code point instead of printing one failure for
        // each.
        switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
            case UTF8PROC_CATEGORY_LU:
            case UTF8PROC_CATEGORY_LL:
            case UTF8PROC_CATEGORY_LT:
            case UTF8PROC_CATEGORY_LM:
            case UTF8PROC_CATEGORY_LO:
            case UTF8PROC_CATEGORY_NL: ASSERT_TRUE(is_alphabetic(cp)) << hex(cp); break;
            case UTF8PROC_CATEGORY_ND:
            case UTF8PROC_CATEGORY_PD:
            case UTF8PROC_CATEGORY_ZS: ASSERT_FALSE(is_alphabetic(cp)) << hex(cp); break;
            // Other categories are mixed, so nothing is asserted: the mark U+0345 and the symbol
            // U+24B6 are alphabetic, many of their kind are not.
            default: break;
        }
    }
}

TEST(UnicodeAlphabetic, LookupAtTheEdgesOfRanges) {
    for (const auto& range : alphabetic_ranges()) {
        EXPECT_TRUE(is_alphabetic(range.first)) << hex(range.first);
        EXPECT_TRUE(is_alphabetic(range.last)) << hex(range.last);
        EXPECT_FALSE(is_alphabetic(range.first - 1)) << hex(range.first);
        EXPECT_FALSE(is_alphabetic(range.last + 1)) << hex(range.last);
    }
    // The last two values lie beyond Unicode's end at 10FFFF; the lookup must answer false for
    // them too.
    const std::pair<char32_t, bool> cases[] = {
        {0, false},      {U'@', false},    {U'A', true},      {U'Z', true},      {U'[', false},
        {0x093E, true},  {0x0345, true},   {0x24B6, true},    {0x24D0, true},    {0x2460, false},
        {0x323AF, true}, {0x323B0, false}, {0x10FFFF, false}, {0x110000, false}, {0xFFFFFFFF, false},
    };
    for (const auto& [cp, alphabetic] : cases) EXPECT_EQ(is_alphabetic(cp), alphabetic) << hex(cp);
}

}  // namespace
}  // namespace vlx
