// The start of a command: the project file and the environment.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/dispatch.h"
#include "scoped_env.h"
#include "support/temp_home.h"
#include "tree_parse.h"

namespace vlx {
namespace {

using test::clear_fallbacks;
using test::parse_words;

TEST(Startup, ProjectConfigPath) {
    test::ScopedEnv env;
    clear_fallbacks(env);
    auto path_of = [](std::vector<std::string> words) {
        auto p = parse_words(std::move(words), {"apps"});
        EXPECT_TRUE(p.cli) << p.error();
        // A failed parse also ends in nullopt, which is the right answer for whoami below; the
        // expectation above keeps such a failure from passing unnoticed.
        return p.cli ? project_config_path(*p.cli) : std::nullopt;
    };
    EXPECT_EQ(path_of({"apps", "setup"}), std::filesystem::path("app.json"));
    // An empty value counts as not given here, so the default app.json applies.
    EXPECT_EQ(path_of({"--apps-config-file", "", "apps", "setup"}), std::filesystem::path("app.json"));
    EXPECT_EQ(path_of({"--apps-config-file", "x/app.json", "apps", "setup"}), std::filesystem::path("x/app.json"));
    // A command outside apps has no default project file.
    EXPECT_EQ(path_of({"whoami"}), std::nullopt);
    // Unlike the apps option, an empty value is kept here and comes back as an empty path, which
    // differs from nullopt.
    EXPECT_EQ(path_of({"--workers-config-file", "", "whoami"}), std::filesystem::path(""));
}

TEST(Startup, EnvironmentFromOptionOrProjectFile) {
    test::TempDir dir;
    auto file = dir.path() / "workers.json";
    test::write_file(file, R"({"version":"1","environment":"dev"})");
    EXPECT_EQ(start_environment(std::nullopt, ProjectConfig(file)).value(), Environment::Dev);
    // The option wins over the environment named in the file.
    EXPECT_EQ(start_environment(Environment::Local, ProjectConfig(file)).value(), Environment::Local);
    test::write_file(file, "{not json");
    // Neither a file that does not parse nor a missing one is an error at this point: value() must
    // succeed, and the environment falls back to Prod.
    EXPECT_EQ(start_environment(std::nullopt, ProjectConfig(file)).value(), Environment::Prod);
    EXPECT_EQ(start_environment(std::nullopt, ProjectConfig(dir.path() / "missing.json")).value(), Environment::Prod);
}

}  // namespace
}  // namespace vlx
