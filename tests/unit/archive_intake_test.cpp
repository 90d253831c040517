// Downloaded archives: the path, link, type and limit checks and the gzip trailer, all met in
// the one pass of extraction before anything reaches the destination, and extraction itself
// (links become copies, nothing is written through a link or outside the destination).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "project/archive_intake.h"
#include "support/tar_writer.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

namespace fs = std::filesystem;
using test::tar_dir;
using test::tar_file;
using test::tar_hardlink;
using test::tar_symlink;
using Entries = std::vector<test::TarEntry>;

// Extraction here takes two calls: a sanitize function checks the download and yields an archive
// object, which extract_sanitized_archive then places in dest(). The helpers join both, so a test
// sees one result whichever step failed.
class ArchiveIntake : public ::testing::Test {
protected:
    // The file in.tar.gz is overwritten by each call; its bytes are copied into a temporary file
    // that the sanitize step takes over, so successive archives do not affect each other.
    TempFile downloaded(const Entries& entries) {
        fs::path path = dir_.path() / "in.tar.gz";
        test::write_tar_gz(path, entries);
        return downloaded_bytes(test::read_file(path));
    }
    static TempFile downloaded_bytes(const std::string& bytes) {
        auto file = TempFile::create("vlx-test-", ".tar.gz");
        EXPECT_TRUE(file);
        EXPECT_EQ(file->write_all(bytes), 0);
        return std::move(*file);
    }
    // A source archive extracted into dest(): the entry count.
    Result<std::uint64_t> source(const Entries& entries, std::uint64_t bytes = kArchiveExtractionLimit,
                                 std::uint64_t count = kArchiveEntryLimit) {
        // The limits belong to the checking step, so tests can shrink them through the defaulted
        // parameters without touching the extraction call.
        return unpack(sanitize_downloaded_archive(downloaded(entries), bytes, count, ArchiveKind::Source));
    }
    // Without `sub` the whole tree below the wrapping folder is taken; with it, only what lies
    // below that directory.
    Result<std::uint64_t> templ(const Entries& entries, std::optional<std::string> sub = std::nullopt) {
        return unpack(sanitize_template_archive(downloaded(entries), sub, kArchiveExtractionLimit, kArchiveEntryLimit,
                                                ArchiveKind::Template));
    }
    // An error of the check is passed on before dest() is touched. The archive is held by value,
    // so it stays alive until extraction has finished.
    Result<std::uint64_t> unpack(Result<SanitizedArchive> archive) {
        if (!archive) return std::move(archive).error();
        return extract_sanitized_archive(*archive, dest());
    }
    fs::path dest() const { return dir_.path() / "out"; }
    // Paths count from the temporary directory, not from dest(), so a file that landed beside the
    // destination would show up too. The input archive is removed from the list because the helper
    // itself put it there.
    std::vector<std::string> files() const {
        auto all = test::list_files(dir_.path());
        std::erase(all, "in.tar.gz");
        return all;
    }
    test::TempDir dir_;
};

TEST_F(ArchiveIntake, SourceArchiveIsCheckedThenExtractedWithLinksAsCopies) {
    test::TarEntry script = tar_file("run.sh", "#!/bin/sh\n");
    script.mtime = 1700000000;
    // a/l names c.txt, which comes later in the archive, so source links can be resolved only
    // after all entries are known. The hard link's "./a/b.txt" must be normalized before it
    // matches the entry.
    auto extracted =
        source({tar_dir("./"), tar_file("./a/b.txt", "bee"), tar_symlink("a/l", "../c.txt"), tar_file("c.txt", "sea"),
                tar_hardlink("h.txt", "./a/b.txt"), tar_symlink("d", "a"), script});
    ASSERT_TRUE(extracted) << extracted.error().message();
    EXPECT_EQ(*extracted, 6u);  // "./" names nothing
    // Directory a holds b.txt and the link l, but its copy d gets only b.txt.
    EXPECT_EQ(files(), (std::vector<std::string>{"out/a/b.txt", "out/a/l", "out/c.txt", "out/d/b.txt", "out/h.txt",
                                                 "out/run.sh"}));
    // A directory copy leaves out the places of links (they get their own copies).
    EXPECT_EQ(test::read_file(dest() / "a/l"), "sea");
    EXPECT_FALSE(fs::is_symlink(dest() / "d"));
    struct stat st {};
    ASSERT_EQ(::stat((dest() / "run.sh").c_str(), &st), 0);
    // The mask 07777 includes the set-ID and sticky bits, so the comparison would also catch one
    // of those being set.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_mtime, 1700000000);  // the archive's modification time is kept
}

