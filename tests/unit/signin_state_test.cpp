// Sign-in state: workspaces.json, the file token store (auth.json), the
// pending login record, and workspace and token resolution.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "config/pending_login.h"
#include "config/resolution.h"
#include "config/token_store.h"
#include "config/workspaces.h"
#include "fd_capture.h"
#include "scoped_env.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

namespace fs = std::filesystem;

// A fresh VELLIX_HOME and none of the sign-in variables.
class SignInState : public ::testing::Test {
protected:
    // VELLIX_KEYRING is saved twice, once by the loop and once by the later `set`. That is
    // harmless because ScopedEnv restores in reverse order, so the value from before the test is
    // written back last.
    SignInState() {
        for (const char* name : {"VELLIX_KEYRING", "VELLIX_WORKSPACE_ID", "VELLIX_API_TOKEN", "CODEX_CI",
                                 "CODEX_SANDBOX", "VELLIX_BASE_URL"}) {
            env_.unset(name);
        }
        env_.set("VELLIX_HOME", dir_.path().string());
        // "0" selects the file store, so the token tests read and write auth.json under the
        // temporary home and leave the machine's keyring alone.
        env_.set("VELLIX_KEYRING", "0");
        env_.set("NO_COLOR", "1");
    }
    fs::path path(const std::string& name) const { return dir_.path() / name; }
    void write(const std::string& name, std::string_view text) const { test::write_file(path(name), text); }
    std::string read(const std::string& name) const { return test::read_file(path(name)); }
    bool exists(const std::string& name) const { return fs::exists(path(name)); }

    // Must stay above `env_`: members are destroyed in reverse, so VELLIX_HOME stops naming this
    // directory before the directory is removed.
    test::TempDir dir_;
    test::ScopedEnv env_;
};

// ---------------------------------------------------------------------------
// workspaces.json

using WorkspacesCacheTest = SignInState;

// Reading must not create the file, while forgetting writes it even when there was nothing to
// forget.
TEST_F(WorkspacesCacheTest, MissingFileReadsEmptyAndForgetCreatesIt) {
    auto listed = cached_workspaces_for_environment(Environment::Prod);
    ASSERT_TRUE(listed.ok());
    EXPECT_TRUE(listed->empty());
    EXPECT_FALSE(exists("workspaces.json"));

    auto removed = forget_environment_workspaces(Environment::Prod);
    ASSERT_TRUE(removed.ok());
    EXPECT_TRUE(removed->empty());
    EXPECT_EQ(read("workspaces.json"), "{\n  \"version\": \"1\",\n  \"environments\": {}\n}");
}

// Covers replacement by id, the sort order and the separation of environments. The second save of
// w1 overwrites "old", and the dev entry with the same id stays apart from the prod one.
TEST_F(WorkspacesCacheTest, RememberReplacesByIdAndListsSorted) {
    ASSERT_TRUE(remember_workspace(Environment::Prod, "w1", "old").ok());
    ASSERT_TRUE(remember_workspace(Environment::Prod, "w1", "beta").ok());
    ASSERT_TRUE(remember_workspace(Environment::Prod, "w2", "alpha").ok());
    // Two workspaces share the name "Alpha" and the larger id is saved first, so the expected w3
    // before w4 can only come from a tie-break on id.
    ASSERT_TRUE(remember_workspace(Environment::Prod, "w4", "Alpha").ok());
    ASSERT_TRUE(remember_workspace(Environment::Prod, "w3", "Alpha").ok());
    ASSERT_TRUE(remember_workspace(Environment::Dev, "w1", "dev name").ok());

    auto listed = cached_workspaces_for_environment(Environment::Prod);
    ASSERT_TRUE(listed.ok());
    // Names compare case-sensitively, with capitals first: "Alpha" comes before "alpha", and both
    // before "beta".
    std::vector<WorkspaceEntry> expected{{"w3", "Alpha"}, {"w4", "Alpha"}, {"w2", "alpha"}, {"w1", "beta"}};
    EXPECT_EQ(*listed, expected);
    EXPECT_EQ(cached_workspaces_for_environment(Environment::Dev)->size(), 1u);
    // `rfind` with position 0 can match only at the start, so this is a prefix test. It shows dev
    // written ahead of prod although prod was saved first, and leaves the rest of the entry
    // unchecked.
    EXPECT_EQ(read("workspaces.json").rfind("{\n  \"version\": \"1\",\n  \"environments\": {\n    \"dev\": {\n"
                                            "      \"w1\": {\n        \"id\": \"w1\",\n        \"name\": \"dev name\"\n",
                                            0),
              0u);

    // Forgetting returns the entries it removed, 4 here because w1 was replaced and not added
    // twice, and it leaves dev alone.
    auto removed = forget_environment_workspaces(Environment::Prod);
    ASSERT_TRUE(removed.ok());
    EXPECT_EQ(removed->size(), 4u);
    EXPECT_TRUE(cached_workspaces_for_environment(Environment::Prod)->empty());
    EXPECT_EQ(cached_workspaces_for_environment(Environment::Dev)->size(), 1u);
}

