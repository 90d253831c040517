// UTF-8 validity.

#include <gtest/gtest.h>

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
        {"\xc3\xa9t\xc3\xa9", true},          // é
        {"\xe2\x9c\x94", true},               // ✔
        {"\xf0\x9f\x98\x80", true},           // U+1F600
        {"\xf4\x8f\xbf\xbf", true},           // U+10FFFF
        {"\xff", false},                      // never valid
        {"\x80", false},                      // lone continuation
        {"\xc3", false},                      // truncated
        {"\xe2\x9c", false},                  // truncated
        {"\xc0\xaf", false},                  // overlong '/'
        {"\xe0\x80\xaf", false},              // overlong
        {"\xed\xa0\x80", false},              // surrogate U+D800
        {"\xf4\x90\x80\x80", false},          // above U+10FFFF
        {"ok\xc3(", false},                   // bad continuation
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace vlx
