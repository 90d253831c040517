// Environment variables.
#include <gtest/gtest.h>

#include "scoped_env.h"
#include "util/env.h"

namespace vlx {
namespace {

// The readers get stricter in turn: env_raw returns the bytes as set, env_text also needs valid
// UTF-8, and env_setting also refuses an empty value.
TEST(Env, SettingNeedsPresentNonEmptyUnicode) {
    test::ScopedEnv env;
    // The byte 0xff can't occur in UTF-8, so this variable is present and readable raw, yet has no
    // text.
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
