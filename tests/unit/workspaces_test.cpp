// The workspaces cache.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "config/resolution.h"
#include "config/workspaces.h"
#include "sign_in_state.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

using test::SignInState;

using WorkspacesCacheTest = SignInState;

// Exercises the per-environment list of workspaces kept in workspaces.json: listing, remembering
// and forgetting. The calls return results that are checked for success before their value is
// used, while the fixture's read, write and exists look at the raw file. Together the tests fix
// when the file is created, how entries are ordered and replaced, what survives a rewrite, and
// that a file that cannot be parsed is not overwritten.
TEST_F(WorkspacesCacheTest, MissingFileReadsEmptyAndForgetCreatesIt) {
    auto listed = cached_workspaces_for_environment(Environment::Prod);
    ASSERT_TRUE(listed.ok());
    EXPECT_TRUE(listed->empty());
    // Listing must not create the file. This has to be checked before the forget call below, which
    // does create it.
    EXPECT_FALSE(exists("workspaces.json"));

    // Forgetting returns the removed entries, so with nothing cached it succeeds with an empty
    // list and still writes the file.
    auto removed = forget_environment_workspaces(Environment::Prod);
    ASSERT_TRUE(removed.ok());
    EXPECT_TRUE(removed->empty());
    EXPECT_EQ(read("workspaces.json"), "{\n  \"version\": \"1\",\n  \"environments\": {}\n}");
}

TEST_F(WorkspacesCacheTest, RememberReplacesByIdAndListsSorted) {
    ASSERT_TRUE(remember_workspace(Environment::Prod, "w1", "old").ok());
    // Same ID as the call before, so the name changes from old to beta and no second entry
    // appears.
    ASSERT_TRUE(remember_workspace(Environment::Prod, "w1", "beta").ok());
    ASSERT_TRUE(remember_workspace(Environment::Prod, "w2", "alpha").ok());
    ASSERT_TRUE(remember_workspace(Environment::Prod, "w4", "Alpha").ok());
    ASSERT_TRUE(remember_workspace(Environment::Prod, "w3", "Alpha").ok());
    // IDs are unique only within an environment: this w1 leaves the prod w1 named beta.
    ASSERT_TRUE(remember_workspace(Environment::Dev, "w1", "dev name").ok());

    auto listed = cached_workspaces_for_environment(Environment::Prod);
    ASSERT_TRUE(listed.ok());
    // Order is by the bytes of the name, then by ID. Uppercase A sorts before lowercase a, so both
    // Alpha entries precede alpha, and w3 comes before w4 although w4 was remembered first.
    std::vector<WorkspaceEntry> expected{{"w3", "Alpha"}, {"w4", "Alpha"}, {"w2", "alpha"}, {"w1", "beta"}};
    EXPECT_EQ(*listed, expected);
    EXPECT_EQ(cached_workspaces_for_environment(Environment::Dev)->size(), 1u);
    // rfind with position 0 can match only at the start, so a result of 0 means the file begins
    // with this text. Dev comes first although prod was remembered earlier.
    EXPECT_EQ(read("workspaces.json")
                  .rfind("{\n  \"version\": \"1\",\n  \"environments\": {\n    \"dev\": {\n"
                         "      \"w1\": {\n        \"id\": \"w1\",\n        \"name\": \"dev name\"\n",
                         0),
              0u);

    auto removed = forget_environment_workspaces(Environment::Prod);
    ASSERT_TRUE(removed.ok());
    EXPECT_EQ(removed->size(), 4u);
    EXPECT_TRUE(cached_workspaces_for_environment(Environment::Prod)->empty());
    EXPECT_EQ(cached_workspaces_for_environment(Environment::Dev)->size(), 1u);
}

TEST_F(WorkspacesCacheTest, KeepsUnknownVersionAndForeignKeys) {
    // Version 7 and the qa environment must survive a rewrite, while the unknown top-level key
    // extra is dropped.
    write("workspaces.json", R"({"version":"7","extra":1,"environments":{"qa":{"x":{"id":"x","name":"X"}},)"
                             R"("prod":{"key":{"id":"real","name":"N"}}}})");
    auto listed = cached_workspaces_for_environment(Environment::Prod);
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(*listed, (std::vector<WorkspaceEntry>{{"real", "N"}}));  // the entry's id, not its key
    // Changing dev rewrites the whole file, which shows what a load and save does to the parts not
    // being changed.
    ASSERT_TRUE(remember_workspace(Environment::Dev, "d", "D").ok());
    std::string text = read("workspaces.json");
    EXPECT_NE(text.find("\"version\": \"7\""), std::string::npos);
    EXPECT_NE(text.find("\"qa\""), std::string::npos);
    // The entry stays under its original key even though its ID differs; a rewrite does not rename
    // it.
    EXPECT_NE(text.find("\"key\": {\n        \"id\": \"real\""), std::string::npos);
    EXPECT_EQ(text.find("extra"), std::string::npos);
}

TEST_F(WorkspacesCacheTest, BadFilesFailToParseAndAreLeftAlone) {
    // In turn: no version, an entry without a name, an empty file, and text after a complete
    // document. An empty file is an error, unlike a missing one, which reads as an empty list.
    for (const char* text : {R"({"environments":{}})", R"({"version":"1","environments":{"prod":{"w":{"id":"w"}}}})",
                             "", "{\"version\":\"1\",\"environments\":{}} x"}) {
        write("workspaces.json", text);
        auto forgot = forget_environment_workspaces(Environment::Prod);
        ASSERT_FALSE(forgot.ok()) << text;
        EXPECT_EQ(forgot.error().message(), "Failed to parse workspaces.json");
        EXPECT_EQ(forgot.error().kind(), CliError::Kind::Json);
        auto remembered = remember_workspace(Environment::Prod, "w", "n");
        ASSERT_FALSE(remembered.ok());
        EXPECT_EQ(remembered.error().message(), "Failed to parse workspaces.json");
        // Both calls have failed by now, and the file must still hold the exact bytes written
        // above.
        EXPECT_EQ(read("workspaces.json"), text);
    }
}

}  // namespace
}  // namespace vlx
