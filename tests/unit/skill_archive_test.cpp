// The skill file archive: which files are collected, byte-identical archives, and safe
// unpacking of crafted archives; the install step of `skills download`.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/skills/download.h"
#include "commands/skills/skill_archive.h"
#include "fd_capture.h"
#include "scoped_env.h"
#include "support/tar_writer.h"
#include "support/temp_home.h"
#include "util/archive.h"

namespace vlx {
using namespace skills;
namespace {

namespace fs = std::filesystem;

// A ZIP archive written as a crafted download would be: names taken as given.
fs::path write_zip(const fs::path& path, const std::vector<test::TarEntry>& entries) {
    test::write_file(path, test::zip_bytes(entries));
    return path;
}

// The entry names and contents of a ZIP archive, in central-directory order.
std::vector<std::pair<std::string, std::string>> read_zip(const fs::path& path) {
    std::vector<std::pair<std::string, std::string>> out;
    auto reader = ArchiveReader::open(path, "open", ArchiveFormat::Zip);
    EXPECT_TRUE(reader);
    // gtest's ASSERT macros need a function returning void, so this helper records the failure
    // with EXPECT and returns what it has read so far.
    if (!reader) return out;
    while (true) {
        auto next = reader->next("next");
        EXPECT_TRUE(next);
        // Two different ends meet here: a failed result, already recorded by the line above, and a
        // successful result holding no entry, which marks the end of the archive.
        if (!next || !next.value()) break;
        std::string content;
        EXPECT_TRUE(reader->read_data(
            [&](std::string_view chunk) -> Status {
                // Content can arrive in several chunks, so it is appended; the empty Status
                // returned below tells the reader to go on.
                content += chunk;
                return {};
            },
            "data"));
        out.emplace_back(next.value()->path, content);
    }
    return out;
}

// Keeps the order of the input, so comparing the result with a literal list checks the sorting as
// well as the selection.
std::vector<std::string> names_of(const std::vector<SkillArchiveFile>& files) {
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.archive_name);
    return names;
}

// Gives a test its own temporary directory, with the tree to archive under skill() and the place
// to unpack under out(). The fixture creates neither: put() brings skill() into being with the
// first file, and tests that unpack create out() themselves before calling extract_skill_archive.
class SkillArchive : public ::testing::Test {
protected:
    // The tests look for exact warning text, which forced colour codes would break up.
    void SetUp() override { env_.unset("CLICOLOR_FORCE"); }
    fs::path skill() const { return dir_.path() / "skill"; }
    fs::path out() const { return dir_.path() / "out"; }
    void put(const std::string& relative, const std::string& content = "x") {
        test::write_file(skill() / relative, content);
    }

