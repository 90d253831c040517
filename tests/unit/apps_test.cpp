// The apps group's own pieces: the command lines of new, link, deploy and
// setup, the cookbook branch and template checks and the archive address
// they give, the deploy's reading of the project file and of package.json,
// and the text that `apps link` publishes.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/parser.h"
#include "commands/apps/deploy.h"
#include "commands/apps/link.h"
#include "commands/apps/new.h"
#include "commands/shared/deploy_output.h"
#include "commands/tree.h"
#include "scoped_env.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

using namespace apps;

namespace fs = std::filesystem;

// Exercises the app commands at two levels. The argument tests send words through parse_apps,
// which builds the real command tree, parses, and reads the matches into typed arguments. The
// remaining tests call the helpers behind the commands directly, with these two IDs as sample
// values. Tests that depend on the environment set or clear the variable first, and the one that
// depends on the working directory changes it for the whole process and puts it back at its end.
constexpr const char* APP = "6f1c2d3e-4b5a-4c6d-8e7f-90a1b2c3d4e5";
constexpr const char* WS = "11111111-2222-4333-8444-555555555555";

// Keeps the command tree next to the outcome parsed from it. Members are destroyed in reverse
// order, so the tree goes last.
struct Parsed {
    // Held by pointer so that the tree keeps its address when a Parsed is moved.
    std::unique_ptr<cli::Command> root;
    cli::Outcome outcome;
    // Stays empty when parsing ends in help or an error, so testing it tells whether a command
    // line was accepted.
    std::optional<apps::Args> apps;

    // The placeholder lets this be streamed into a failure message even when there was no error,
    // and it matches none of the expected refusal texts.
    std::string error() const { return outcome.error ? outcome.error->message : "(no error)"; }
};

// Callers pass what follows the group name: {"link", APP} is parsed as "apps link" plus the ID.
Parsed parse_apps(std::vector<std::string> words) {
    Parsed p;
    // The argument turns on the apps experiment for this tree.
    p.root = std::make_unique<cli::Command>(build_cli_command({"apps"}));
    words.insert(words.begin(), "apps");
    p.outcome = cli::parse(*p.root, words);
    // Help output and refusals have another kind and carry no matches worth reading, so they skip
    // this step.
    if (p.outcome.kind == cli::Outcome::Kind::Parsed) {
        auto read = cli::read<Cli>(p.outcome.matches);
        // EXPECT is used because ASSERT returns without a value and would not compile in a
        // function that returns one. The next line therefore checks the result again.
        EXPECT_TRUE(read) << read.error().message();
        // std::get holds because the words start with "apps", so the parsed command is that
        // alternative.
        if (read) p.apps = std::get<apps::Args>(std::move(read).value().command);
    }
    return p;
}

// Covers an alias, options left out, and values that must arrive exactly as typed.
TEST(AppsArgs, CommandLinesReadIntoTheirStructures) {
    test::ScopedEnv env;
    env.unset("VELLIX_APPS_CONFIG_FILE");

    auto init = parse_apps({"init", "dir", "--git", "--pnpm", "--install", "--template", "starter"});
    ASSERT_TRUE(init.apps) << init.error();
    // The alias "init" fills the structure of "new"; std::get would throw if it had its own.
    const auto& created = std::get<apps::NewArgs>(init.apps->command);
    EXPECT_EQ(created.directory, "dir");
    EXPECT_TRUE(created.git && created.pnpm && created.install);
    EXPECT_FALSE(created.no_git || created.no_install || created.force);
    EXPECT_EQ(created.template_, "starter");

    auto link = parse_apps({"link", APP, "--workspace-id", WS});
    ASSERT_TRUE(link.apps) << link.error();
    EXPECT_EQ(std::get<apps::LinkArgs>(link.apps->command).workspace_id, WS);
    auto bare_link = parse_apps({"link", APP});
    ASSERT_TRUE(bare_link.apps) << bare_link.error();
    // An absent option is an empty optional, not an empty string.
    EXPECT_FALSE(std::get<apps::LinkArgs>(bare_link.apps->command).workspace_id);

    auto deploy = parse_apps({"deploy", "--name", "", "--description", " d ", "--no-git", "--json"});
    ASSERT_TRUE(deploy.apps) << deploy.error();
    const auto& d = std::get<apps::DeployArgs>(deploy.apps->command);
    // The parser passes on an empty name as a given value. That matters later, since a deploy
    // refuses any given name when it updates an app.
    EXPECT_EQ(d.name, "");
    EXPECT_EQ(d.description, " d ");
    EXPECT_TRUE(d.no_git && d.output.json && !d.output.plain);

    auto setup = parse_apps({"setup"});
    ASSERT_TRUE(setup.apps) << setup.error();
    const auto& s = std::get<apps::SetupArgs>(setup.apps->command);
    // With no words after the command, all the options shown here read as not given.
    EXPECT_FALSE(s.worker_id || s.output.json || s.output.plain);
}