// A rewrite must carry over a version, an environment and an entry key that this code did not
// write. Only the unknown top-level key `extra` is lost.
TEST_F(WorkspacesCacheTest, KeepsUnknownVersionAndForeignKeys) {
    write("workspaces.json",
          R"({"version":"7","extra":1,"environments":{"qa":{"x":{"id":"x","name":"X"}},)"
          R"("prod":{"key":{"id":"real","name":"N"}}}})");
    auto listed = cached_workspaces_for_environment(Environment::Prod);
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(*listed, (std::vector<WorkspaceEntry>{{"real", "N"}}));  // the entry's id, not its key
    // Saving into dev forces the whole file to be written again, which is what puts the foreign
    // prod and qa content to the test.
    ASSERT_TRUE(remember_workspace(Environment::Dev, "d", "D").ok());
    std::string text = read("workspaces.json");
    EXPECT_NE(text.find("\"version\": \"7\""), std::string::npos);
    EXPECT_NE(text.find("\"qa\""), std::string::npos);
    EXPECT_NE(text.find("\"key\": {\n        \"id\": \"real\""), std::string::npos);
    EXPECT_EQ(text.find("extra"), std::string::npos);
}

TEST_F(WorkspacesCacheTest, BadFilesFailToParseAndAreLeftAlone) {
    // In order: no version, an entry without a name, an empty file, and text after the closing
    // brace. An empty file is an error, unlike a missing one, which reads as no workspaces.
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
        // Both calls load before they write, so a file that cannot be parsed keeps its bytes and
        // the user can still repair it.
        EXPECT_EQ(read("workspaces.json"), text);
    }
}

// ---------------------------------------------------------------------------
// Token store: the choice and the file store

using TokenStoreTest = SignInState;

// A set variable decides alone: exactly "0" picks the file store, and other values, even "" or "
// 0", pick the keyring. When it is unset, `keyring` in config.json decides, and with neither the
// keyring is used.
TEST_F(TokenStoreTest, ChoiceOfStore) {
    struct Case {
        std::optional<std::string> variable;
        std::optional<std::string> config;
        bool file;
    };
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
            env_.unset("VELLIX_KEYRING");
        }
        // Clears the config of the previous case, which would otherwise decide a case that has
        // none. Removing a file that is not there is no error.
        fs::remove(path("config.json"));
        if (c.config) write("config.json", *c.config);
        auto file = use_file_auth_store();
        // For the last case this also proves that config.json was left unread, since parsing "not
        // json" would have failed.
        ASSERT_TRUE(file.ok()) << c.variable.value_or("<unset>");
        EXPECT_EQ(*file, c.file) << c.variable.value_or("<unset>") << " " << c.config.value_or("<none>");
    }

    // The last case left the variable at "0". With it unset, config.json has to be read, and its
    // parse error surfaces through `load_token` before any store is used.
    env_.unset("VELLIX_KEYRING");
    write("config.json", "not json");
    auto failed = load_token("w1");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), "Failed to parse config.json");
}

