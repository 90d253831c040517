// The as-code template: the top-level names of a staged tree, the existence test, and
// extraction under its rules (links copied when they can be, else dropped).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "project/template_archive.h"
#include "support/tar_writer.h"
#include "support/temp_home.h"
#include "util/archive_extract.h"

namespace vlx {
namespace {

namespace fs = std::filesystem;
using test::tar_dir;
using test::tar_file;
using test::tar_hardlink;
using test::tar_symlink;

// Packs small lists of entries into a tar.gz, unpacks them under the template rules and compares
// the files left on disk and the exact error texts. The archive and the project directory lie side
// by side in one temporary directory, and the listing covers that whole directory, so a file that
// lands beside the project shows up too. Each test has its own fixture, but within a test the
// project keeps its contents from one extraction to the next. Several steps build on that,
// replacing earlier files or planting links for the next archive to meet.
class TemplateArchive : public ::testing::Test {
protected:
    // One fixed name serves all calls, so a path kept from an earlier call names the newer
    // archive.
    fs::path archive(const std::vector<test::TarEntry>& entries) {
        fs::path path = dir_.path() / "template.tar.gz";
        test::write_tar_gz(path, entries);
        return path;
    }
    // Lowers just the two limits and leaves the other template rules as they are. The default size
    // limit of 1 << 20 is 1048576 bytes, or 1 MiB, well above what the tests without a limit of
    // their own unpack.
    Result<ArchiveSummary> extract(const std::vector<test::TarEntry>& entries, std::uint64_t max_entries = 100'000,
                                   std::uint64_t max_bytes = 1 << 20) {
        // Does nothing when the directory is there already, so files and links from earlier steps
        // survive.
        fs::create_directories(dest());
        ExtractRules rules = ExtractRules::as_code_template();
        rules.max_entries = max_entries;
        rules.max_bytes = max_bytes;
        return extract_archive(archive(entries), dest(), rules);
    }
    fs::path dest() const { return dir_.path() / "project"; }
    // Files written anywhere in the test directory but the archive itself.
    std::vector<std::string> files() const {
        auto all = test::list_files(dir_.path());
        // Removes only an exact match. Names are relative to the test directory, so a file of that
        // name inside the project would still be listed, as project/template.tar.gz.
        std::erase(all, "template.tar.gz");
        return all;
    }
    test::TempDir dir_;
};

TEST_F(TemplateArchive, ListsTopLevelNamesAndExtractsBelowTheTopFolder) {
    // The first path component is dropped, and "./" with it, so repo-main/./a.txt becomes a.txt.
    // The entry pax_global_header has nothing below its first component and leaves no file.
    std::vector<test::TarEntry> entries = {tar_dir("repo-main/"), tar_file("repo-main/README.md", "readme"),
                                           tar_file("repo-main/src/index.ts", "code"),
                                           tar_file("repo-main/./a.txt", "a"), tar_file("pax_global_header", "x")};
    std::vector<std::string> names;
    // The callback sees the staged tree with the top folder already taken off, and the names come
    // back sorted.
    ASSERT_TRUE(extract_archive(archive(entries), dest(), ExtractRules::as_code_template(),
                                [&](const fs::path& staged) -> Status {
                                    names = staged_top_level_names(staged);
                                    return {};
                                }));
    EXPECT_EQ(names, (std::vector<std::string>{"README.md", "a.txt", "src"}));
    EXPECT_TRUE(staged_top_level_names(dir_.path() / "missing").empty());
    // Clears what the first extraction left, so that the listing below shows the work of the
    // second alone.
    fs::remove_all(dest());

    ASSERT_TRUE(extract(entries));
    EXPECT_EQ(files(), (std::vector<std::string>{"project/README.md", "project/a.txt", "project/src/index.ts"}));
    EXPECT_EQ(test::read_file(dest() / "src/index.ts"), "code");

    // Existing files are replaced.
    test::write_file(dest() / "README.md", "old");
    ASSERT_TRUE(extract(entries));
    EXPECT_EQ(test::read_file(dest() / "README.md"), "readme");
}

TEST_F(TemplateArchive, ListsOnlyNamesThatExist) {
    fs::create_directories(dest() / "src");
    fs::create_symlink("nowhere", dest() / "dangling");
    // The answer keeps the order asked for and is not sorted. The dangling link counts as
    // existing, which a test that follows links, such as fs::exists, would deny.
    EXPECT_EQ(list_directory_entry_names(dest(), {"src", "README.md", "dangling"}),
              (std::vector<std::string>{"src", "dangling"}));
    EXPECT_TRUE(list_directory_entry_names(dir_.path() / "missing", {"src"}).empty());
}

TEST_F(TemplateArchive, RefusesPathsThatLeaveTheProject) {
    // The good entry comes first on purpose: ok.txt has been read by the time the bad path is met,
    // yet it must not be left in the project. The message gives the path without the top folder.
    auto traversal = extract({tar_file("repo-main/ok.txt", "ok"), tar_file("repo-main/../evil", "x")});
    ASSERT_FALSE(traversal);
    EXPECT_EQ(traversal.error().message(), "Unsafe path in template archive: ../evil");
    EXPECT_TRUE(files().empty());  // all or nothing

    // Going down into a and up twice ends one level above the project, so a check for a leading
    // ".." would miss it.
    auto deeper = extract({tar_file("repo-main/a/../../evil", "x")});
    ASSERT_FALSE(deeper);
    EXPECT_EQ(deeper.error().message(), "Unsafe path in template archive: a/../../evil");

    // A link already in the project is never written through.
    fs::create_directories(dir_.path() / "outside");
    // Needs dest() to exist. The extract calls above made it, and their refusals left it in place.
    fs::create_directory_symlink(dir_.path() / "outside", dest() / "via");
    auto through = extract({tar_file("repo-main/via/file", "x")});
    ASSERT_FALSE(through);
    EXPECT_EQ(through.error().message(), "Unsafe path in template archive: via/file (a symbolic link is in the way: " +
                                             (dest() / "via").string() + ")");
    // A directory entry writes no file, but following the link would create outside/sub, which the
    // emptiness check below would find.
    auto through_dir = extract({tar_dir("repo-main/via/sub/")});
    ASSERT_FALSE(through_dir);
    EXPECT_TRUE(fs::is_empty(dir_.path() / "outside"));

    // A link in place of a file is replaced by the file, not followed.
    test::write_file(dir_.path() / "outside.txt", "keep");
    // Only a link in the last component may be replaced; one further up the path, like via above,
    // is refused.
    fs::create_symlink(dir_.path() / "outside.txt", dest() / "config.json");
    ASSERT_TRUE(extract({tar_file("repo-main/config.json", "{}")}));
    EXPECT_EQ(test::read_file(dir_.path() / "outside.txt"), "keep");
    EXPECT_FALSE(fs::is_symlink(dest() / "config.json"));
    EXPECT_EQ(test::read_file(dest() / "config.json"), "{}");
}

TEST_F(TemplateArchive, TurnsLinksInsideTheProjectIntoCopiesAndDropsTheRest) {
    // This is the very file that "../secret" would reach from the project, so the escaping links
    // are dropped by rule and not because their target is missing. It also appears in the listing
    // below.
    test::write_file(dir_.path() / "secret", "outside");
    // Entries are taken in order, and a link becomes a copy only if its target is already there. A
    // relative target counts from the link's own folder, so docs/up with ../README.md finds the
    // project's README.md. The link src/deep/loop leads to the project root, which would hold the
    // copy itself, and is dropped like src/self.
    ASSERT_TRUE(extract({
        tar_symlink("repo-main/early", "README.md"),  // its target comes later: dropped
        tar_file("repo-main/README.md", "readme"), tar_symlink("repo-main/late", "README.md"),
        tar_symlink("repo-main/docs/up", "../README.md"),
        tar_symlink("repo-main/hosts", "/etc/hosts"),  // etc/hosts of the project: not there
        tar_symlink("repo-main/escape", "../secret"),
        tar_symlink("repo-main/abs", "/README.md"),             // the project's README.md
        tar_hardlink("repo-main/hard", "repo-main/README.md"),  // hard links name archive paths
        tar_hardlink("repo-main/hard-escape", "repo-main/../secret"), tar_dir("repo-main/src/"),
        tar_file("repo-main/src/index.ts", "code"), tar_symlink("repo-main/lib", "src"),
        tar_symlink("repo-main/src/self", "."),  // a directory holding the link itself
        tar_symlink("repo-main/src/deep/loop", "../.."), tar_symlink("repo-main/chain", "late"),  // a link to a link
    }));
    // Of the dropped links, chain is the subtle one: late has become a plain copy by then on disk,
    // yet a link to a link is still not followed.
    EXPECT_EQ(files(),
              (std::vector<std::string>{"project/README.md", "project/abs", "project/docs/up", "project/hard",
                                        "project/late", "project/lib/index.ts", "project/src/index.ts", "secret"}));
    EXPECT_EQ(test::read_file(dest() / "late"), "readme");
    EXPECT_EQ(test::read_file(dest() / "abs"), "readme");
    EXPECT_EQ(test::read_file(dest() / "hard"), "readme");
    // lib is a directory of its own with copied files, so a later change in src does not show in
    // it.
    EXPECT_FALSE(fs::is_symlink(dest() / "lib"));
    EXPECT_EQ(test::read_file(dest() / "lib/index.ts"), "code");
}

TEST_F(TemplateArchive, EnforcesEntryAndSizeLimits) {
    // The limit is the highest number allowed: with 2, the third entry is the one refused.
    auto entries = extract({tar_file("r/a", "1"), tar_file("r/b", "2"), tar_file("r/c", "3")}, 2, 1000);
    ASSERT_FALSE(entries);
    EXPECT_EQ(entries.error().message(), "Template contains more than 2 entries.");

    auto big = extract({tar_file("r/big", std::string(2000, 'x'))}, 10, 1000);
    ASSERT_FALSE(big);
    // The limit is printed in whole MiB, and 1000 bytes divided by 1048576 gives 0.
    EXPECT_EQ(big.error().message(), "Template contents exceed the 0 MiB extraction limit.");
    // 500 and 500 make exactly 1000, so reaching the byte limit is still allowed.
    EXPECT_TRUE(extract({tar_file("r/a", std::string(500, 'x')), tar_file("r/b", std::string(500, 'y'))}, 10, 1000));

    // Copies made for links count too.
    auto copies = extract({tar_file("r/a", std::string(600, 'x')), tar_symlink("r/b", "a")}, 10, 1000);
    ASSERT_FALSE(copies);
    EXPECT_EQ(copies.error().message(), "Template link copies exceed the extraction limit.");

    auto missing = extract_archive(dir_.path() / "missing.tar.gz", dest(), ExtractRules::as_code_template());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Failed to open temporary template archive");
}

}  // namespace
}  // namespace vlx
