// The pending login.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "config/pending_login.h"
#include "config/resolution.h"
#include "sign_in_state.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

using test::SignInState;

using PendingLoginTest = SignInState;

// Begins without a cache directory. Loading then gives an empty value and removing succeeds, and
// neither creates the directory; saving does.
TEST_F(PendingLoginTest, SavesIntoTheCreatedCacheDirectoryAndLoadsBack) {
    auto none = PendingLogin::load();
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(*none, std::nullopt);
    ASSERT_TRUE(PendingLogin::remove("sess-1").ok());
    EXPECT_FALSE(exists("cache"));

    // Taken before saving to give a lower bound, as the exact second is not known. The expected
    // file text below uses the loaded time for the same reason.
    std::uint64_t before = unix_now_seconds();
    ASSERT_TRUE(PendingLogin::save("sess-1").ok());
    auto loaded = PendingLogin::load();
    ASSERT_TRUE(loaded.ok() && loaded->has_value());
    EXPECT_EQ((*loaded)->session_id, "sess-1");
    EXPECT_GE((*loaded)->issued_at, before);
    EXPECT_EQ(read("cache/pending-login.json"),
              "{\n  \"sessionId\": \"sess-1\",\n  \"issuedAt\": " + std::to_string((*loaded)->issued_at) + "\n}");

    ASSERT_TRUE(PendingLogin::remove("sess-1").ok());
    EXPECT_FALSE(exists("cache/pending-login.json"));
}

// A poll removes only the session it redeemed: one that a later login saved meanwhile stays.
TEST_F(PendingLoginTest, RemovesOnlyTheSessionItWasGiven) {
    ASSERT_TRUE(PendingLogin::save("sess-A").ok());
    // The second save replaces the first, as there is a single record. Removing "sess-A" then
    // finds another session and succeeds without touching the file.
    ASSERT_TRUE(PendingLogin::save("sess-B").ok());
    ASSERT_TRUE(PendingLogin::remove("sess-A").ok());
    auto loaded = PendingLogin::load();
    ASSERT_TRUE(loaded.ok() && loaded->has_value());
    EXPECT_EQ((*loaded)->session_id, "sess-B");
    ASSERT_TRUE(PendingLogin::remove("sess-B").ok());
    EXPECT_FALSE(exists("cache/pending-login.json"));
}

TEST_F(PendingLoginTest, ReadingRules) {
    // Key order does not matter and unknown keys are ignored.
    write("cache/pending-login.json", R"({"environment":"dev","issuedAt":5,"sessionId":"s"})");
    EXPECT_EQ(PendingLogin::load()->value(), (PendingLogin{"s", 5}));
    // The record may also be an array in field order. The number is 2^64 - 1, which must not pass
    // through a signed or floating type.
    write("cache/pending-login.json", R"(["s", 18446744073709551615])");
    EXPECT_EQ(PendingLogin::load()->value(), (PendingLogin{"s", 18446744073709551615ull}));

    // An empty file is a parse error, unlike a missing one.
    for (const char* text : {R"({"sessionId":"s","issuedAt":-1})", R"({"sessionId":"s","issuedAt":1.5})",
                             R"({"sessionId":"s","issuedAt":"12"})", R"({"sessionId":"s"})", ""}) {
        write("cache/pending-login.json", text);
        auto loaded = PendingLogin::load();
        ASSERT_FALSE(loaded.ok()) << text;
        EXPECT_EQ(loaded.error().message(), "Failed to parse pending-login.json");
        EXPECT_EQ(loaded.error().kind(), CliError::Kind::Json);
    }
}

TEST(PendingLoginAge, StaleAfterSixHundredSeconds) {
    const std::uint64_t now = 1'000'000;
    EXPECT_FALSE(PendingLogin::is_stale({"s", now - 600}, now));
    EXPECT_TRUE(PendingLogin::is_stale({"s", now - 601}, now));
    // Here now - issued_at would wrap around in unsigned arithmetic and look like a huge age, so a
    // later time has to be handled separately.
    EXPECT_FALSE(PendingLogin::is_stale({"s", now + 5000}, now));  // a clock set back
    EXPECT_TRUE(PendingLogin::is_stale({"s", 0}, now));
}

}  // namespace
}  // namespace vlx
