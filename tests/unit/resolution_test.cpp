// The resolution of the workspace, the token and the credentials.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "config/resolution.h"
#include "config/token_store.h"
#include "config/workspaces.h"
#include "fd_capture.h"
#include "scoped_env.h"
#include "sign_in_state.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

using test::SignInState;

// Starts each test with a default workspace for prod, an empty one for dev and none for stg, plus
// a project file that belongs to dev. The tests rely on these differences to tell the sources
// apart.
class ResolutionTest : public SignInState {
protected:
    ResolutionTest() {
        write("config.json", R"({"version":"1","defaultWorkspaceIds":{"prod":"w-default","dev":""}})");
        write("project/workers.json", R"({"version":"1","environment":"dev","workspaceId":"w-project"})");
    }
    ExplicitConfigPath project() const { return path("project/workers.json"); }
    // Nothing is written at this path, so resolution goes on to the global default.
    ExplicitConfigPath no_project() const { return path("nowhere/workers.json"); }
};

// The order is the environment variable, then the project file, then the global default. A
// ProjectConfig keeps what it has read, so each call gets a new one and sees the current file.
TEST_F(ResolutionTest, WorkspacePrecedence) {
    auto resolved = resolve_workspace(Environment::Prod, ProjectConfig(project()));
    ASSERT_TRUE(resolved.ok());
    EXPECT_EQ(resolved->id, "w-project");  // a dev project still supplies its workspace under prod
    EXPECT_EQ(resolved->source, WorkspaceSource::WorkersConfig);

    env_.set("VELLIX_WORKSPACE_ID", "w-env");
    EXPECT_EQ(resolve_workspace(Environment::Prod, ProjectConfig(project()))->source, WorkspaceSource::Env);
    EXPECT_EQ(*resolve_workspace_id(Environment::Prod, ProjectConfig(project())), "w-env");
    // An empty variable counts as unset, so the project file answers again.
    env_.set("VELLIX_WORKSPACE_ID", "");
    EXPECT_EQ(*resolve_workspace_id(Environment::Prod, ProjectConfig(project())), "w-project");

    // An empty id in the project file is passed over too, unlike an empty global default, which is
    // returned as it is.
    write("project/workers.json", R"({"version":"1","environment":"dev","workspaceId":""})");
    resolved = resolve_workspace(Environment::Prod, ProjectConfig(project()));
    EXPECT_EQ(resolved->id, "w-default");
    EXPECT_EQ(resolved->source, WorkspaceSource::GlobalDefault);
    EXPECT_EQ(resolve_workspace(Environment::Dev, ProjectConfig(project()))->id, "");  // taken as stored

    // With no variable, no project file and no default for stg, every source is exhausted.
    auto missing = resolve_workspace(Environment::Stg, ProjectConfig(no_project()));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind(), CliError::Kind::Auth);
    EXPECT_EQ(missing.error().exit_code(), 4);
    EXPECT_EQ(missing.error().message(), "No workspace selected.");
    EXPECT_EQ(missing.error().hint(), "Run `vlx login` first, or set VELLIX_WORKSPACE_ID.");
}

TEST_F(ResolutionTest, BrokenProjectFileStopsResolutionButNotAnEnvironmentToken) {
    write("project/workers.json", "{");
    auto failed = resolve_workspace(Environment::Prod, ProjectConfig(project()));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), "Failed to parse " + project()->string());

    // A token from the environment is found without needing the project file. Credentials also
    // need a workspace, and with no explicit id or variable that leads back to the broken file.
    env_.set("VELLIX_API_TOKEN", "env-token");
    EXPECT_EQ(*resolve_api_token(Environment::Prod, ProjectConfig(project())), "env-token");
    EXPECT_FALSE(resolve_api_credentials(Environment::Prod, ProjectConfig(project()), std::nullopt).ok());
}

// One invocation reads its project file once: what the first resolution read (the file or the
// error) answers every later one, until the invocation saves another.
TEST_F(ResolutionTest, TheProjectFileIsReadOnceAndKeptTrueBySaving) {
    // One object is shared by the calls below, because the kept result lives in it and not in the
    // file.
    ProjectConfig project(this->project());
    EXPECT_EQ(*resolve_workspace_id(Environment::Prod, project), "w-project");
    write("project/workers.json", "{");
    EXPECT_EQ(*resolve_workspace_id(Environment::Prod, project), "w-project");
    EXPECT_EQ(project.load().value()->environment, Environment::Dev);

    WorkersLocalConfig saved{ConfigVersion::V1, Environment::Prod, std::nullopt, "w-saved", "wk", std::nullopt};
    // Saving writes the file and also replaces the kept config, so the next resolution gives
    // w-saved although the file is broken again by then.
    ASSERT_TRUE(project.save(saved).ok());
    EXPECT_NE(read("project/workers.json").find("\"workspaceId\": \"w-saved\""), std::string::npos);
    write("project/workers.json", "{");
    EXPECT_EQ(*resolve_workspace_id(Environment::Prod, project), "w-saved");

    // After forget() the next resolution reads the file again and meets the broken text.
    project.forget();
    auto failed = resolve_workspace(Environment::Prod, project);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), "Failed to parse " + this->project()->string());
    write("project/workers.json", R"({"version":"1","environment":"dev","workspaceId":"w-fixed"})");
    // The error is kept just as a config is: the file is valid now, but the object still answers
    // with the failed read.
    EXPECT_FALSE(resolve_workspace(Environment::Prod, project).ok());
}