    test::ScopedEnv env_;
    test::TempDir dir_;
};

// The tree mixes files that belong in the archive with near misses. At the top level SKILL.md is
// left out in any letter case, while a/skill.md is kept; skill-files.zip is left out by its exact
// name, while Skill-Files.zip is kept. Names starting with a dot are dropped at any depth, without
// a check for a warning. The pairs differing in case need a file system that tells case apart.
TEST_F(SkillArchive, CollectsRegularFilesInByteOrder) {
    put("SKILL.md");
    put("skill.MD");
    put("skill-files.zip");
    put("Skill-Files.zip");
    put(".env");
    put(".git/config");
    put("b.txt");
    put("a.txt");
    put("a/z.txt");
    put("a/.hidden");
    put("a/skill.md");
    // Entries are made for files, so an empty directory leaves no trace in the list.
    fs::create_directories(skill() / "empty");
    // If this link were followed, the files of `a` would be collected a second time under
    // link-to-dir/.
    fs::create_symlink("a", skill() / "link-to-dir");
    fs::create_symlink("../b.txt", skill() / "a" / "link");
    // Opening a FIFO for reading blocks until a writer appears, so the type has to be checked
    // before the file is opened, or the collection would hang here.
    ASSERT_EQ(::mkfifo((skill() / "pipe").c_str(), 0600), 0);

    test::CaptureFd err;
    auto files = collect_skill_files(skill());
    ASSERT_TRUE(files);
    // Byte order puts capitals first ('S' is 0x53, 'a' is 0x61) and a.txt before a/skill.md,
    // because '.' is 0x2E and '/' is 0x2F. A locale-aware sort, or one that walks directory by
    // directory, could give another order.
    EXPECT_EQ(names_of(files.value()),
              (std::vector<std::string>{"Skill-Files.zip", "a.txt", "a/skill.md", "a/z.txt", "b.txt"}));
    // The record keeps both names: the path on disk, used to read the file later, and the relative
    // name that goes into the archive.
    EXPECT_EQ(files.value()[1].path, skill() / "a.txt");
    std::string warnings = err.take();
    EXPECT_NE(warnings.find("warning: Skipping `link-to-dir`: symlinks are not uploaded.\n"), std::string::npos);
    EXPECT_NE(warnings.find("warning: Skipping `a/link`: symlinks are not uploaded.\n"), std::string::npos);
    EXPECT_NE(warnings.find("warning: Skipping `pipe`: it is not a regular file.\n"), std::string::npos);
}

// Nothing to archive is a success with an empty list, which callers can tell apart from a
// directory that cannot be read.
TEST_F(SkillArchive, OnlySkillMdCollectsNothingAndAMissingDirectoryFails) {
    put("SKILL.md");
    auto files = collect_skill_files(skill());
    ASSERT_TRUE(files);
    EXPECT_TRUE(files->empty());
    auto missing = collect_skill_files(dir_.path() / "nowhere");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Failed to read " + (dir_.path() / "nowhere").string());
}

TEST_F(SkillArchive, WritesTheSameBytesEveryTimeAndReadsBack) {
    put("scripts/run.py", "print('hi')\n");
    // A long run of one byte shrinks to almost nothing under DEFLATE, whereas storing it would
    // take 100000 bytes; the size limit of 2000 further down relies on that.
    put("notes.md", std::string(100000, 'n'));
    put("empty.txt", "");
    put("résumé.txt", "UTF-8 name");
    auto files = collect_skill_files(skill());
    ASSERT_TRUE(files);
    // The same collected list feeds both archives, so a difference between them could come from
    // the writing step alone.
    ASSERT_TRUE(write_skill_archive(files.value(), dir_.path() / "one.zip"));
    // Another time zone and other file times change nothing.
    env_.set("TZ", "America/New_York");
    ::tzset();
    // ZIP headers hold a modification time in local time. A writer that copied it from the file
    // would differ after this change, and one that converted a fixed instant through the current
    // zone would differ after the change of TZ.
    fs::last_write_time(skill() / "notes.md", fs::file_time_type::clock::now() - std::chrono::hours(48));
    ASSERT_TRUE(write_skill_archive(files.value(), dir_.path() / "two.zip"));
    EXPECT_EQ(test::read_file(dir_.path() / "one.zip"), test::read_file(dir_.path() / "two.zip"));
    EXPECT_EQ(read_zip(dir_.path() / "one.zip"),
              (std::vector<std::pair<std::string, std::string>>{{"empty.txt", ""},
                                                                {"notes.md", std::string(100000, 'n')},
                                                                {"résumé.txt", "UTF-8 name"},
                                                                {"scripts/run.py", "print('hi')\n"}}));
    EXPECT_LT(fs::file_size(dir_.path() / "one.zip"), 2000u);  // DEFLATE

    // Unpacking gives the tree back.
    fs::create_directories(out());
    ASSERT_TRUE(extract_skill_archive(dir_.path() / "one.zip", out()));
    // Whatever the locale, a UTF-8 name is written with the UTF-8 flag and read back as it is.
    EXPECT_NE(test::read_file(dir_.path() / "one.zip").find("r\xc3\xa9sum\xc3\xa9.txt"), std::string::npos);
    EXPECT_EQ(test::list_files(out()),
              (std::vector<std::string>{"empty.txt", "notes.md", "résumé.txt", "scripts/run.py"}));
    EXPECT_EQ(test::read_file(out() / "scripts" / "run.py"), "print('hi')\n");
}

// Collecting records paths and does not keep contents, so a file removed between the two steps
// shows up when the archive is written. The error gives the path on disk, not the archive name.
TEST_F(SkillArchive, AFileThatChangedBeforeArchivingIsAnError) {
    put("gone.txt");
    auto files = collect_skill_files(skill());
    ASSERT_TRUE(files);
    fs::remove(skill() / "gone.txt");
    auto written = write_skill_archive(files.value(), dir_.path() / "a.zip");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), "Failed to read " + (skill() / "gone.txt").string());
}