TEST_F(ArchiveIntake, TemplateArchiveDropsTheWrapperAndSelectsTheSubdirectory) {
    // pax_global_header has no folder above it, so nothing is left of its name once the first part
    // is dropped, and it must not appear in the output.
    Entries entries = {tar_dir("repo-main/"),
                       tar_file("repo-main/README.md", "root"),
                       tar_file("repo-main/templates/w/package.json", "{}"),
                       tar_file("repo-main/templates/w/src/index.ts", "code"),
                       tar_file("pax_global_header", "x"),
                       tar_file("repo-main/templates/other/x", "x")};
    ASSERT_TRUE(templ(entries));
    EXPECT_EQ(files(), (std::vector<std::string>{"out/README.md", "out/templates/other/x",
                                                 "out/templates/w/package.json", "out/templates/w/src/index.ts"}));
    // Extraction merges into an existing directory, so the first tree has to go before the listing
    // for the selected subdirectory can be exact.
    fs::remove_all(dest());
    ASSERT_TRUE(templ(entries, "templates/w"));
    EXPECT_EQ(files(), (std::vector<std::string>{"out/package.json", "out/src/index.ts"}));
    fs::remove_all(dest());

    // README.md exists in the archive but lies outside the selected directory, so the link may not
    // bring it in. The message shortens the link's own name to h and gives the target by its full
    // archive name.
    auto outside = templ(
        {tar_file("repo-main/templates/w/a", "a"), tar_hardlink("repo-main/templates/w/h", "repo-main/README.md")},
        "templates/w");
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().message(), "Unsafe link target in template archive: h -> repo-main/README.md");
}

TEST_F(ArchiveIntake, CraftedArchivesAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        Entries entries;
        std::string message;
    };
    // The first case has a good file ahead of the bad one, so a refusal must also hold back
    // entries already accepted. Links are judged from where they stand: from a/, "../../b" climbs
    // one level above the root.
    std::vector<Case> cases = {
        {{tar_file("ok", "x"), tar_file("../x", "x")}, "Unsafe path in source archive: ../x"},
        {{tar_file("/etc/x", "x")}, "Unsafe path in source archive: /etc/x"},
        {{tar_file("a/../../x", "x")}, "Unsafe path in source archive: a/../../x"},
        {{tar_symlink("a/l", "../../b")}, "Unsafe link target in source archive: a/l -> ../../b"},
        {{tar_symlink("l", "/etc/passwd")}, "Unsafe link target in source archive: l -> /etc/passwd"},
        {{tar_hardlink("h", "../outside")}, "Unsafe link target in source archive: h -> ../outside"},
        {{test::TarEntry{"p", "", test::TarEntry::Type::Fifo}}, "Unsupported entry type in source archive: p"},
    };
    for (const Case& c : cases) {
        auto archive = source(c.entries);
        ASSERT_FALSE(archive) << c.message;
        EXPECT_EQ(archive.error().message(), c.message);
    }
    // One check after the loop covers every case, because nothing in the loop clears the
    // destination.
    EXPECT_TRUE(files().empty());
}

TEST_F(ArchiveIntake, LimitsHold) {
    // Each file of 600 bytes fits in 1024, but together they make 1200, so the limit must apply to
    // the running total.
    auto bytes = source({tar_file("a", std::string(600, 'a')), tar_file("b", std::string(600, 'b'))}, 1024);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message(), "Source contents exceed the 0 MiB extraction limit.");
    EXPECT_EQ(bytes.error().hint(), "Upload a smaller source project.");

    // The files are empty, so the byte limit cannot be what refuses them; the third one exceeds
    // the count of two.
    auto count = source({tar_file("a", ""), tar_file("b", ""), tar_file("c", "")}, 1024, 2);
    ASSERT_FALSE(count);
    EXPECT_EQ(count.error().message(), "Source contains more than 2 entries.");

    // Link copies are charged to what the entries left, when the archive is checked.
    auto copies = source({tar_file("big", std::string(800, 'x')), tar_symlink("l", "big")}, 1000);
    // The file takes 800 of the 1000 bytes, leaving 200, and the copy needs another 800.
    ASSERT_FALSE(copies);
    EXPECT_EQ(copies.error().message(), "Source link copies exceed the extraction limit.");
    EXPECT_TRUE(files().empty());
}

