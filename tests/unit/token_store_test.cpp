// The token store.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "config/resolution.h"
#include "config/token_store.h"
#include "scoped_env.h"
#include "sign_in_state.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

using test::SignInState;

namespace fs = std::filesystem;

using TokenStoreTest = SignInState;

// Covers where tokens are kept and which ones are accepted, comparing exact messages and the bytes
// of auth.json. VELLIX_KEYRING decides the store first, then config.json, and the file is used
// only if one of them asks for it. The later tests make no choice themselves and count on the
// fixture to have them work on auth.json. Saving does not check a token; reading does, so a bad
// one shows up when it is about to be used.
TEST_F(TokenStoreTest, ChoiceOfStore) {
    struct Case {
        std::optional<std::string> variable;
        std::optional<std::string> config;
        bool file;
    };
    // Only the exact text "0" selects the file: " 0" is not trimmed. An empty variable still
    // decides, since the row with "" gives false although its config.json alone would give true.
    const Case cases[] = {
        {"0", R"({"version":"1","keyring":true})", true},
        {"1", R"({"version":"1","keyring":false})", false},
        {"", R"({"version":"1","keyring":false})", false},
        {" 0", std::nullopt, false},
        {std::nullopt, R"({"version":"1","keyring":false})", true},
        {std::nullopt, R"({"version":"1","keyring":true})", false},
        {std::nullopt, std::nullopt, false},
        {"0", "not json", true},  // config.json is not read when the variable decides
    };
    for (const auto& c : cases) {
        if (c.variable) {
            env_.set("VELLIX_KEYRING", *c.variable);
        } else {
            // Unset and not set to "", because an empty value would overrule config.json.
            env_.unset("VELLIX_KEYRING");
        }
        // A config.json left from the row before would otherwise decide the rows that have none.
        fs::remove(path("config.json"));
        if (c.config) write("config.json", *c.config);
        auto file = use_file_auth_store();
        ASSERT_TRUE(file.ok()) << c.variable.value_or("<unset>");
        EXPECT_EQ(*file, c.file) << c.variable.value_or("<unset>") << " " << c.config.value_or("<none>");
    }

    env_.unset("VELLIX_KEYRING");
    write("config.json", "not json");
    // The choice of store is part of each load, so a broken config.json is reported and no store
    // is assumed in its place.
    auto failed = load_token("w1");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), "Failed to parse config.json");
}