// Covers conflicting flags, bad values and a missing argument. All must be caught while parsing,
// before there are arguments to run a command with.
TEST(AppsArgs, TheParserRefusesBeforeAnyBodyRuns) {
    struct Case {
        std::vector<std::string> words;
        std::string error_start;
    };
    // The template rows try a parent directory, a slash, a backslash and a bare "..", since the
    // name is later joined to a path. The app ID has to be an ID, so a readable name such as
    // "my-app" is refused.
    const std::vector<Case> cases{
        {{"new", "--git", "--no-git"}, "the argument '--git' cannot be used with '--no-git'"},
        {{"new", "--install", "--no-install"}, "the argument '--install' cannot be used with '--no-install'"},
        {{"new", "--pnpm", "--no-install"}, "the argument '--pnpm' cannot be used with '--no-install'"},
        {{"new", "--template", ""}, "a value is required for '--template <TEMPLATE>' but none was supplied"},
        {{"new", "--template", "../x"}, "invalid value '../x' for '--template <TEMPLATE>'"},
        {{"new", "--template", "a/b"}, "invalid value 'a/b' for '--template <TEMPLATE>'"},
        {{"new", "--template", "a\\b"}, "invalid value 'a\\b' for '--template <TEMPLATE>'"},
        {{"new", "--template", ".."}, "invalid value '..' for '--template <TEMPLATE>'"},
        {{"link"}, "the following required arguments were not provided:"},
        {{"link", "my-app"}, "invalid value 'my-app' for '<APP_ID>'"},
        {{"setup", "--json", "--plain"}, "the argument '--json' cannot be used with '--plain'"},
        {{"deploy", "--json", "--plain"}, "the argument '--json' cannot be used with '--plain'"},
    };
    for (const auto& c : cases) {
        auto p = parse_apps(c.words);
        EXPECT_FALSE(p.apps) << c.words[0];
        // A result of 0 means that the message starts with the expected text. The help that may
        // follow it is not compared.
        EXPECT_EQ(p.error().rfind(c.error_start, 0), 0u) << p.error();
    }
}

TEST(AppsArgs, HelpListsTheSubcommandsInOrderWithoutTheHiddenAlias) {
    auto p = parse_apps({"--help"});
    const std::string& help = p.outcome.text;
    // Moves forward with each hit, so the loop checks the order of the entries as well as their
    // presence.
    std::size_t at = 0;
    for (const char* name : {"Initialize a new app project", "Link this directory to an existing app",
                             "Deploy an app (create or update)", "Create or update resources from the latest app",
                             "Manage app environment variables", "Manage app workflows"}) {
        std::size_t found = help.find(name, at);
        EXPECT_NE(found, std::string::npos) << name << "\n" << help;
        // After a miss this is npos, and the searches that follow fail as well; the first failure
        // reported is the one to look at.
        at = found;
    }
    // "Initialize" has a capital letter and does not match, so the check catches the alias being
    // listed, or any lowercase "init" in the help.
    EXPECT_EQ(help.find("init"), std::string::npos) << help;

    auto long_help = parse_apps({"new", "--help"});
    EXPECT_NE(long_help.outcome.text.find("  VELLIX_COOKBOOK_BRANCH  vellix-cookbook branch containing the app template "
                                          "(default: main)"),
              std::string::npos)
        << long_help.outcome.text;
    // "-h" prints the short help, which omits the environment section that "--help" shows.
    EXPECT_EQ(parse_apps({"new", "-h"}).outcome.text.find("VELLIX_COOKBOOK_BRANCH"), std::string::npos);
    EXPECT_NE(parse_apps({"deploy", "--help"}).outcome.text.find("VELLIX_APPS_CONFIG_FILE"), std::string::npos);
    EXPECT_NE(parse_apps({"link", "--help"}).outcome.text.find("Workspace ID to link (overridden by --workspace-id)"),
              std::string::npos);
}