// Follows auth.json from absent to two tokens and back to one. Loading does not create the file, a
// second save under the same id replaces the first, and deleting w1 leaves w2 in place.
TEST_F(TokenStoreTest, FileStoreRoundTripsPrivately) {
    auto none = load_token("w1");
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(*none, std::nullopt);
    EXPECT_FALSE(exists("auth.json"));

    ASSERT_TRUE(delete_token("w1").ok());  // deleting nothing writes an empty object
    EXPECT_EQ(read("auth.json"), "{}");

    // A file someone made readable by others becomes private on the next save.
    ::chmod(path("auth.json").c_str(), 0644);
    ASSERT_TRUE(store_token("w1", "first").ok());
    ASSERT_TRUE(store_token("w1", "second").ok());
    ASSERT_TRUE(store_token("w2", "other").ok());
    EXPECT_EQ(read("auth.json"), "{\n  \"w1\": \"second\",\n  \"w2\": \"other\"\n}");
    struct stat st {};
    ASSERT_EQ(::stat(path("auth.json").c_str(), &st), 0);
    // The mask drops the file type bits of `st_mode` and keeps the permissions: 0644 before the
    // saves has become 0600, readable and writable by the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The arrow reaches through the result to the optional inside it. `value_or` turns a missing
    // token into "", so the comparison fails instead of reading an empty optional.
    EXPECT_EQ(load_token("w1")->value_or(""), "second");

    ASSERT_TRUE(delete_token("w1").ok());
    EXPECT_EQ(*load_token("w1"), std::nullopt);
    EXPECT_EQ(load_token("w2")->value_or(""), "other");
}

TEST_F(TokenStoreTest, BadAuthFile) {
    // A repeated key is accepted and the later value wins.
    write("auth.json", R"({"w1":"a","w1":"later"})");
    EXPECT_EQ(load_token("w1")->value_or(""), "later");

    // A token that is not a string, an array in place of the object, and a second value after the
    // first each make the whole file unreadable.
    for (const char* text : {R"({"w1":1})", R"(["w1"])", R"({"w1":"a"} {})"}) {
        write("auth.json", text);
        auto loaded = load_token("w1");
        ASSERT_FALSE(loaded.ok()) << text;
        EXPECT_EQ(loaded.error().message(), "Failed to parse auth.json");
        // Saving has to load the other workspaces' tokens first, so it fails with them instead of
        // overwriting the file with a single entry.
        auto stored = store_token("w1", "t");
        ASSERT_FALSE(stored.ok());
        EXPECT_EQ(read("auth.json"), text);  // nothing written after a failed load
    }
}

// A token is visible ASCII wherever it enters: refused otherwise, without being shown.
TEST_F(TokenStoreTest, TokensMustBeVisibleAscii) {
    // "!" and "~" are the two ends of the visible range, 0x21 and 0x7E. The empty token passes
    // too: this check judges characters, not presence.
    for (std::string_view good : {"", "secret_abc.DEF-123~+/=", "!~"})
        EXPECT_TRUE(check_token(good, "x", "h").ok()) << good;
    // The NUL case gives its length, because a view made from the bare literal would stop before
    // the NUL. 0x7F lies just above "~", and bytes from 0x80 up are refused whether or not they
    // form valid UTF-8.
    const std::string_view bad[] = {"two words", "tab\tbed",   "line\n",      std::string_view("nul\0", 4),
                                    "del\x7f",   "c1\xc2\x9b", "caf\xc3\xa9", "esc\x1b[2J",
                                    "\xff"};
    for (std::string_view token : bad) {
        // The second argument names the source inside the message and the third becomes the hint
        // unchanged, so each caller can say where the token came from and what to do.
        Status checked = check_token(token, "the login answer", "Run `vlx login` again.");
        ASSERT_FALSE(checked.ok()) << token;
        EXPECT_EQ(checked.error().kind(), CliError::Kind::Auth);
        EXPECT_EQ(checked.error().message(),
                  "The token in the login answer holds characters that are not visible ASCII.");
        EXPECT_EQ(checked.error().hint(), "Run `vlx login` again.");
    }

    // The saved token and VELLIX_API_TOKEN are checked as they are read.
    ASSERT_TRUE(store_token("w1", "bad token").ok());
    // The save above succeeded, so the check happens on loading and its message names both the
    // file and the workspace.
    auto saved = load_token("w1");
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message(),
              "The token in auth.json for workspace w1 holds characters that are not visible ASCII.");
    EXPECT_EQ(saved.error().hint(), "Run `vlx logout`, then `vlx login` to save a new token.");
    // The bad saved token for w1 is still there, yet the error names the variable: the environment
    // is consulted first, and its failure does not fall back to the store.
    env_.set("VELLIX_API_TOKEN", "env\ttoken");
    auto from_env = saved_token_for_workspace("w1");
    ASSERT_FALSE(from_env.ok());
    EXPECT_EQ(from_env.error().message(), "The token in VELLIX_API_TOKEN holds characters that are not visible ASCII.");
    EXPECT_EQ(from_env.error().hint(), "Set VELLIX_API_TOKEN to the token alone, without spaces or line breaks.");
    env_.set("VELLIX_API_TOKEN", "env-token");
    EXPECT_EQ(env_api_token()->value_or(""), "env-token");
}

