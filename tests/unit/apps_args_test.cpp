// The arguments of the app commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_ids.h"
#include "cli/parser.h"
#include "commands/apps/args.h"
#include "commands/tree.h"
#include "scoped_env.h"
#include "support/temp_home.h"
#include "tree_parse.h"

namespace vlx {
namespace {

using test::APP;
using test::WS;
using namespace apps;

using test::must_pick;

// Parses `vlx apps <words>` with the apps experiment on.
test::GroupParsed<apps::Args> parse_apps(std::vector<std::string> words) {
    return test::parse_group<apps::Args>("apps", std::move(words), {"apps"});
}

// Each line is asserted to have parsed before its structure is picked out, because the group is
// empty after a refusal. The parser's own message is streamed to explain such a failure.
TEST(AppsArgs, CommandLinesReadIntoTheirStructures) {
    test::ScopedEnv env;
    // Cleared so that a value in the shell running the tests does not affect what is parsed.
    env.unset("VELLIX_APPS_CONFIG_FILE");

    // The word "init" ends in the same NewArgs structure as "new", so it works as an alias.
    auto init = parse_apps({"init", "dir", "--git", "--pnpm", "--install", "--template", "starter"});
    ASSERT_TRUE(init.group) << init.error();
    // The reference points into init, which therefore has to outlive the checks below.
    const auto& created = must_pick<apps::NewArgs>(init.group->command);
    EXPECT_EQ(created.directory, "dir");
    EXPECT_TRUE(created.git && created.pnpm && created.install);
    // Opposite flags are separate fields: giving --git leaves no_git false and does not set it to
    // some negated value.
    EXPECT_FALSE(created.no_git || created.no_install || created.force);
    EXPECT_EQ(created.template_, "starter");

    auto link = parse_apps({"link", APP, "--workspace-id", WS});
    ASSERT_TRUE(link.group) << link.error();
    EXPECT_EQ(must_pick<apps::LinkArgs>(link.group->command).workspace_id, WS);
    auto bare_link = parse_apps({"link", APP});
    ASSERT_TRUE(bare_link.group) << bare_link.error();
    // Without the option the field is empty, which lets the command tell a missing workspace from
    // a given one.
    EXPECT_FALSE(must_pick<apps::LinkArgs>(bare_link.group->command).workspace_id);

    auto deploy = parse_apps({"deploy", "--name", "", "--description", " d ", "--no-git", "--json"});
    ASSERT_TRUE(deploy.group) << deploy.error();
    const auto& d = must_pick<apps::DeployArgs>(deploy.group->command);
    // An empty name and a padded description come through untouched. Trimming or refusing them is
    // left to the deploy code, which treats a given empty name differently from no name.
    EXPECT_EQ(d.name, "");
    EXPECT_EQ(d.description, " d ");
    EXPECT_TRUE(d.no_git && d.output.json && !d.output.plain);

    auto setup = parse_apps({"setup"});
    ASSERT_TRUE(setup.group) << setup.error();
    const auto& s = must_pick<apps::SetupArgs>(setup.group->command);
    EXPECT_FALSE(s.worker_id || s.output.json || s.output.plain);
}

// These command lines fail inside the parser, so no argument structure is produced for a command
// to act on.
TEST(AppsArgs, TheParserRefusesBeforeAnyBodyRuns) {
    struct Case {
        std::vector<std::string> words;
        // Just the start is compared, so the text that follows it in the message may change
        // freely.
        std::string error_start;
    };
    // A template has to be a single directory name: both kinds of slash and ".." are refused, and
    // an empty value counts as no value. --pnpm conflicts with --no-install as well.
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
        EXPECT_FALSE(p.group) << c.words[0];
        EXPECT_EQ(p.error().rfind(c.error_start, 0), 0u) << p.error();
    }
}

TEST(AppsArgs, HelpListsTheSubcommandsInOrderWithoutTheHiddenAlias) {
    auto p = parse_apps({"--help"});
    const std::string& help = p.outcome.text;
    // Each search starts at the previous hit, so an entry that comes too early in the help is not
    // found. A miss sets the position to npos, which makes the later searches fail too.
    std::size_t at = 0;
    for (const char* name : {"Initialize a new app project", "Link this directory to an existing app",
                             "Deploy an app (create or update)", "Create or update resources from the latest app",
                             "Manage app environment variables", "Manage app workflows"}) {
        std::size_t found = help.find(name, at);
        EXPECT_NE(found, std::string::npos) << name << "\n" << help;
        at = found;
    }
    // The search is case-sensitive, so "Initialize" does not match. Lowercase "init" anywhere in
    // the group's help, even inside another word, would fail this check.
    EXPECT_EQ(help.find("init"), std::string::npos) << help;

    auto long_help = parse_apps({"new", "--help"});
    EXPECT_NE(
        long_help.outcome.text.find("  VELLIX_COOKBOOK_BRANCH  vellix-cookbook branch containing the app template "
                                    "(default: main)"),
        std::string::npos)
        << long_help.outcome.text;
    // The short help leaves out the environment variables that the long help describes.
    EXPECT_EQ(parse_apps({"new", "-h"}).outcome.text.find("VELLIX_COOKBOOK_BRANCH"), std::string::npos);
    EXPECT_NE(parse_apps({"deploy", "--help"}).outcome.text.find("VELLIX_APPS_CONFIG_FILE"), std::string::npos);
    EXPECT_NE(parse_apps({"link", "--help"}).outcome.text.find("Workspace ID to link (overridden by --workspace-id)"),
              std::string::npos);
}

}  // namespace
}  // namespace vlx
