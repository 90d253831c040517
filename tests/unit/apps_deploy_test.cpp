// The app deploy: the project file, package.json fields and the new app's details.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_ids.h"
#include "commands/apps/deploy.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

using test::APP;
using test::WS;
using namespace apps;
namespace fs = std::filesystem;

// Checks how a deploy chooses between creating and updating an app, and where a new app's details
// come from. check_app_config_for_deploy gives an empty optional for a new app, the app ID for an
// update, or an error. For a new app, resolve_new_app_details takes the command line first and
// falls back to package.json in the current directory, the same fields that package_json_app_field
// reads from a given directory. The last test therefore changes the working directory of the whole
// process while it runs.
TEST(AppsDeploy, ProjectFileDecidesBetweenCreatingAndUpdating) {
    WorkersLocalConfig app;
    app.workspace_id = WS;
    app.app_id = APP;
    WorkersLocalConfig old = app;
    old.worker_id = "0b7e9a3c-1f2d-4c5b-8a9e-112233445566";
    WorkersLocalConfig bare;
    bare.workspace_id = WS;

    EXPECT_EQ(check_app_config_for_deploy(std::nullopt, std::string("n"), std::string("d")).value(), std::nullopt);
    EXPECT_EQ(check_app_config_for_deploy(bare, std::string("n"), std::nullopt).value(), std::nullopt);
    EXPECT_EQ(check_app_config_for_deploy(app, std::nullopt, std::string("   ")).value(),
              std::optional<std::string>(APP));

    struct Case {
        std::optional<std::string> name, description;
        // Points at the local configs above, which outlive the table.
        const WorkersLocalConfig* config;
        std::string message;
    };
    // The old config differs from the accepted one by its worker ID alone, so that field causes
    // the refusal. On an update any given name is refused, even an empty one, but a description of
    // spaces counts as not given and passes above.
    const std::vector<Case> refused{
        {std::nullopt, std::nullopt, &old,
         "This app config was created by an older version of vlx and can't be deployed."},
        {std::string(""), std::nullopt, &app, "Cannot use --name when updating an existing app."},
        {std::nullopt, std::string(" x "), &app, "Cannot use --description when updating an existing app."},
    };
    for (const auto& c : refused) {
        auto r = check_app_config_for_deploy(*c.config, c.name, c.description);
        ASSERT_FALSE(r) << c.message;
        EXPECT_EQ(r.error().message(), c.message);
        EXPECT_EQ(r.error().exit_code(), 1);
    }
}

TEST(AppsDeploy, PackageJsonFieldsAreTrimmedNonEmptyStringsOnly) {
    test::TempHome home;
    fs::path dir = home.root() / "p";
    fs::create_directories(dir);
    EXPECT_EQ(package_json_app_field(dir, "name"), std::nullopt);  // no file
    struct Case {
        std::string package;
        std::optional<std::string> name;
    };
    // A value counts when it is a string inside the "vellix" object with something left after
    // trimming. The package's own top-level name is not used, and text after the closing brace
    // discards the whole file.
    const std::vector<Case> cases{
        {R"({"vellix":{"name":"  My App  "}})", "My App"},
        {R"({"vellix":{"name":""}})", std::nullopt},
        {R"({"vellix":{"name":"   "}})", std::nullopt},
        {R"({"vellix":{"name":3}})", std::nullopt},
        {R"({"vellix":{"name":{}}})", std::nullopt},
        {R"({"vellix":"x"})", std::nullopt},
        {R"({"name":"top"})", std::nullopt},
        {R"({"vellix":{"name":"x"}} trailing)", std::nullopt},
        {R"([1])", std::nullopt},
    };
    for (const auto& c : cases) {
        // Rewrites the same file for each row, so a lookup has to read the disk again and cannot
        // reuse an earlier answer.
        test::write_file(dir / "package.json", c.package);
        EXPECT_EQ(package_json_app_field(dir, "name"), c.name) << c.package;
    }
}

TEST(AppsDeploy, NewAppDetailsWithoutATerminal) {
    test::TempHome home;
    fs::path dir = home.root() / "p";
    fs::create_directories(dir);
    test::write_file(dir / "package.json", R"({"vellix":{"description":"  From package  "}})");
    // Kept so that the old directory can be restored before the temporary one goes out of scope.
    fs::path before = fs::current_path();
    fs::current_path(dir);

    // The package file holds a description but no name, so nothing can supply the name and the
    // call fails without asking.
    auto none = resolve_new_app_details(std::nullopt, std::nullopt, false);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "An app name is required to create a new app.");
    EXPECT_EQ(none.error().hint(), "Pass `--name <name>` for non-interactive use.");

    auto given = resolve_new_app_details(std::string(" n "), std::string("  mine  "), false);
    ASSERT_TRUE(given);
    EXPECT_EQ(given->name, " n ");  // the name is kept as typed
    EXPECT_EQ(given->description, "mine");

    // A description of spaces is treated as missing, so the one from package.json is used,
    // trimmed.
    auto blank = resolve_new_app_details(std::string("n"), std::string("   "), false);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->description, "From package");
    fs::current_path(before);
}

}  // namespace
}  // namespace vlx