// ---------------------------------------------------------------------------
// Pending login record

using PendingLoginTest = SignInState;

// Loading and removing with no record both succeed and leave the cache directory uncreated. Only
// saving makes it.
TEST_F(PendingLoginTest, SavesIntoTheCreatedCacheDirectoryAndLoadsBack) {
    auto none = PendingLogin::load();
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(*none, std::nullopt);
    ASSERT_TRUE(PendingLogin::remove().ok());
    EXPECT_FALSE(exists("cache"));

    // Taken before the save, so `issued_at` can be bounded from below without a fixed clock.
    std::uint64_t before = unix_now_seconds();
    ASSERT_TRUE(PendingLogin::save("sess-1").ok());
    auto loaded = PendingLogin::load();
    // Two layers are checked before the dereferences below: the load succeeded, and it found a
    // record.
    ASSERT_TRUE(loaded.ok() && loaded->has_value());
    EXPECT_EQ((*loaded)->session_id, "sess-1");
    EXPECT_GE((*loaded)->issued_at, before);
    EXPECT_EQ(read("cache/pending-login.json"),
              "{\n  \"sessionId\": \"sess-1\",\n  \"issuedAt\": " + std::to_string((*loaded)->issued_at) + "\n}");

    ASSERT_TRUE(PendingLogin::remove().ok());
    EXPECT_FALSE(exists("cache/pending-login.json"));
}

TEST_F(PendingLoginTest, ReadingRules) {
    // Keys may come in any order, and the unknown `environment` is ignored.
    write("cache/pending-login.json", R"({"environment":"dev","issuedAt":5,"sessionId":"s"})");
    EXPECT_EQ(PendingLogin::load()->value(), (PendingLogin{"s", 5}));
    // The record is also read from an array, by position. The number is 2^64 - 1, the largest
    // `issued_at` can hold, so it must not pass through a signed or floating type.
    write("cache/pending-login.json", R"(["s", 18446744073709551615])");
    EXPECT_EQ(PendingLogin::load()->value(), (PendingLogin{"s", 18446744073709551615ull}));

    // Negative, fractional, quoted and absent times are refused, not converted. An empty file is
    // an error here too, while a missing one means no pending login.
    for (const char* text : {R"({"sessionId":"s","issuedAt":-1})", R"({"sessionId":"s","issuedAt":1.5})",
                             R"({"sessionId":"s","issuedAt":"12"})", R"({"sessionId":"s"})", ""}) {
        write("cache/pending-login.json", text);
        auto loaded = PendingLogin::load();
        ASSERT_FALSE(loaded.ok()) << text;
        EXPECT_EQ(loaded.error().message(), "Failed to parse pending-login.json");
        EXPECT_EQ(loaded.error().kind(), CliError::Kind::Json);
    }
}

