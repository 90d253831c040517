/*
 * Covers which experiments are enabled and how the commands change that. load_enabled takes the
 * names from VELLIX_CLI_EXPERIMENTS if it names any, and otherwise from config.json in the
 * directory given by VELLIX_HOME. Names are checked against the known ones when they come from the
 * variable or a command, but not when they come from the file. Each test points VELLIX_HOME at a
 * temporary directory before it loads or edits anything, which keeps the user's own configuration
 * out of it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/experiments/disable.h"
#include "commands/experiments/enable.h"
#include "commands/experiments/experiments.h"
#include "commands/shared/experiments/gate.h"
#include "config/global_config.h"
#include "scoped_env.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

TEST(Experiments, LoadFromEnvironment) {
    struct Case {
        std::optional<std::string> value;
        shared::experiments::Enabled expected;
        std::string error;
    };
    // The list is split at commas, trimmed, sorted and freed of duplicates before the names are
    // checked. That is why "zeta,kelt,beta" complains about beta and not about zeta, which was
    // written first. Case matters, so "Apps" is unknown.
    std::vector<Case> cases = {
        {"kelt, apps ,apps", {"apps", "kelt"}, ""},
        {"agent-tools", {"agent-tools"}, ""},
        {" , ,\t", {}, ""},  // names nothing: the configuration file applies
        {"", {}, ""},
        {std::nullopt, {}, ""},
        {"Apps", {}, "Unknown experiment: Apps"},
        {"zeta,kelt,beta", {}, "Unknown experiment: beta"},  // first in byte order
        {"tools", {}, "Unknown experiment: tools"},
    };
    test::TempDir home;  // an empty configuration directory
    for (const auto& c : cases) {
        // Created anew for each case, so that a variable set by one case is not carried into the
        // next.
        test::ScopedEnv env;
        env.set("VELLIX_HOME", home.path().string());
        if (c.value) {
            env.set("VELLIX_CLI_EXPERIMENTS", *c.value);
        } else {
            env.unset("VELLIX_CLI_EXPERIMENTS");
        }
        auto loaded = shared::experiments::load_enabled();
        if (c.error.empty()) {
            ASSERT_TRUE(loaded) << loaded.error().message();
            EXPECT_EQ(*loaded, c.expected);
        } else {
            ASSERT_FALSE(loaded);
            EXPECT_EQ(loaded.error().message(), c.error);
            // The hint lists the names in an order of its own, not sorted like the loaded set.
            EXPECT_EQ(loaded.error().hint(), "Known experiments: apps, skills, agent-tools, kelt");
            EXPECT_EQ(loaded.error().exit_code(), 1);
        }
    }
}

TEST(Experiments, LoadFromConfigFile) {
    struct Case {
        std::optional<std::string> variable;
        std::string config;
        shared::experiments::Enabled expected;
        std::string error;
    };
    // A variable that holds only separators counts as naming nothing, so the file still applies.
    // Once it names something, even a file that cannot be parsed does no harm; without it, the
    // same file makes loading fail.
    const std::vector<Case> cases = {
        // Names of the file are taken unchecked.
        {std::nullopt, R"({"version":"1","experiments":["kelt","nope","apps","kelt"]})", {"apps", "kelt", "nope"}, ""},
        {" , ", R"({"version":"1","experiments":["apps"]})", {"apps"}, ""},
        // The variable overrides the file.
        {"skills", R"({"version":"1","experiments":["apps"]})", {"skills"}, ""},
        {"skills", "not json", {"skills"}, ""},
        {std::nullopt, "not json", {}, "Failed to parse config.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        test::TempDir home;
        test::write_file(home.path() / "config.json", c.config);
        test::ScopedEnv env;
        env.set("VELLIX_HOME", home.path().string());
        if (c.variable) {
            env.set("VELLIX_CLI_EXPERIMENTS", *c.variable);
        } else {
            env.unset("VELLIX_CLI_EXPERIMENTS");
        }
        auto loaded = shared::experiments::load_enabled();
        if (c.error.empty()) {
            ASSERT_TRUE(loaded) << loaded.error().message();
            EXPECT_EQ(*loaded, c.expected);
        } else {
            ASSERT_FALSE(loaded);
            EXPECT_EQ(loaded.error().message(), c.error);
        }
    }
}

TEST(Experiments, EnableAndDisableEditConfigFile) {
    test::TempDir home;
    test::ScopedEnv env;
    env.set("VELLIX_HOME", home.path().string());
    const auto config = home.path() / "config.json";
    // Reads the file afresh at each call, so it shows what was saved. It takes the loaded value
    // without a check and may be used only while the file can be loaded.
    auto listed = [&] { return GlobalConfig::load()->experiments; };
    const CommandContext ctx;
    auto enable = [&](std::string name) { return experiments::run_enable({std::move(name)}, ctx); };
    auto disable = [&](std::string name) { return experiments::run_disable({std::move(name)}, ctx); };

    // An unknown name touches nothing.
    auto unknown = enable("tools");
    // Both commands check the name before they write, and disable does so too, although removing
    // an unknown name might seem harmless. The missing file proves that neither saved.
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message(), "Unknown experiment: tools");
    EXPECT_FALSE(disable("Kelt"));
    EXPECT_FALSE(std::filesystem::exists(config));

    ASSERT_TRUE(enable("apps"));
    ASSERT_TRUE(enable("kelt"));
    EXPECT_EQ(listed(), (std::vector<std::string>{"apps", "kelt"}));
    // Enabling again writes nothing (a save would replace the file).
    auto inode = [&] {
        struct stat st {};
        ::stat(config.c_str(), &st);
        return st.st_ino;
    };
    // Equal inode numbers before and after show that the file was not replaced.
    auto before = inode();
    ASSERT_TRUE(enable("apps"));
    EXPECT_EQ(inode(), before);

    // Disabling removes every copy, and saves even when there was none.
    test::write_file(config, R"({"version":"3","experiments":["apps","kelt","apps"]})");
    // The version read from the file is kept as "3", and a member the input lacked,
    // defaultWorkspaceIds, is written out with its empty default.
    ASSERT_TRUE(disable("apps"));
    EXPECT_EQ(test::read_file(config),
              "{\n  \"version\": \"3\",\n  \"defaultWorkspaceIds\": {},\n  \"experiments\": [\n    \"kelt\"\n  ]\n}");
    std::filesystem::remove(config);
    // A missing file is no error: it loads as an empty configuration, which disable then saves.
    ASSERT_TRUE(disable("skills"));
    EXPECT_TRUE(std::filesystem::exists(config));

    // A file that does not load stops both before anything is written.
    test::write_file(config, "[");
    auto bad = enable("apps");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "Failed to parse config.json");
    // The content is compared after both commands have failed, so one check covers the two of
    // them.
    EXPECT_FALSE(disable("apps"));
    EXPECT_EQ(test::read_file(config), "[");
}

TEST(Experiments, GatedGroups) {
    // A command group and its experiment can differ in name: the group "tools" is gated by
    // "agent-tools", while "tools" itself is refused as an experiment name in the tests above.
    EXPECT_EQ(shared::experiments::for_group("tools"), "agent-tools");
    EXPECT_EQ(shared::experiments::for_group("kelt"), "kelt");
    EXPECT_EQ(shared::experiments::for_group("workers"), "");
}

}  // namespace
}  // namespace vlx