TEST_F(SkillArchive, UnpackingSkipsWhatItMustNotWrite) {
    fs::create_directories(out());
    // Stands for a file that an earlier attachment has already put in the shared destination.
    test::write_file(out() / "taken.txt", "first");
    test::write_file(dir_.path() / "outside", "safe");
    // The link points from out() to its parent, which also holds `outside`. Writing the entry
    // up/outside through it would replace that file's "safe" with "through a link".
    fs::create_symlink(dir_.path(), out() / "up");
    // The order of the docs entries matters: docs/SKILL.md comes first and makes the directory, so
    // the explicit docs/ entry then meets one that exists, and docs/a.md must still be written
    // after it. The nested SKILL.md is allowed, unlike the two at the top level.
    write_zip(dir_.path() / "crafted.zip", {{"../escape.txt", "x"},
                                            {"/tmp/vlx-absolute-escape.txt", "x"},
                                            {"a\\..\\..\\escape.txt", "x"},
                                            {"..\\escape.txt", "x"},
                                            {"SKILL.md", "x"},
                                            {"skill.MD", "x"},
                                            {"docs/SKILL.md", "nested"},
                                            {"taken.txt", "second"},
                                            {"up/outside", "through a link"},
                                            test::tar_symlink("link", "/etc/passwd"),
                                            test::tar_dir("docs/"),
                                            {"docs/a.md", "doc"},
                                            {"x/y/z.txt", "deep"},
                                            {"win\\path.txt", "slashes"}});
    test::CaptureFd err;
    // Skipped entries lead to warnings while the call as a whole succeeds, so one bad entry does
    // not cost the user the good ones.
    ASSERT_TRUE(extract_skill_archive(dir_.path() / "crafted.zip", out()));
    std::string warnings = err.take();
    for (const char* line : {
             "warning: Skipping archive entry `../escape.txt`: its path is unsafe.\n",
             "warning: Skipping archive entry `/tmp/vlx-absolute-escape.txt`: its path is unsafe.\n",
             // The ZIP reader itself turns "\\" into "/".
             "warning: Skipping archive entry `a/../../escape.txt`: its path is unsafe.\n",
             "warning: Skipping archive entry `SKILL.md`: it would overwrite SKILL.md.\n",
             "warning: Skipping archive entry `skill.MD`: it would overwrite SKILL.md.\n",
             "warning: Skipping archive entry `link`: it is not a regular file or directory.\n",
         }) {
        EXPECT_NE(warnings.find(line), std::string::npos) << line << warnings;
    }
    // Names already taken are kept, and a link planted in the destination is never written through.
    for (const char* taken : {"taken.txt", "up"}) {
        // For the entry up/outside the warning names `up`, the component that is already taken,
        // and not the full entry name.
        EXPECT_NE(warnings.find(std::string("warning: Skipping archive entry `") + taken + "`: `" +
                                (out() / taken).string() + "` was already written by another attachment.\n"),
                  std::string::npos)
            << taken << warnings;
    }
    EXPECT_EQ(test::read_file(out() / "taken.txt"), "first");
    EXPECT_EQ(test::read_file(dir_.path() / "outside"), "safe");
    // Both ../escape.txt and a/../../escape.txt would land here if joined to out(): the second
    // goes down into a, back to out(), then up to its parent.
    EXPECT_FALSE(fs::exists(dir_.path() / "escape.txt"));
    EXPECT_FALSE(fs::exists("/tmp/vlx-absolute-escape.txt"));
    // Directories are made as needed; "\\" separates components.
    EXPECT_EQ(test::list_files(out()),
              (std::vector<std::string>{"docs/SKILL.md", "docs/a.md", "taken.txt", "up", "win/path.txt", "x/y/z.txt"}));
    EXPECT_EQ(test::read_file(out() / "docs" / "SKILL.md"), "nested");
    EXPECT_EQ(test::read_file(out() / "win" / "path.txt"), "slashes");
}

TEST_F(SkillArchive, LimitsAndDamagedArchives) {
    fs::create_directories(out());
    // Each entry has 600 bytes and so fits the limit of 1000 alone; the sum of 1200 does not,
    // which shows that the limit counts across entries.
    write_zip(dir_.path() / "big.zip", {{"a", std::string(600, 'a')}, {"b", std::string(600, 'b')}});
    auto too_large =
        extract_skill_archive(dir_.path() / "big.zip", out(), {.max_entries = 10, .max_total_bytes = 1000});
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error().message(),
              "Failed to process " + (dir_.path() / "big.zip").string() + ": it unpacks to more than 1000 bytes");
    // With two entries and a limit of one, the count is what fails. The destination differs from
    // the first call, which may have left `a` in out() before it stopped.
    auto too_many = extract_skill_archive(dir_.path() / "big.zip", dir_.path(), {.max_entries = 1});
    ASSERT_FALSE(too_many);
    EXPECT_EQ(too_many.error().message(),
              "Failed to process " + (dir_.path() / "big.zip").string() + ": more than 1 entries");

    test::write_file(dir_.path() / "junk.zip", "this is not a zip archive");
    auto junk = extract_skill_archive(dir_.path() / "junk.zip", out());
    ASSERT_FALSE(junk);
    EXPECT_EQ(junk.error().kind(), CliError::Kind::Other);
    // The text after the prefix is left open, so the test does not depend on how the damage is
    // described.
    EXPECT_TRUE(junk.error().message().starts_with("Failed to process " + (dir_.path() / "junk.zip").string() + ": "));

    auto missing = extract_skill_archive(dir_.path() / "missing.zip", out());
    ASSERT_FALSE(missing);
    // An archive that cannot be opened is reported in other words than one that opens but cannot
    // be processed.
    EXPECT_EQ(missing.error().message(), "Failed to open " + (dir_.path() / "missing.zip").string());
}