TEST_F(TokenStoreTest, FileStoreRoundTripsPrivately) {
    auto none = load_token("w1");
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(*none, std::nullopt);
    // Looking up a token must not create the file.
    EXPECT_FALSE(exists("auth.json"));

    ASSERT_TRUE(delete_token("w1").ok());  // deleting nothing writes an empty object
    EXPECT_EQ(read("auth.json"), "{}");

    // A file someone made readable by others becomes private on the next save.
    ::chmod(path("auth.json").c_str(), 0644);
    ASSERT_TRUE(store_token("w1", "first").ok());
    ASSERT_TRUE(store_token("w1", "second").ok());
    ASSERT_TRUE(store_token("w2", "other").ok());
    // A second save for the same workspace replaces its token, and other workspaces keep theirs.
    // The file is indented by two spaces and has no line break at the end.
    EXPECT_EQ(read("auth.json"), "{\n  \"w1\": \"second\",\n  \"w2\": \"other\"\n}");
    struct stat st {};
    ASSERT_EQ(::stat(path("auth.json").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds, leaving the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(load_token("w1")->value_or(""), "second");

    ASSERT_TRUE(delete_token("w1").ok());
    EXPECT_EQ(*load_token("w1"), std::nullopt);
    EXPECT_EQ(load_token("w2")->value_or(""), "other");
}

TEST_F(TokenStoreTest, BadAuthFile) {
    // With a repeated key the last value wins.
    write("auth.json", R"({"w1":"a","w1":"later"})");
    EXPECT_EQ(load_token("w1")->value_or(""), "later");

    // A value that is not a string, a top level that is not an object, and text after the first
    // object. One bad part makes the whole file unreadable.
    for (const char* text : {R"({"w1":1})", R"(["w1"])", R"({"w1":"a"} {})"}) {
        write("auth.json", text);
        auto loaded = load_token("w1");
        ASSERT_FALSE(loaded.ok()) << text;
        EXPECT_EQ(loaded.error().message(), "Failed to parse auth.json");
        auto stored = store_token("w1", "t");
        ASSERT_FALSE(stored.ok());
        // Saving reads the file first in order to keep the other workspaces, so a file it cannot
        // read must stay untouched or their tokens would be lost.
        EXPECT_EQ(read("auth.json"), text);  // nothing written after a failed load
    }
}

// A token is non-empty visible ASCII wherever it enters: refused otherwise, without being shown.
TEST_F(TokenStoreTest, TokensMustBeNonEmptyVisibleAscii) {
    // The bound is 16384 bytes and is itself allowed; one byte more is refused.
    const std::string at_bound(16 * 1024, 'a');
    const std::string over_bound = at_bound + "a";
    // "!" and "~" are the first and last visible ASCII characters, 0x21 and 0x7e, so that entry
    // tests both ends of the range.
    for (std::string_view good : {std::string_view("secret_abc.DEF-123~+/="), std::string_view("!~"),
                                  std::string_view("x"), std::string_view(at_bound)})
        EXPECT_TRUE(check_token(good, "x", "h").ok()) << good.size();
    const std::string not_visible = " holds characters that are not visible ASCII.";
    // Dropping one letter and adding a space keeps the length at 16385, so the token breaks both
    // rules. The length must be the one reported.
    const std::string over_bound_spaced = over_bound.substr(1) + " ";
    // The tokens with a NUL give their length, because a view made from a plain literal would end
    // before it: the first would be empty and the second would pass as "nul".
    const std::pair<std::string_view, std::string> bad[] = {
        {"", " is empty."},
        {over_bound, " is longer than 16384 bytes."},
        {over_bound_spaced, " is longer than 16384 bytes."},
        {" ", not_visible},
        {"two words", not_visible},
        {"tab\tbed", not_visible},
        {"line\n", not_visible},
        {std::string_view("\0", 1), not_visible},
        {std::string_view("nul\0", 4), not_visible},
        {"del\x7f", not_visible},
        {"c1\xc2\x9b", not_visible},
        {"caf\xc3\xa9", not_visible},
        {"esc\x1b[2J", not_visible},
        {"\xff", not_visible},
    };
    for (const auto& [token, fault] : bad) {
        // The second argument names the source inside the message, and the third comes back
        // unchanged as the hint.
        Status checked = check_token(token, "the login answer", "Run `vlx login` again.");
        ASSERT_FALSE(checked.ok()) << token;
        EXPECT_EQ(checked.error().kind(), CliError::Kind::Auth);
        EXPECT_EQ(checked.error().message(), "The token in the login answer" + fault) << token;
        EXPECT_EQ(checked.error().hint(), "Run `vlx login` again.");
    }

    // The saved token and VELLIX_API_TOKEN are checked as they are read.
    ASSERT_TRUE(store_token("w1", "bad token").ok());
    auto saved = load_token("w1");
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message(), "The token in auth.json for workspace w1" + not_visible);
    EXPECT_EQ(saved.error().hint(), "Run `vlx logout`, then `vlx login` to save a new token.");
    env_.set("VELLIX_API_TOKEN", "env\ttoken");
    // The bad saved token is still in auth.json, yet the message names the variable, so the
    // variable is looked at first.
    auto from_env = saved_token_for_workspace("w1");
    ASSERT_FALSE(from_env.ok());
    EXPECT_EQ(from_env.error().message(), "The token in VELLIX_API_TOKEN" + not_visible);
    EXPECT_EQ(from_env.error().hint(), "Set VELLIX_API_TOKEN to the token alone, without spaces or line breaks.");
    env_.set("VELLIX_API_TOKEN", "env-token");
    EXPECT_EQ(env_api_token()->value_or(""), "env-token");

    // An empty saved token is no sign-in, and an empty VELLIX_API_TOKEN is unset: the workspace
    // has no token, as if nothing were saved.
    write("auth.json", R"({"w1":"","w2":"other"})");
    env_.set("VELLIX_API_TOKEN", "");
    EXPECT_EQ(*env_api_token(), std::nullopt);
    auto empty = load_token("w1");
    ASSERT_TRUE(empty.ok()) << empty.error().message();
    EXPECT_EQ(*empty, std::nullopt);
    auto none = saved_token_for_workspace("w1");
    // A missing token is an error here, while load_token reports the same state as an empty
    // optional.
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().message(), "No auth token found for the current workspace.");
    EXPECT_EQ(load_token("w2")->value_or(""), "other");
}

}  // namespace
}  // namespace vlx
