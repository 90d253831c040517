#include <gtest/gtest.h>

#include "util/unicode_case.h"

namespace vlx {
namespace {

TEST(UnicodeCase, UpperAndLowerByCharacter) {
    EXPECT_EQ(to_upper_unicode("needs_configuration"), "NEEDS_CONFIGURATION");
    EXPECT_EQ(to_upper_unicode("énergie straße"), "ÉNERGIE STRASSE");
    EXPECT_EQ(to_upper_unicode("a\xff" "b"), "A\xff" "B");  // an invalid byte is kept
    EXPECT_EQ(to_lower_unicode("ÉTAT"), "état");
}

}  // namespace
}  // namespace vlx