// The name is the last component after splitting at both slashes, with outer blanks trimmed:
// folder\sub/a.txt gives a.txt. No name results when that component is empty, as in dir/, is a dot
// name, as in a/., or is SKILL.md in any letter case, which would collide with the skill's own
// file.
TEST(SkillAttachments, FileNames) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"report.pdf", "report.pdf"}, {"folder\\sub/a.txt", "a.txt"}, {"  spaced.txt  ", "spaced.txt"},
        {"SKILL.md", std::nullopt},   {"Skill.MD", std::nullopt},     {"..", std::nullopt},
        {"dir/", std::nullopt},       {"   ", std::nullopt},          {"a/.", std::nullopt},
    };
    for (const auto& [name, file] : cases) EXPECT_EQ(attachment_file_name(name), file) << name;
}

// Staging directories and the target share one parent, so installing can be a plain rename within
// a file system, and entries() shows anything left behind beside the target.
class InstallSkill : public ::testing::Test {
protected:
    // Unqualified TempDir is the program's own type, not test::TempDir. It is returned by move,
    // and the tests hand it on to install_skill_directory, which takes over the staged files.
    TempDir staging(const std::string& content) {
        auto dir = TempDir::create_in(dir_.path(), ".vlx-skill-");
        EXPECT_TRUE(dir);
        test::write_file(dir->path() / "SKILL.md", content);
        return std::move(dir).value();
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        // The iteration order is unspecified, hence the sort below. Dot names are included, so a
        // leftover .vlx-skill- directory would be seen.
        for (const auto& e : fs::directory_iterator(dir_.path())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path target() const { return dir_.path() / "pdf"; }
    test::TempDir dir_;
};

TEST_F(InstallSkill, NewExistingAndForced) {
    ASSERT_TRUE(install_skill_directory(staging("one"), target(), false));
    EXPECT_EQ(test::read_file(target() / "SKILL.md"), "one");
    // The staged directory became the target, so no second entry remains.
    EXPECT_EQ(entries(), std::vector<std::string>{"pdf"});

    auto refused = install_skill_directory(staging("two"), target(), false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "`" + target().string() + "` already exists.");
    EXPECT_EQ(refused.error().hint(), "Pass --force to replace the existing skill directory.");
    EXPECT_EQ(entries(), std::vector<std::string>{"pdf"});  // the staging directory is gone

    // A file that the new version lacks shows whether a forced install replaces the directory or
    // merges into it; it must be gone afterwards.
    test::write_file(target() / "old-only.txt", "old");
    ASSERT_TRUE(install_skill_directory(staging("three"), target(), true));
    EXPECT_EQ(test::list_files(target()), std::vector<std::string>{"SKILL.md"});
    EXPECT_EQ(test::read_file(target() / "SKILL.md"), "three");
    EXPECT_EQ(entries(), std::vector<std::string>{"pdf"});  // no backup left

    // An empty directory at the target is not silently replaced either.
    fs::remove_all(target());
    fs::create_directories(target());
    // POSIX rename() succeeds onto an empty directory, so waiting for the move to fail would not
    // catch this case; the target's existence has to be looked at first.
    EXPECT_FALSE(install_skill_directory(staging("four"), target(), false));
}

TEST_F(InstallSkill, AFailedMovePutsThePreviousCopyBack) {
    test::write_file(target() / "SKILL.md", "old");
    TempDir gone = staging("new");
    fs::remove_all(gone.path());  // the final move cannot find what it moves
    // With force, the old copy must leave the target before the new one can move in. When that
    // second move fails, the old copy has to return, and the check of entries() below shows that
    // no backup stays beside it.
    auto failed = install_skill_directory(std::move(gone), target(), true);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "Failed to move the downloaded skill into " + target().string());
    EXPECT_EQ(test::read_file(target() / "SKILL.md"), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"pdf"});
}

}  // namespace
}  // namespace vlx