// The limit itself is still fresh: an age of 600 passes and 601 is stale.
TEST(PendingLoginAge, StaleAfterSixHundredSeconds) {
    const std::uint64_t now = 1'000'000;
    EXPECT_FALSE(PendingLogin::is_stale({"s", now - 600}, now));
    EXPECT_TRUE(PendingLogin::is_stale({"s", now - 601}, now));
    // The times are unsigned, so a plain `now - issued_at` would wrap to a huge age here and call
    // the record stale.
    EXPECT_FALSE(PendingLogin::is_stale({"s", now + 5000}, now));  // a clock set back
    EXPECT_TRUE(PendingLogin::is_stale({"s", 0}, now));
}

// ---------------------------------------------------------------------------
// Resolution

class ResolutionTest : public SignInState {
protected:
    // The base constructor has already pointed VELLIX_HOME at the temporary directory, so
    // config.json lands where the code looks for it. Prod has a default workspace, dev has an
    // empty one and stg has none, and the tests use all three.
    ResolutionTest() {
        write("config.json", R"({"version":"1","defaultWorkspaceIds":{"prod":"w-default","dev":""}})");
        write("project/workers.json", R"({"version":"1","environment":"dev","workspaceId":"w-project"})");
    }
    ExplicitConfigPath project() const { return path("project/workers.json"); }
    // Nothing is written at this path, so it stands for running outside a project.
    ExplicitConfigPath no_project() const { return path("nowhere/workers.json"); }
};

// The order is VELLIX_WORKSPACE_ID, then the project file, then the global default. The test
// removes the sources from the top down to reach each in turn.
TEST_F(ResolutionTest, WorkspacePrecedence) {
    auto resolved = resolve_workspace(Environment::Prod, ProjectConfig(project()));
    ASSERT_TRUE(resolved.ok());
    EXPECT_EQ(resolved->id, "w-project");  // a dev project still supplies its workspace under prod
    EXPECT_EQ(resolved->source, WorkspaceSource::WorkersConfig);

    env_.set("VELLIX_WORKSPACE_ID", "w-env");
    EXPECT_EQ(resolve_workspace(Environment::Prod, ProjectConfig(project()))->source, WorkspaceSource::Env);
    EXPECT_EQ(*resolve_workspace_id(Environment::Prod, ProjectConfig(project())), "w-env");
    // An empty variable counts as unset, so the project file decides again.
    env_.set("VELLIX_WORKSPACE_ID", "");
    EXPECT_EQ(*resolve_workspace_id(Environment::Prod, ProjectConfig(project())), "w-project");

    // An empty id in the project file is passed over as well. Each call builds a new
    // ProjectConfig, since one that had already read the file would still answer w-project.
    write("project/workers.json", R"({"version":"1","environment":"dev","workspaceId":""})");
    resolved = resolve_workspace(Environment::Prod, ProjectConfig(project()));
    EXPECT_EQ(resolved->id, "w-default");
    EXPECT_EQ(resolved->source, WorkspaceSource::GlobalDefault);
    EXPECT_EQ(resolve_workspace(Environment::Dev, ProjectConfig(project()))->id, "");  // taken as stored

    // Stg has no default and this path has no file, so every source is exhausted. The result is an
    // auth error with exit code 4.
    auto missing = resolve_workspace(Environment::Stg, ProjectConfig(no_project()));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind(), CliError::Kind::Auth);
    EXPECT_EQ(missing.error().exit_code(), 4);
    EXPECT_EQ(missing.error().message(), "No workspace selected.");
    EXPECT_EQ(missing.error().hint(), "Run `vlx login` first, or set VELLIX_WORKSPACE_ID.");
}

// A broken project file is reported with its path, and resolution does not slip past it to the
// global default, which could act on the wrong workspace.
TEST_F(ResolutionTest, BrokenProjectFileStopsResolutionButNotAnEnvironmentToken) {
    write("project/workers.json", "{");
    auto failed = resolve_workspace(Environment::Prod, ProjectConfig(project()));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), "Failed to parse " + project()->string());

    env_.set("VELLIX_API_TOKEN", "env-token");
    // A token from the environment belongs to no particular workspace, so the project file is not
    // needed to find it.
    EXPECT_EQ(*resolve_api_token(Environment::Prod, ProjectConfig(project())), "env-token");
    // Credentials also need a workspace id. None is passed in, so the broken file matters again
    // despite the token.
    EXPECT_FALSE(resolve_api_credentials(Environment::Prod, ProjectConfig(project()), std::nullopt).ok());
}

