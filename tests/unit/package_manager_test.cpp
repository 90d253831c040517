// Package-manager detection from lockfiles and packageManager fields, and the command lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "project/package_manager.h"
#include "scoped_env.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

namespace fs = std::filesystem;

// One row describes a small repository and the answer expected for its app directory. The members
// are filled by position, so their order matters to the table.
struct DetectCase {
    std::string label;
    std::map<std::string, std::string> files;  // relative to the repository; "app/" is the project
    // Strict turns an unsupported manager into an error; lenient falls back to npm and still
    // reports where the evidence was, as the yarn rows show.
    bool strict = true;
    // "npm", "pnpm", "none", or the error message.
    std::string expected;
    // Empty means the repository's top directory, as in the parent lockfile row. Rows expecting
    // "none" or an error never get as far as reading it.
    std::string root = "";  // relative directory of the evidence, when detected
};

// A lockfile, even in a parent directory, beats a packageManager field, and a nearer lockfile
// beats a farther one. In the bun row the nearer file is unsupported, and the search fails there
// instead of going on to pnpm-lock.yaml above. A package.json that doesn't parse counts as no
// evidence.
TEST(PackageManager, DetectsFromTheNearestEvidence) {
    const std::vector<DetectCase> cases = {
        {"both lockfiles", {{"app/pnpm-lock.yaml", ""}, {"app/package-lock.json", "{}"}}, true, "pnpm", "app"},
        {"parent lockfile beats own field",
         {{"package-lock.json", "{}"}, {"app/package.json", R"({"packageManager":"pnpm@9.1.0"})"}},
         true,
         "npm",
         ""},
        {"shrinkwrap", {{"app/npm-shrinkwrap.json", "{}"}}, true, "npm", "app"},
        {"yarn strict", {{"app/yarn.lock", ""}}, true, "Unsupported package-manager lockfile 'yarn.lock'."},
        {"yarn lenient", {{"app/yarn.lock", ""}}, false, "npm", "app"},
        {"nearer bun decides",
         {{"pnpm-lock.yaml", ""}, {"app/bun.lock", ""}},
         true,
         "Unsupported package-manager lockfile 'bun.lock'."},
        {"field with version", {{"app/package.json", R"({"packageManager":"pnpm@9.1.0"})"}}, true, "pnpm", "app"},
        {"bare field", {{"app/package.json", R"({"packageManager":"npm"})"}}, true, "npm", "app"},
        {"yarn field strict",
         {{"app/package.json", R"({"packageManager":"yarn@4.0.0"})"}},
         true,
         "Unsupported package manager 'yarn@4.0.0'."},
        {"yarn field lenient", {{"app/package.json", R"({"packageManager":"yarn@4.0.0"})"}}, false, "npm", "app"},
        {"case-sensitive name",
         {{"app/package.json", R"({"packageManager":"PNPM"})"}},
         true,
         "Unsupported package manager 'PNPM'."},
        {"nothing", {{"app/package.json", R"({"name":"x"})"}}, true, "none"},
        {"broken package.json", {{"app/package.json", "{"}}, true, "none"},
    };
    for (const DetectCase& c : cases) {
        test::TempDir repo;
        // Marks the top of the repository, so lockfiles above the temporary directory can't affect
        // the result.
        fs::create_directories(repo.path() / ".git");
        fs::create_directories(repo.path() / "app");
        for (const auto& [name, content] : c.files) test::write_file(repo.path() / name, content);
        auto detected = detect_package_manager(repo.path() / "app", c.strict);
        // Any other text is taken for an error message, so a further manager name in the table
        // would have to be added here too.
        if (c.expected != "npm" && c.expected != "pnpm" && c.expected != "none") {
            ASSERT_FALSE(detected) << c.label;
            EXPECT_EQ(detected.error().message(), c.expected) << c.label;
            continue;
        }
        ASSERT_TRUE(detected) << c.label << ": " << detected.error().message();
        if (c.expected == "none") {
            // Finding nothing is a success with an empty optional, not an error.
            EXPECT_FALSE(detected->has_value()) << c.label;
            continue;
        }
        ASSERT_TRUE(detected->has_value()) << c.label;
        EXPECT_EQ(package_manager_name((*detected)->manager), c.expected) << c.label;
        // Compared in canonical form, since the temporary directory may be reached through a
        // symbolic link.
        EXPECT_EQ((*detected)->root, fs::canonical(repo.path() / c.root)) << c.label;
    }
}

// The parent's lockfile would be found if app had no .git of its own.
TEST(PackageManager, StopsAtTheRepositoryAndRefusesOddLockfiles) {
    test::TempDir dir;
    test::write_file(dir.path() / "package-lock.json", "{}");
    fs::create_directories(dir.path() / "app/.git");
    auto own_repo = detect_package_manager(dir.path() / "app", true);
    ASSERT_TRUE(own_repo);
    EXPECT_FALSE(own_repo->has_value());  // the parent is never looked at

    // A directory with a lockfile's name is reported as an error rather than skipped.
    fs::create_directories(dir.path() / "app/package-lock.json");
    auto odd = detect_package_manager(dir.path() / "app", true);
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error().message(), "package-lock.json must be a file.");

    // A start directory that doesn't exist is an error, unlike one without evidence.
    auto missing = detect_package_manager(dir.path() / "nowhere", true);
    EXPECT_FALSE(missing);
}

TEST(PackageManager, FindsManagersOnPathAndBuildsCommands) {
    test::TempDir dir;
    test::write_file(dir.path() / "node_modules/.bin/pnpm", "#!/bin/sh\n");
    // A command found through PATH has to be executable, so the script gets the execute bit.
    fs::permissions(dir.path() / "node_modules/.bin/pnpm", fs::perms::owner_all);
    test::ScopedEnv env;
    // A relative PATH entry is resolved against the directory passed in, not the one the tests run
    // in.
    env.set("PATH", "node_modules/.bin");
    EXPECT_TRUE(package_manager_on_path(PackageManager::Pnpm, dir.path()));
    EXPECT_FALSE(package_manager_on_path(PackageManager::Npm, dir.path()));
    EXPECT_EQ(fallback_package_manager(dir.path()), PackageManager::Pnpm);
    // The script is still on disk, but without PATH it isn't found, and the fallback becomes npm.
    env.unset("PATH");
    EXPECT_FALSE(package_manager_on_path(PackageManager::Pnpm, dir.path()));
    EXPECT_EQ(fallback_package_manager(dir.path()), PackageManager::Npm);

    EXPECT_EQ(package_manager_command(PackageManager::Pnpm),
              (std::vector<std::string>{"pnpm", "--config.verify-deps-before-run=false"}));
    EXPECT_EQ(package_manager_command(PackageManager::Npm), (std::vector<std::string>{"npm"}));

    // Built before any lockfile exists in the directory.
    auto pnpm = production_install_command(PackageManager::Pnpm, dir.path());
    EXPECT_EQ(pnpm.argv.back(), "--no-frozen-lockfile");
    EXPECT_EQ(pnpm.env_set, (std::vector<std::pair<std::string, std::string>>{{"CI", "true"}}));
    // npm ci refuses to run without a lockfile, so this file has to be there before the command is
    // built.
    test::write_file(dir.path() / "npm-shrinkwrap.json", "{}");
    auto npm = production_install_command(PackageManager::Npm, dir.path());
    EXPECT_EQ(npm.argv, (std::vector<std::string>{"npm", "ci", "--omit=dev", "--no-audit", "--no-fund"}));
    EXPECT_EQ(npm.cwd, dir.path());
}

}  // namespace
}  // namespace vlx
