// `experiments enable` and `disable`: the configuration file they edit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/experiments/disable.h"
#include "commands/experiments/enable.h"
#include "config/global_config.h"
#include "scoped_env.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

TEST(Experiments, EnableAndDisableEditConfigFile) {
    test::TempDir home;
    test::ScopedEnv env;
    env.set("VELLIX_HOME", home.path().string());
    const auto config = home.path() / "config.json";
    auto listed = [&] { return GlobalConfig::load()->experiments; };
    const CommandContext ctx;
    auto enable = [&](std::string name) { return experiments::run_enable({std::move(name)}, ctx); };
    auto disable = [&](std::string name) { return experiments::run_disable({std::move(name)}, ctx); };

    // An unknown name touches nothing.
    auto unknown = enable("tools");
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
    auto before = inode();
    ASSERT_TRUE(enable("apps"));
    EXPECT_EQ(inode(), before);

    // Disabling removes every copy, and saves even when there was none.
    test::write_file(config, R"({"version":"3","experiments":["apps","kelt","apps"]})");
    ASSERT_TRUE(disable("apps"));
    EXPECT_EQ(test::read_file(config),
              "{\n  \"version\": \"3\",\n  \"defaultWorkspaceIds\": {},\n  \"experiments\": [\n    \"kelt\"\n  ]\n}");
    std::filesystem::remove(config);
    ASSERT_TRUE(disable("skills"));
    EXPECT_TRUE(std::filesystem::exists(config));

    // A file that does not load stops both before anything is written.
    test::write_file(config, "[");
    auto bad = enable("apps");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "Failed to parse config.json");
    EXPECT_FALSE(disable("apps"));
    EXPECT_EQ(test::read_file(config), "[");
}

}  // namespace
}  // namespace vlx