TEST_F(ResolutionTest, TokensAndCredentials) {
    auto missing = resolve_api_token(Environment::Prod, ProjectConfig(no_project()));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "No auth token found for the current workspace.");
    EXPECT_EQ(missing.error().hint(), "Run `vlx login` first, or set VELLIX_API_TOKEN.");
    EXPECT_EQ(missing.error().exit_code(), 4);

    // Tokens are stored by workspace id. The lookup first resolves the workspace, here w-default
    // from the global config, and then finds the token saved for it.
    ASSERT_TRUE(store_token("w-default", "saved").ok());
    EXPECT_EQ(*resolve_api_token(Environment::Prod, ProjectConfig(no_project())), "saved");
    env_.set("VELLIX_BASE_URL", "http://127.0.0.1:9");
    auto credentials = resolve_api_credentials(Environment::Prod, ProjectConfig(no_project()), std::nullopt);
    ASSERT_TRUE(credentials.ok());
    EXPECT_EQ(credentials->base_url, "http://127.0.0.1:9");
    EXPECT_EQ(credentials->workspace_id, "w-default");
    EXPECT_EQ(credentials->token, "saved");

    env_.set("VELLIX_API_TOKEN", "env-token");
    // Stg has no default workspace, so the explicit id is what makes this succeed, and the
    // variable wins over any saved token.
    auto chosen = resolve_api_credentials(Environment::Stg, ProjectConfig(no_project()), std::string("w-mine"));
    ASSERT_TRUE(chosen.ok());
    EXPECT_EQ(chosen->workspace_id, "w-mine");
    EXPECT_EQ(chosen->token, "env-token");
    // The token alone is not enough: without the explicit id the workspace error comes back.
    auto unresolved = resolve_api_credentials(Environment::Stg, ProjectConfig(no_project()), std::nullopt);
    ASSERT_FALSE(unresolved.ok());
    EXPECT_EQ(unresolved.error().message(), "No workspace selected.");
}

// The note needs both CODEX_CI equal to "1" and CODEX_SANDBOX equal to "seatbelt". Each of the
// first checks breaks one condition, and "true" does not stand in for "1".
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
    EXPECT_EQ(extended.substr(0, hint.size() + 1), hint + "\n");
    EXPECT_EQ(extended.find("The seatbelt sandbox policy is active"), hint.size() + 1);
    // The same note follows the workspace hint. Cutting hint.size() + 1 characters drops the token
    // hint and its line break, leaving the note alone.
    auto missing = resolve_workspace(Environment::Stg, ProjectConfig(no_project()));
    EXPECT_EQ(missing.error().hint(),
              "Run `vlx login` first, or set VELLIX_WORKSPACE_ID.\n" + extended.substr(hint.size() + 1));
}

TEST_F(ResolutionTest, DisplayNamesAndOverrideWarnings) {
    ASSERT_TRUE(remember_workspace(Environment::Prod, "w1", "Acme").ok());
    // An empty name is stored without error, but the display falls back to the bare id. Names are
    // kept per environment, so dev does not know the name of w1.
    ASSERT_TRUE(remember_workspace(Environment::Prod, "w3", "").ok());
    EXPECT_EQ(workspace_display_name(Environment::Prod, "w1"), "Acme (w1)");
    EXPECT_EQ(workspace_display_name(Environment::Prod, "w3"), "w3");
    EXPECT_EQ(workspace_display_name(Environment::Dev, "w1"), "w1");
    EXPECT_EQ(workspace_display_name(Environment::Prod, "w9"), "w9");

    // Captures what both warnings print, in call order, so one comparison covers their texts and
    // their absence.
    auto warnings = [&](const ExplicitConfigPath& file) {
        test::CaptureFd capture;
        warn_if_workspace_overridden(Environment::Prod, ProjectConfig(file), "w1");
        warn_env_token_precedence();
        return capture.take();
    };
    EXPECT_EQ(warnings(no_project()), "");
    EXPECT_EQ(warnings(project()), "warning: Default workspace set to Acme (w1), but " + project()->string() +
                                       " selects w-project. Commands in this project will use w-project until " +
                                       project()->string() + " is updated or removed.\n");
    // The variable outranks the project file and names the same workspace as the new default, so
    // there is nothing to warn about even though the file selects w-project.
    env_.set("VELLIX_WORKSPACE_ID", "w1");
    EXPECT_EQ(warnings(project()), "");
    // Now the variable differs from w1, so the warning names the variable and not the project
    // file, which it outranks.
    env_.set("VELLIX_WORKSPACE_ID", "w3");
    env_.set("VELLIX_API_TOKEN", "t");
    EXPECT_EQ(warnings(project()),
              "warning: Default workspace set to Acme (w1), but VELLIX_WORKSPACE_ID is set to w3. Commands will use "
              "w3 until the variable is unset.\n"
              "warning: VELLIX_API_TOKEN is set and takes precedence over saved credentials.\n");
}

}  // namespace
}  // namespace vlx
