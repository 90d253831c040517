// The source archive of a deploy: the exclusion rule and the walk of the project tree.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "project/source_archive.h"
#include "support/temp_home.h"
#include "util/tar_gz_writer.h"
#include "util/temp_file.h"

namespace vlx {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

// The rows pin the edges of the rule. A name such as .env is matched whole or with a further dot,
// at any depth, so .env.production is out while .envrc stays. For folders the name only has to end
// in dist, so predist/a.js is out, but a last component dist or mydist counts as a file name and
// stays.
TEST(SourceArchive, ExclusionRule) {
    struct Case {
        const char* path;
        bool excluded;
    };
    for (const Case& c : std::initializer_list<Case>{
             {".env", true},
             {"config/.env", true},
             {".env.production", true},
             {"workers.json", true},
             {"a/workers.staging.json", true},
             {"src/dist/a.js", true},
             {"predist/a.js", true},
             {"packages/x/node_modules/y.js", true},
             {".envrc", false},
             {".npmrc", false},
             {"dist", false},
             {"mydist", false},
             {"workers.js", false},
             {"my-workers.json", false},
             {"index.ts", false},
         }) {
        EXPECT_EQ(is_excluded_source_path(c.path), c.excluded) << c.path;
    }
}

// The project sits one level below the temporary directory, so a test can place a file beside it
// that really lies outside the project.
class SourceTree : public ::testing::Test {
protected:
    fs::path root() const { return dir.path() / "project"; }
    void file(const std::string& relative, const std::string& content = "x") { write_file(root() / relative, content); }
    // The target is stored as written and not joined to root(), so a relative one resolves from
    // the folder that holds the link: shared/again with target ".." leads to the project root.
    void link(const std::string& relative, const std::string& target) {
        fs::create_directories((root() / relative).parent_path());
        fs::create_symlink(target, root() / relative);
    }
    TempDir dir;
};

// Two rules overlap here: .github is dropped as a hidden folder, while .env is a dot file that
// falls to the exclusion rule and .envrc is one that passes it.
TEST_F(SourceTree, WalkSkipsHiddenDistAndDependencyFoldersButKeepsDotFiles) {
    file("package.json");
    file("src/index.ts");
    file(".env");
    file(".envrc");
    file(".github/workflows/ci.yml");
    file("dist/index.js");
    file("node_modules/x/index.js");
    file("lib/dist");  // a file named dist
    auto files = collect_walked_source_files(root());
    ASSERT_TRUE(files.ok());
    std::vector<std::string> sorted = *files;
    // Sorted first because the order of the walk is not part of what is checked.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{".envrc", "lib/dist", "package.json", "src/index.ts"}));
}

TEST_F(SourceTree, LinkedDirectoriesExpandInByteOrderAndCyclesStop) {
    file("package.json");
    file("shared/b.js");
    file("shared/a.js");
    file("shared/.env");
    link("lib", "shared");
    link("shared/again", "..");  // back to the project root: already being walked below lib
    auto expanded = expand_source_entries(root(), {"package.json", "lib"}, true);
    ASSERT_TRUE(expanded.ok()) << expanded.error().message();
    // Below lib/again (the project root) lib and shared are the directory being walked: not again.
    EXPECT_EQ(*expanded, (std::vector<std::string>{"package.json", "lib", "lib/a.js", "lib/again",
                                                   "lib/again/package.json", "lib/b.js"}));
}

TEST_F(SourceTree, LinksThatLeaveTheProjectOrReachExcludedFilesAreRefused) {
    file("package.json");
    file(".env", "SECRET=1");
    write_file(dir.path() / "outside.txt", "o");
    // The link's own name passes the exclusion rule, so the refusal has to come from the name of
    // its target.
    link("config.json", ".env");
    link("out.txt", "../outside.txt");
    auto excluded = expand_source_entries(root(), {"config.json"}, true);
    ASSERT_FALSE(excluded.ok());
    EXPECT_EQ(excluded.error().message(), "Source link targets an excluded file: config.json");
    auto outside = expand_source_entries(root(), {"out.txt"}, true);
    ASSERT_FALSE(outside.ok());
    EXPECT_EQ(outside.error().message(), "Source link points outside the project: " + (root() / "out.txt").string());
    // The path is judged as written: ./package.json is refused although it names an existing
    // project file, and a/../../x gives this message rather than a failed lookup.
    for (const char* unsafe : {"../x", "/etc/passwd", "./package.json", "a/../../x"}) {
        auto refused = resolve_project_path(root(), fs::canonical(root()), unsafe);
        ASSERT_FALSE(refused.ok()) << unsafe;
        EXPECT_EQ(refused.error().message(), "Unsafe source file path.") << unsafe;
    }
}

// Opening a pipe for reading normally blocks until a writer appears, and there is none here, so a
// plain open would hang the test instead of failing it.
TEST_F(SourceTree, APipeReachedThroughALinkIsRefusedNotWaitedOn) {
    file("package.json");
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    // mkfifo creates no folders, so the project directory must already exist from writing
    // package.json.
    ASSERT_EQ(::mkfifo((root() / "local-pipe").c_str(), 0600), 0);
    link("p", "local-pipe");
    auto files = collect_walked_source_files(root());
    ASSERT_TRUE(files.ok());
    std::sort(files->begin(), files->end());
    EXPECT_EQ(*files, (std::vector<std::string>{"p", "package.json"}));  // the pipe itself is left out
    // Expansion accepts the link to the pipe; the refusal comes only when the entry is written to
    // the archive.
    auto entries = expand_source_entries(root(), *files, true);
    ASSERT_TRUE(entries.ok());
    auto archive = TempFile::create("pipe-", ".tar.gz");
    TarGzWriter tar(archive->fd());
    auto written = write_source_entries(tar, root(), fs::canonical(root()), *entries);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message(), "Failed to add p to archive");
}

// With false the list passed in decides what may be reached. A link to an unlisted file is an
// error, whereas a link to a folder shrinks to the listed files below it, and to-unlisted-dir,
// which has none, disappears without an error.
TEST_F(SourceTree, GitModeFollowsLinksOnlyToListedFiles) {
    file("package.json");
    file("ignored.txt");
    file("tracked/a.js");
    file("untracked-dir/b.js");
    link("to-ignored", "ignored.txt");
    link("to-tracked", "tracked");
    link("to-unlisted-dir", "untracked-dir");
    auto ignored = expand_source_entries(root(), {"package.json", "to-ignored"}, false);
    ASSERT_FALSE(ignored.ok());
    EXPECT_EQ(ignored.error().message(), "Source link targets a Git-ignored file: to-ignored");
    EXPECT_EQ(*ignored.error().hint(), "Add the target to Git or use --no-git to include it.");

    auto listed =
        expand_source_entries(root(), {"package.json", "tracked/a.js", "to-tracked", "to-unlisted-dir"}, false);
    ASSERT_TRUE(listed.ok()) << listed.error().message();
    EXPECT_EQ(*listed, (std::vector<std::string>{"package.json", "tracked/a.js", "to-tracked", "to-tracked/a.js"}));

    // A listed path can be absent from disk, as when Git still tracks a deleted file; that stops
    // the expansion instead of being skipped.
    auto deleted = expand_source_entries(root(), {"package.json", "gone.js"}, false);
    ASSERT_FALSE(deleted.ok());
    EXPECT_EQ(deleted.error().message(), "Failed to inspect gone.js");
}

}  // namespace
}  // namespace vlx
