/*
 * Checks the UTF-8 validator and the ways of reading an environment variable, which differ in what
 * they accept. Presence and the raw read take any value that is set, the text read refuses bytes
 * that are not valid UTF-8, and the setting read also treats an empty value as absent.
 */
#include "util/env.h"

#include <gtest/gtest.h>

#include "scoped_env.h"
#include "util/utf8.h"

namespace vlx {
namespace {

TEST(Utf8, Validity) {
    struct Case {
        std::string text;
        bool valid;
    };
    // The pair f4 8f bf bf and f4 90 80 80 marks the upper limit: the last code point and the one
    // right after it.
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

TEST(Env, SettingNeedsPresentNonEmptyUnicode) {
    test::ScopedEnv env;
    // The four variables cover the cases that matter: not set, set but empty, ordinary text, and a
    // value with a byte that is never valid in UTF-8.
    env.unset("VLX_T_ABSENT").set("VLX_T_EMPTY", "").set("VLX_T_VALUE", "abc").set("VLX_T_BAD", "a\xff");

    EXPECT_FALSE(env_present("VLX_T_ABSENT"));
    EXPECT_TRUE(env_present("VLX_T_EMPTY"));
    EXPECT_TRUE(env_present("VLX_T_BAD"));

    EXPECT_EQ(env_raw("VLX_T_ABSENT"), std::nullopt);
    EXPECT_EQ(env_raw("VLX_T_EMPTY"), "");
    EXPECT_EQ(env_raw("VLX_T_BAD"), "a\xff");

    EXPECT_EQ(env_text("VLX_T_EMPTY"), "");
    EXPECT_EQ(env_text("VLX_T_BAD"), std::nullopt);
    EXPECT_EQ(env_text("VLX_T_VALUE"), "abc");

    EXPECT_EQ(env_setting("VLX_T_ABSENT"), std::nullopt);
    EXPECT_EQ(env_setting("VLX_T_EMPTY"), std::nullopt);
    EXPECT_EQ(env_setting("VLX_T_BAD"), std::nullopt);
    EXPECT_EQ(env_setting("VLX_T_VALUE"), "abc");
}

}  // namespace
}  // namespace vlx
