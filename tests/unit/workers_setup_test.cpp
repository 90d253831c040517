// The checks the workers and apps commands run before they talk to the
// service: the project file's environment and the worker ID to act on.
#include "commands/workers/setup.h"

#include <gtest/gtest.h>

#include "scoped_env.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

namespace fs = std::filesystem;

// A well-formed UUID for the case that must succeed; the refused cases use "w" and "my-worker"
// instead.
constexpr const char* kId = "0b7e9a3c-1f2d-4c5b-8a9e-112233445566";

// Gives success and failure the same shape so that one table can hold both. A success has an empty
// hint and exit code 0.
struct Outcome {
    std::string value_or_message;
    std::string hint;
    int exit_code = 0;
};

Outcome outcome(const Result<std::string>& r) {
    if (r) return {r.value(), "", 0};
    return {r.error().message(), r.error().hint().value_or(""), r.error().exit_code()};
}

class WorkerSetup : public ::testing::Test {
protected:
    WorkerSetup() { env_.set("VELLIX_BASE_URL", "https://base.invalid"); }
    fs::path file(const std::string& name, const std::string& text) const {
        fs::path path = dir_.path() / name;
        test::write_file(path, text);
        return path;
    }

    test::TempDir dir_;
    test::ScopedEnv env_;
};

TEST_F(WorkerSetup, ResolveWorkerIdWithEachHintTable) {
    struct Case {
        const char* label;
        std::string config;  // empty: no file
        // The hint table decides the wording of the advice, for example whether it says `vlx apps
        // deploy` or `vlx workers deploy`.
        const shared::workers::WorkerIdHints* hints;
        Outcome expected;
    };
    const std::string app = R"({"version":"1","environment":"prod","appId":"a1"})";
    // Exit code 5 means that no ID was found at all; an invalid stored ID or an app without a
    // worker gives 1. A file with neither ID ends in the same message as no file, and that message
    // takes "app.json" from the path passed in.
    const Case cases[] = {
        {"stored ID",
         std::string(R"({"version":"1","environment":"prod","workerId":")") + kId + "\"}",
         &shared::workers::WORKERS_ID_HINTS,
         {kId, "", 0}},
        {"invalid stored ID (apps)",
         R"({"version":"1","environment":"prod","workerId":"w"})",
         &shared::workers::APPS_ID_HINTS,
         {"Invalid worker ID in the selected app config `w`. Expected a UUID.",
          "Run `vlx apps deploy` to recreate the selected app config, or update/remove the invalid worker ID "
          "manually.",
          1}},
        {"app without worker",
         app,
         &shared::workers::APPS_ID_HINTS,
         {"This command doesn't support apps deployed by this version of vlx yet.",
          "Open https://base.invalid/apps/a1/install to install the app. Setup asks for its secrets.", 1}},
        {"no file (apps)",
         "",
         &shared::workers::APPS_ID_HINTS,
         {"No worker ID found. Provide a worker ID or run from a directory with app.json.",
          "Run `vlx apps deploy` first, or provide a worker ID explicitly.", 5}},
        {"neither ID",
         R"({"version":"1","environment":"prod"})",
         &shared::workers::WORKERS_ID_HINTS,
         {"No worker ID found. Provide a worker ID or run from a directory with app.json.",
          "Run `vlx workers deploy` first, or pass a worker ID explicitly.", 5}},
    };
    for (const Case& c : cases) {
        fs::path path = dir_.path() / "app.json";
        // Clears what the previous row wrote, otherwise the "no file" row would find an old
        // config. Removing a file that doesn't exist is not an error.
        fs::remove(path);
        if (!c.config.empty()) file("app.json", c.config);
        // No ID is passed, so the answer has to come from the file or from its absence.
        Outcome got = outcome(shared::workers::resolve_worker_id(std::nullopt, ProjectConfig(path), *c.hints));
        EXPECT_EQ(got.value_or_message, c.expected.value_or_message) << c.label;
        EXPECT_EQ(got.hint, c.expected.hint) << c.label;
        EXPECT_EQ(got.exit_code, c.expected.exit_code) << c.label;
    }

    // An explicit ID is checked and kept as typed; the file is not read.
    fs::path broken = file("broken.json", "{");
    EXPECT_EQ(outcome(shared::workers::resolve_worker_id(std::string("ABCDEF01-2345-6789-ABCD-EF0123456789"),
                                                         ProjectConfig(broken), shared::workers::WORKERS_ID_HINTS))
                  .value_or_message,
              "ABCDEF01-2345-6789-ABCD-EF0123456789");
    // A typed name is refused for its form, with a hint about looking up the ID rather than the
    // redeploy advice given for a bad stored one.
    Outcome name = outcome(shared::workers::resolve_worker_id(std::string("my-worker"), ProjectConfig(broken),
                                                              shared::workers::WORKERS_ID_HINTS));
    EXPECT_EQ(name.value_or_message, "Invalid worker ID `my-worker`. Expected a UUID.");
    EXPECT_EQ(name.hint, "Pass the worker ID, not the worker name. Run `vlx workers list` to look up the correct ID.");

    // A file name that is not valid text is named as workers.json.
    Outcome odd = outcome(shared::workers::resolve_worker_id(std::nullopt, ProjectConfig(dir_.path() / "a\xff.json"),
                                                             shared::workers::WORKERS_ID_HINTS));
    // The byte 0xff can't occur in UTF-8, so the message falls back to the default file name. No
    // such file is created, since only the path matters here.
    EXPECT_EQ(odd.value_or_message,
              "No worker ID found. Provide a worker ID or run from a directory with workers.json.");
}

