// The experiments a user turned on, from the environment or the configuration file, and the
// experiment that gates each command group.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/shared/experiments/gate.h"
#include "scoped_env.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

// Every row runs with VELLIX_HOME at an empty directory, so the result comes from the variable
// alone. A row with an empty `error` must load; any other must fail with that text, the fixed hint
// and exit code 1.
TEST(Experiments, LoadFromEnvironment) {
    struct Case {
        // nullopt unsets the variable, while "" sets it to an empty value; both load as no
        // experiments here.
        std::optional<std::string> value;
        shared::experiments::Enabled expected;
        std::string error;
    };
    // Names are split at commas and trimmed, and repeats collapse: "kelt, apps ,apps" gives apps
    // and kelt. Matching is exact, so "Apps" fails, and so does "tools", which is a command group
    // whose experiment is called agent-tools.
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
        test::ScopedEnv env;
        env.set("VELLIX_HOME", home.path().string());
        if (c.value) {
            env.set("VELLIX_CLI_EXPERIMENTS", *c.value);
        } else {
            // The process running the tests may have the variable set, so a row without a value
            // has to unset it.
            env.unset("VELLIX_CLI_EXPERIMENTS");
        }
        auto loaded = shared::experiments::load_enabled();
        if (c.error.empty()) {
            ASSERT_TRUE(loaded) << loaded.error().message();
            EXPECT_EQ(*loaded, c.expected);
        } else {
            ASSERT_FALSE(loaded);
            EXPECT_EQ(loaded.error().message(), c.error);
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
    // A variable that names nothing, such as " , ", falls back to the file. One that names an
    // experiment wins whatever the file holds: "skills" loads even beside "not json", which is an
    // error once the variable is unset.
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

TEST(Experiments, GatedGroups) {
    // A group and its experiment may have different names, as with tools. A group without a gate
    // yields an empty name, not an error.
    EXPECT_EQ(shared::experiments::for_group("tools"), "agent-tools");
    EXPECT_EQ(shared::experiments::for_group("kelt"), "kelt");
    EXPECT_EQ(shared::experiments::for_group("workers"), "");
}

}  // namespace
}  // namespace vlx