TEST_F(ArchiveIntake, GzipTrailerIsChecked) {
    fs::path path = dir_.path() / "good.tar.gz";
    test::write_tar_gz(path, {tar_file("a", "hello")});
    std::string bytes = test::read_file(path);
    // The limits of 1024 bytes and 10 entries are ample for one five-byte file, so a refusal here
    // comes from the gzip data.
    auto from_bytes = [&](const std::string& content) {
        return unpack(sanitize_downloaded_archive(downloaded_bytes(content), 1024, 10, ArchiveKind::Source));
    };
    // The intact bytes must pass first, or the failures below would prove nothing. The tree it
    // makes is then removed so that the last check can expect no destination.
    ASSERT_TRUE(from_bytes(bytes));
    fs::remove_all(dest());

    std::string bad_crc = bytes;
    // A gzip file ends with a four-byte CRC and a four-byte length, so size() - 8 is the first CRC
    // byte. XOR with a nonzero value is certain to change it, while the compressed data stays
    // valid.
    bad_crc[bad_crc.size() - 8] ^= 0x5a;
    auto crc = from_bytes(bad_crc);
    ASSERT_FALSE(crc);
    EXPECT_EQ(crc.error().message(), "Failed to validate source gzip trailer");

    // Four bytes less removes the length field. The tar data is complete by then, so a reader that
    // stopped at the last tar entry would miss it.
    auto cut = from_bytes(bytes.substr(0, bytes.size() - 4));
    ASSERT_FALSE(cut);

    auto trailing = from_bytes(bytes + "garbage!");
    ASSERT_FALSE(trailing);
    EXPECT_EQ(trailing.error().message(), "Failed to validate source gzip trailer");
    EXPECT_FALSE(fs::exists(dest()));
}

TEST_F(ArchiveIntake, ExistingDirectoryIsNeverWrittenThroughALink) {
    fs::path outside = dir_.path() / "outside";
    fs::create_directories(outside);
    fs::create_directories(dest());
    fs::create_symlink(outside, dest() / "sub");
    // The target of this link does not exist. Writing through the link would create it, which the
    // checks that `outside` is empty would notice.
    fs::create_symlink(outside / "file", dest() / "file");

    // A file below a linked directory: refused, nothing lands outside.
    ASSERT_FALSE(source({tar_file("sub/x", "x")}));
    EXPECT_TRUE(fs::is_empty(outside));

    // A file named like an existing link replaces the link, never its target.
    ASSERT_TRUE(source({tar_file("file", "new")}));
    EXPECT_FALSE(fs::is_symlink(dest() / "file"));
    EXPECT_EQ(test::read_file(dest() / "file"), "new");
    EXPECT_TRUE(fs::is_empty(outside));

    // A link whose place lies behind an existing link is refused before anything is written.
    auto refused = source({tar_file("a", "a"), tar_symlink("sub/l", "../a")});
    ASSERT_FALSE(refused);
    // The target is shown resolved: from sub/, "../a" is a. The file a precedes the link in the
    // archive and must still be absent afterwards.
    EXPECT_EQ(refused.error().message(), "Unsafe link target in source archive: sub/l -> a");
    EXPECT_FALSE(fs::exists(dest() / "a"));
    EXPECT_TRUE(fs::is_empty(outside));

    // A link to another link's place is refused.
    auto chain = source({tar_file("a", "a"), tar_symlink("l1", "a"), tar_symlink("l2", "l1")});
    ASSERT_FALSE(chain);
    EXPECT_EQ(chain.error().message(), "Unsafe link target in source archive: l2 -> l1");
}

TEST_F(ArchiveIntake, LinkToItsOwnDirectoryCopiesWithoutLooping) {
    // The link a/self names its own directory and a/up names the root that contains it, so a plain
    // recursive copy would keep copying its own output. Copies leave out the places of links, so
    // a/self holds just x and a/up holds a/x.
    auto archive = source({tar_file("a/x", "x"), tar_symlink("a/self", "."), tar_symlink("a/up", "..")});
    ASSERT_TRUE(archive) << archive.error().message();
    EXPECT_EQ(test::read_file(dest() / "a/self/x"), "x");
    EXPECT_TRUE(fs::exists(dest() / "a/up/a/x"));
}

}  // namespace
}  // namespace vlx