// One invocation reads its project file once: what the first resolution read (the file or the
// error) answers every later one, until the invocation saves another.
TEST_F(ResolutionTest, TheProjectFileIsReadOnceAndKeptTrueBySaving) {
    // The local variable hides the fixture method of the same name, hence `this->`.
    ProjectConfig project(this->project());
    EXPECT_EQ(*resolve_workspace_id(Environment::Prod, project), "w-project");
    // Breaks the file on disk: the next two lines can succeed only from what the first resolution
    // kept.
    write("project/workers.json", "{");
    EXPECT_EQ(*resolve_workspace_id(Environment::Prod, project), "w-project");
    EXPECT_EQ(project.load().value()->environment, Environment::Dev);

    WorkersLocalConfig saved{ConfigVersion::V1, Environment::Prod, std::nullopt, "w-saved", "wk", std::nullopt};
    ASSERT_TRUE(project.save(saved).ok());
    EXPECT_NE(read("project/workers.json").find("\"workspaceId\": \"w-saved\""), std::string::npos);
    // Broken again after the save, so "w-saved" must come from the kept copy that `save` replaced.
    write("project/workers.json", "{");
    EXPECT_EQ(*resolve_workspace_id(Environment::Prod, project), "w-saved");

    // Drops the kept copy, so the next resolution reads the broken file.
    project.forget();
    auto failed = resolve_workspace(Environment::Prod, project);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), "Failed to parse " + this->project()->string());
    write("project/workers.json", R"({"version":"1","environment":"dev","workspaceId":"w-fixed"})");
    // The file is valid again, but the error was kept just as a good read would be. Another
    // `forget` or a save is needed to get past it.
    EXPECT_FALSE(resolve_workspace(Environment::Prod, project).ok());
}

TEST_F(ResolutionTest, TokensAndCredentials) {
    // The workspace resolves to w-default, but no token is stored for it, so the failure concerns
    // the token and not the workspace.
    auto missing = resolve_api_token(Environment::Prod, ProjectConfig(no_project()));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "No auth token found for the current workspace.");
    EXPECT_EQ(missing.error().hint(), "Run `vlx login` first, or set VELLIX_API_TOKEN.");
    EXPECT_EQ(missing.error().exit_code(), 4);

    // Saved under the id that prod resolves to without a project. Under another id the lookup
    // below would not find it.
    ASSERT_TRUE(store_token("w-default", "saved").ok());
    EXPECT_EQ(*resolve_api_token(Environment::Prod, ProjectConfig(no_project())), "saved");
    env_.set("VELLIX_BASE_URL", "http://127.0.0.1:9");
    auto credentials = resolve_api_credentials(Environment::Prod, ProjectConfig(no_project()), std::nullopt);
    ASSERT_TRUE(credentials.ok());
    EXPECT_EQ(credentials->base_url, "http://127.0.0.1:9");
    EXPECT_EQ(credentials->workspace_id, "w-default");
    EXPECT_EQ(credentials->token, "saved");

    env_.set("VELLIX_API_TOKEN", "env-token");
    // Stg has no workspace of its own, so this succeeds only because the id is passed in. The
    // environment token then serves w-mine, for which nothing is saved.
    auto chosen = resolve_api_credentials(Environment::Stg, ProjectConfig(no_project()), std::string("w-mine"));
    ASSERT_TRUE(chosen.ok());
    EXPECT_EQ(chosen->workspace_id, "w-mine");
    EXPECT_EQ(chosen->token, "env-token");
    // The same call without an id: a token alone is not enough.
    auto unresolved = resolve_api_credentials(Environment::Stg, ProjectConfig(no_project()), std::nullopt);
    ASSERT_FALSE(unresolved.ok());
    EXPECT_EQ(unresolved.error().message(), "No workspace selected.");
}