TEST_F(WorkerSetup, EnvironmentCheckNamesTheFileAndTheRedeployCommand) {
    fs::path path = file("app.json", R"({"version":"1","environment":"stg"})");
    EXPECT_TRUE(
        shared::workers::check_workers_config_environment(Environment::Stg, ProjectConfig(path), "vlx apps deploy"));
    // A missing file ties the project to no environment, so the check passes.
    EXPECT_TRUE(shared::workers::check_workers_config_environment(
        Environment::Dev, ProjectConfig(dir_.path() / "missing.json"), "vlx apps deploy"));

    // The file says "stg" and the caller "local". The message names both, the hint suggests the
    // file's environment for --env, and the deploy command is the one passed in.
    Status refused =
        shared::workers::check_workers_config_environment(Environment::Local, ProjectConfig(path), "vlx apps deploy");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "app.json was created for the \"stg\" environment, but you are using \"local\".");
    EXPECT_EQ(refused.error().hint().value_or(""),
              "Use `--env stg` to target this config's environment. To redeploy in the selected environment, delete "
              "the worker and app.json, then run `vlx apps deploy`.");
    EXPECT_EQ(refused.error().exit_code(), 1);

    // A name that is not valid text is shown with the bad bytes replaced.
    fs::path odd = file("w\xff.json", R"({"version":"1","environment":"dev"})");
    Status lossy =
        shared::workers::check_workers_config_environment(Environment::Prod, ProjectConfig(odd), "vlx workers deploy");
    ASSERT_FALSE(lossy);
    // Here the bad byte becomes U+FFFD and the rest of the name stays, unlike the worker ID
    // lookup, which swaps the whole name for workers.json.
    EXPECT_TRUE(lossy.error().message().starts_with("w\xEF\xBF\xBD.json was created")) << lossy.error().message();
}

TEST_F(WorkerSetup, ConfirmationWithoutATerminal) {
    // With the first argument true the answer is yes without a prompt, so it works where nobody
    // can be asked.
    EXPECT_TRUE(workers::confirm_action(true, "Delete?", false).value());
    auto refused = workers::confirm_action(false, "Delete?", false);
    // The refusal is an error and not a false value, so a caller can tell "could not ask" from an
    // answer of no.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Cannot confirm in a non-interactive environment.");
    EXPECT_EQ(refused.error().hint().value_or(""), "Use --yes to skip the confirmation prompt.");
    EXPECT_EQ(refused.error().exit_code(), 1);
}

}  // namespace
}  // namespace vlx
