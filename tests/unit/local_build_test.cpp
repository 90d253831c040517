// The local build: installed dependencies and the links of the staged tree.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "archive_read_back.h"
#include "commands/workers/local_build.h"
#include "support/temp_home.h"
#include "util/archive.h"
#include "util/tar_gz_writer.h"
#include "util/temp_file.h"

namespace vlx {
namespace {

using test::read_back;
using test::ReadEntry;
using namespace workers;
namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

// Each test builds a small node_modules tree in a temporary directory, mostly in the pnpm layout:
// the real package sits under .pnpm and a top-level link leads to it. One function reports links
// that leave a tree, and another checks that a project's declared dependencies resolve within it.
// The last two write a tree to an archive and list the files of a staged one. The tests add or
// remove one link or package between calls, so later expectations depend on what earlier steps
// left on disk.
TEST(LocalBuild, LinksLeavingADirectoryAreFound) {
    TempDir dir;
    fs::path modules = dir.path() / "node_modules";
    fs::create_directories(modules / ".pnpm/a@1/node_modules/a");
    fs::create_symlink(".pnpm/a@1/node_modules/a", modules / "a");
    auto inside = directory_has_link_outside(fs::canonical(modules), modules);
    ASSERT_TRUE(inside.ok());
    EXPECT_FALSE(*inside);
    // The target is read from the link's own directory: from node_modules/.pnpm, "../.." climbs to
    // the directory that holds node_modules, one level too far.
    fs::create_symlink("../..", modules / ".pnpm/up");
    auto outside = directory_has_link_outside(fs::canonical(modules), modules);
    ASSERT_TRUE(outside.ok());
    EXPECT_TRUE(*outside);
    // A target that does not exist gives an error instead of an answer, even though the link up is
    // still there and would by itself make the answer true.
    fs::create_symlink("missing", modules / "broken");
    EXPECT_FALSE(directory_has_link_outside(fs::canonical(modules), modules).ok());
}

TEST(LocalBuild, InstalledDependenciesMustResolveInsideTheProject) {
    TempDir dir;
    fs::path project = dir.path() / "app";
    auto pkg = [&](const fs::path& where, const std::string& json) { write_file(where / "package.json", json); };
    // Of these four, only a and q have to be installed: opt is optional, and p is a peer marked
    // optional in the meta entry, so the check passes though neither exists.
    pkg(project, R"({"dependencies":{"a":"1"},"optionalDependencies":{"opt":"1"},
                    "peerDependencies":{"p":"1","q":"1"},"peerDependenciesMeta":{"p":{"optional":true}}})");
    // b is not nested under a but beside it, so the check has to look for it from a upwards, as
    // far as the project's own node_modules.
    pkg(project / "node_modules/a", R"({"dependencies":{"b":"1"}})");
    pkg(project / "node_modules/b", R"({"dependencies":{"a":"1"}})");  // a cycle
    pkg(project / "node_modules/q", R"({})");
    AncestorMetadata meta{dir.path(), dir.path() / "pnpm-lock.yaml"};
    EXPECT_TRUE(check_installed_dependencies_self_contained(project, meta).ok());

    // A required dependency hoisted into an ancestor's node_modules does not count.
    fs::remove_all(project / "node_modules/q");
    pkg(dir.path() / "node_modules/q", R"({})");
    auto missing = check_installed_dependencies_self_contained(project, meta);
    ASSERT_FALSE(missing.ok());
    // The message names the ancestor lock file passed in meta, not the missing package q. That
    // file is never created here; only its path is used.
    EXPECT_EQ(missing.error().message(),
              "Cannot package workspace dependencies using ancestor package-manager metadata " +
                  (dir.path() / "pnpm-lock.yaml").string() + ".");
    EXPECT_EQ(*missing.error().hint(), "Prepare a standalone project with its own lockfile and self-contained "
                                       "node_modules in " +
                                           project.string() + ", then retry --local-build.");
}

TEST(LocalBuild, InstalledTreeWritesADirectoryMetTwiceAsARelativeLink) {
    TempDir dir;
    fs::path modules = dir.path() / "node_modules";
    write_file(modules / ".pnpm/a@1/node_modules/a/index.js", "a");
    fs::create_symlink(".pnpm/a@1/node_modules/a", modules / "a");
    // The link resolves to .pnpm, the directory that contains it, so a walk that followed it would
    // go round for ever.
    fs::create_symlink(".", modules / ".pnpm/self");
    auto file = TempFile::create("tree-", ".tar.gz");
    TarGzWriter tar(file->fd());
    ArchiveLinkTable links;
    ASSERT_TRUE(append_installed_dependency_tree(tar, modules, "node_modules", links).ok());
    ASSERT_TRUE(tar.finish().ok());
    auto entries = read_back(file->path());
    std::map<std::string, ReadEntry> by_path;
    for (const auto& e : entries) by_path[e.path] = e;
    ASSERT_TRUE(by_path.count("node_modules/.pnpm/a@1/node_modules/a/index.js"));
    // Whichever of the two names the walk met first holds the files; the other is a link to it.
    if (by_path.count("node_modules/a/index.js")) {
        // The link lies in node_modules/.pnpm/a@1/node_modules, so three steps up reach
        // node_modules, and then comes a.
        EXPECT_EQ(by_path["node_modules/.pnpm/a@1/node_modules/a"].link, "../../../a");
    } else {
        EXPECT_EQ(by_path["node_modules/a"].type, ArchiveReader::EntryType::Symlink);
        EXPECT_EQ(by_path["node_modules/a"].link, ".pnpm/a@1/node_modules/a");
    }
    EXPECT_EQ(by_path["node_modules/.pnpm/self"].type, ArchiveReader::EntryType::Symlink);
    EXPECT_EQ(by_path["node_modules/.pnpm/self"].link, ".");
}

TEST(LocalBuild, StagedDependencyLinksMustStayInsideWithRelativeTargets) {
    TempDir dir;
    fs::path modules = dir.path() / "node_modules";
    write_file(modules / ".pnpm/a@1/node_modules/a/index.js", "a");
    fs::create_symlink(".pnpm/a@1/node_modules/a", modules / "a");
    std::vector<std::string> files;
    // The link a is listed as one entry and not walked into, so index.js appears once, under its
    // real path.
    ASSERT_TRUE(collect_bundle_dependency_files(modules, modules, files).ok());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{".pnpm/a@1/node_modules/a/index.js", "a"}));

    // This target lies inside node_modules, but it is written as an absolute path, and that alone
    // gets the link refused.
    fs::create_symlink(fs::canonical(modules / ".pnpm"), modules / "abs");
    files.clear();
    auto absolute = collect_bundle_dependency_files(modules, modules, files);
    ASSERT_FALSE(absolute.ok());
    EXPECT_EQ(absolute.error().message(),
              "Dependency link " + (modules / "abs").string() + " points outside the production bundle.");
    // With abs gone, the next failure can only come from up, whose target is relative but climbs
    // out of node_modules.
    fs::remove(modules / "abs");
    fs::create_symlink("../..", modules / "up");
    files.clear();
    EXPECT_FALSE(collect_bundle_dependency_files(modules, modules, files).ok());
}

}  // namespace
}  // namespace vlx