// The note needs both CODEX_CI equal to "1" and CODEX_SANDBOX equal to "seatbelt". Each near miss,
// "other" or "true", returns the hint unchanged.
TEST_F(ResolutionTest, SandboxNoteOnlyForTheSeatbeltSandbox) {
    const std::string hint = "Run `vlx login` first, or set VELLIX_API_TOKEN.";
    EXPECT_EQ(missing_credentials_hint(hint), hint);
    env_.set("CODEX_CI", "1");
    env_.set("CODEX_SANDBOX", "other");
    EXPECT_EQ(missing_credentials_hint(hint), hint);
    env_.set("CODEX_CI", "true");
    env_.set("CODEX_SANDBOX", "seatbelt");
    EXPECT_EQ(missing_credentials_hint(hint), hint);
    env_.set("CODEX_CI", "1");
    std::string extended = missing_credentials_hint(hint);
    // The original hint stays first and whole, and the note begins on a new line after it.
    EXPECT_EQ(extended.substr(0, hint.size() + 1), hint + "\n");
    EXPECT_EQ(extended.find("The seatbelt sandbox policy is active"), hint.size() + 1);
    // Resolution errors get the same note behind their own hint. The `substr` skips the first hint
    // and its newline, leaving the note alone.
    auto missing = resolve_workspace(Environment::Stg, ProjectConfig(no_project()));
    EXPECT_EQ(missing.error().hint(), "Run `vlx login` first, or set VELLIX_WORKSPACE_ID.\n" +
                                          extended.substr(hint.size() + 1));
}

TEST_F(ResolutionTest, DisplayNamesAndOverrideWarnings) {
    ASSERT_TRUE(remember_workspace(Environment::Prod, "w1", "Acme").ok());
    // A remembered workspace with an empty name is shown by its id alone, like one that was never
    // remembered.
    ASSERT_TRUE(remember_workspace(Environment::Prod, "w3", "").ok());
    EXPECT_EQ(workspace_display_name(Environment::Prod, "w1"), "Acme (w1)");
    EXPECT_EQ(workspace_display_name(Environment::Prod, "w3"), "w3");
    // Names are kept per environment, so the prod name of w1 is not used for dev.
    EXPECT_EQ(workspace_display_name(Environment::Dev, "w1"), "w1");
    EXPECT_EQ(workspace_display_name(Environment::Prod, "w9"), "w9");

    // Runs both warnings under one capture and returns their joined output, so a test sees their
    // order as well as their text. The project file is read afresh on each call.
    auto warnings = [&](const ExplicitConfigPath& file) {
        test::CaptureFd capture;
        warn_if_workspace_overridden(Environment::Prod, ProjectConfig(file), "w1");
        warn_env_token_precedence();
        return capture.take();
    };
    EXPECT_EQ(warnings(no_project()), "");
    // The project selects w-project while the new default is w1. That id was never remembered, so
    // it appears without a name.
    EXPECT_EQ(warnings(project()), "warning: Default workspace set to Acme (w1), but " + project()->string() +
                                       " selects w-project. Commands in this project will use w-project until " +
                                       project()->string() + " is updated or removed.\n");
    // The variable outranks the project file and agrees with the new default, so nothing is
    // overridden and the project's differing id goes unmentioned.
    env_.set("VELLIX_WORKSPACE_ID", "w1");
    EXPECT_EQ(warnings(project()), "");
    env_.set("VELLIX_WORKSPACE_ID", "w3");
    env_.set("VELLIX_API_TOKEN", "t");
    // The variable now differs from the default, so it is blamed instead of the project file. The
    // token warning is independent and follows on its own line.
    EXPECT_EQ(warnings(project()),
              "warning: Default workspace set to Acme (w1), but VELLIX_WORKSPACE_ID is set to w3. Commands will use "
              "w3 until the variable is unset.\n"
              "warning: VELLIX_API_TOKEN is set and takes precedence over saved credentials.\n");
}

}  // namespace
}  // namespace vlx