// No branch gives main, while an empty branch is an error: the function tells an unset value from
// a set but empty one.
TEST(AppsNew, CookbookBranchRules) {
    EXPECT_EQ(cookbook_branch_ref(std::nullopt).value(), "refs/heads/main");
    // The bytes C3 A9 are a two-byte UTF-8 letter, so names are not limited to ASCII. "@", "}" and
    // "#" are accepted here although "@{" is refused below.
    for (const char* good : {"add-apps-workflow-template", "feature/x", "caf\xC3\xA9", "v1.2", "a}b", "a@b", "a#b"}) {
        auto ref = cookbook_branch_ref(std::string(good));
        ASSERT_TRUE(ref) << good;
        EXPECT_EQ(*ref, std::string("refs/heads/") + good);
    }
    // Covers the empty name, a bad first or last character, doubled dots and slashes, and the
    // characters Git reserves. The bytes C2 85 are a control character in UTF-8. Splitting the
    // literals keeps the final "b" from being read as part of the hex escape.
    for (const char* bad : {"", "-x", "/x", "x.", "x/", "a..b", "a@{b", "a//b", "a b", "a~b", "a^b", "a:b", "a?b",
                            "a*b", "a[b", "a\\b", "a\tb", "a\x7f" "b", "a\xC2\x85" "b"}) {
        auto ref = cookbook_branch_ref(std::string(bad));
        ASSERT_FALSE(ref) << bad;
        EXPECT_EQ(ref.error().message(), "VELLIX_COOKBOOK_BRANCH is not a valid Git branch name.");
        EXPECT_EQ(ref.error().hint(), "Set it to a branch name such as add-apps-workflow-template.");
        EXPECT_EQ(ref.error().exit_code(), 1);
    }
}

TEST(AppsNew, TemplateSourceEncodesTheBranchAndKeepsTheTemplateInside) {
    test::ScopedEnv env;
    // Sets the host that the expected addresses begin with.
    env.set("VLX_TEST_CODE_HOST_URL", "https://code.test");
    auto def = cookbook_app_template_source(std::nullopt, "refs/heads/main");
    ASSERT_TRUE(def);
    EXPECT_EQ(def->archive_url, "https://code.test/vellix/vellix-cookbook/archive/refs/heads/main.tar.gz");
    EXPECT_EQ(def->subdirectory, "apps/templates/apps-default");

    // In "feat/a#b%c?d" the slash is kept, "#" becomes %23, "%" becomes %25 and "?" becomes %3F,
    // so the whole branch stays in the path of the address.
    auto odd = cookbook_app_template_source(std::string("starter"), "refs/heads/feat/a#b%c?d");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->archive_url, "https://code.test/vellix/vellix-cookbook/archive/refs/heads/feat/a%23b%25c%3Fd.tar.gz");
    EXPECT_EQ(odd->subdirectory, "apps/templates/starter");

    // The check is made here too and does not rely on the command line parser having refused the
    // same names.
    for (const char* bad : {"", "..", "a/..", "a\\b", "x/y"}) {
        EXPECT_FALSE(cookbook_app_template_source(std::string(bad), "refs/heads/main")) << bad;
    }
}

// The project file alone makes the choice: an app ID means an update, and its absence means a new
// app.
TEST(AppsDeploy, ProjectFileDecidesBetweenCreatingAndUpdating) {
    WorkersLocalConfig app;
    app.workspace_id = WS;
    app.app_id = APP;
    // A copy of the valid config with a worker ID added, so the refusal can come from that one
    // field.
    WorkersLocalConfig old = app;
    old.worker_id = "0b7e9a3c-1f2d-4c5b-8a9e-112233445566";
    // A workspace without an app ID still counts as a new app, so giving a name is allowed.
    WorkersLocalConfig bare;
    bare.workspace_id = WS;

    EXPECT_EQ(check_app_config_for_deploy(std::nullopt, std::string("n"), std::string("d")).value(), std::nullopt);
    EXPECT_EQ(check_app_config_for_deploy(bare, std::string("n"), std::nullopt).value(), std::nullopt);
    // The description of spaces is ignored, and the returned ID says which app to update.
    EXPECT_EQ(check_app_config_for_deploy(app, std::nullopt, std::string("   ")).value(), std::optional<std::string>(APP));

    struct Case {
        std::optional<std::string> name, description;
        // A pointer avoids copying the configs declared above, which live until the test ends.
        const WorkersLocalConfig* config;
        std::string message;
    };
    const std::vector<Case> refused{
        {std::nullopt, std::nullopt, &old,
         "This app config was created by an older version of vlx and can't be deployed."},
        {std::string(""), std::nullopt, &app, "Cannot use --name when updating an existing app."},
        {std::nullopt, std::string(" x "), &app, "Cannot use --description when updating an existing app."},
    };
    for (const auto& c : refused) {
        // An update cannot change the name or description, so a given one is refused and not
        // silently dropped.
        auto r = check_app_config_for_deploy(*c.config, c.name, c.description);
        ASSERT_FALSE(r) << c.message;
        EXPECT_EQ(r.error().message(), c.message);
        EXPECT_EQ(r.error().exit_code(), 1);
    }
}

// Wrong types, blank strings and broken JSON all read as "no value", so a caller needs just one
// fallback.
TEST(AppsDeploy, PackageJsonFieldsAreTrimmedNonEmptyStringsOnly) {
    test::TempHome home;
    fs::path dir = home.root() / "p";
    fs::create_directories(dir);
    EXPECT_EQ(package_json_app_field(dir, "name"), std::nullopt);  // no file
    struct Case {
        std::string package;
        std::optional<std::string> name;
    };
    // In the row with trailing text the object itself is valid, but the file is not one JSON
    // value, so nothing is taken from it.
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
        test::write_file(dir / "package.json", c.package);
        EXPECT_EQ(package_json_app_field(dir, "name"), c.name) << c.package;
    }
}

TEST(AppsDeploy, NewAppDetailsWithoutATerminal) {
    test::TempHome home;
    fs::path dir = home.root() / "p";
    fs::create_directories(dir);
    test::write_file(dir / "package.json", R"({"vellix":{"description":"  From package  "}})");
    fs::path before = fs::current_path();
    // resolve_new_app_details takes no directory, so package.json has to be in the current one.
    fs::current_path(dir);

    // The last argument says that there is no terminal to ask at, which turns a missing name into
    // an error with a hint.
    auto none = resolve_new_app_details(std::nullopt, std::nullopt, false);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "An app name is required to create a new app.");
    EXPECT_EQ(none.error().hint(), "Pass `--name <name>` for non-interactive use.");

    auto given = resolve_new_app_details(std::string(" n "), std::string("  mine  "), false);
    ASSERT_TRUE(given);
    EXPECT_EQ(given->name, " n ");  // the name is kept as typed
    EXPECT_EQ(given->description, "mine");

    // Blank input does not hide the fallback: three spaces give the trimmed text from
    // package.json.
    auto blank = resolve_new_app_details(std::string("n"), std::string("   "), false);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->description, "From package");
    // Leaves the temporary directory before home goes out of scope, so later tests start from
    // where this one did.
    fs::current_path(before);
}

// The workspace is optional; without one the address has no query part at all.
TEST(AppsDeploy, InstallUrlCarriesTheWorkspace) {
    EXPECT_EQ(app_install_url("https://h", APP, std::string(WS)),
              std::string("https://h/apps/") + APP + "/install?spaceId=" + WS);
    // The slash in the ID becomes %2F, which keeps the ID a single path segment.
    EXPECT_EQ(app_install_url("https://h", "a/b", std::nullopt), "https://h/apps/a%2Fb/install");
}

// Compares the exact text, so a change in indentation, key order or the end of the file is
// noticed.
TEST(AppsLink, PublishedTextHasTheFourKeysAndNoFinalLineFeed) {
    auto text = linked_app_config_text(Environment::Dev, WS, APP);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, std::string("{\n  \"version\": \"1\",\n  \"environment\": \"dev\",\n  \"workspaceId\": \"") + WS +
                         "\",\n  \"appId\": \"" + APP + "\"\n}");
}

}  // namespace
}  // namespace vlx
