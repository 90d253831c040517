// The tar.gz writer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "archive_read_back.h"
#include "support/temp_home.h"
#include "util/archive.h"
#include "util/tar_gz_writer.h"
#include "util/temp_file.h"

namespace vlx {
namespace {

using test::read_back;
using test::ReadEntry;
namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

// Packs small trees with TarGzWriter into temporary files and reads them back to compare paths,
// types, modes, link targets and contents. Entries are expected in the order they were added, and
// `finish` has to run before the archive is read. Further tests check that equal input gives equal
// bytes and that write errors reach the caller.
std::vector<std::string> paths_of(const std::vector<ReadEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.path);
    return out;
}

std::string read_bytes(const fs::path& path) { return test::read_file(path); }

TEST(TarGzWriter, WritesFilesDirectoriesLinksAndLongNamesWithAFixedGzipHeader) {
    TempDir dir;
    std::string big(700 * 1024, '\0');
    // The pattern repeats every 251 bytes, which does not divide a 512-byte tar block, so a block
    // that was lost, repeated or shifted would show in the comparison.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) % 251);
    write_file(dir.path() / "big.bin", big);
    write_file(dir.path() / "ro.txt", "read only");
    ::chmod((dir.path() / "ro.txt").c_str(), 0444);
    write_file(dir.path() / "run.sh", "#!/bin/sh\n");
    ::chmod((dir.path() / "run.sh").c_str(), 0700);

    // At 164 bytes, the name is longer than the 100-byte name field of a tar header, and the
    // 120-byte link target below exceeds its field too.
    std::string long_name = "deep/" + std::string(150, 'n') + "/file.txt";
    std::string long_target = std::string(120, 't');
    auto file = TempFile::create("tar-test-", ".tar.gz");
    ASSERT_TRUE(file.ok());
    TarGzWriter tar(file->fd());
    ASSERT_TRUE(tar.add_directory("lib", 0755, 1700000000).ok());
    ASSERT_TRUE(tar.add_file("lib/big.bin", dir.path() / "big.bin", 0644).ok());
    struct stat st {};
    ::stat((dir.path() / "ro.txt").c_str(), &st);
    ASSERT_TRUE(tar.add_file("ro.txt", dir.path() / "ro.txt", archive_mode_for(false, st.st_mode)).ok());
    ::stat((dir.path() / "run.sh").c_str(), &st);
    // Modes are normalised before they are stored: the script's 0700 becomes 0755, while the
    // read-only file keeps 0444.
    ASSERT_TRUE(tar.add_file("run.sh", dir.path() / "run.sh", archive_mode_for(false, st.st_mode)).ok());
    ASSERT_TRUE(tar.add_bytes(long_name, "long", 0644, 0).ok());
    ASSERT_TRUE(tar.add_symlink("node_modules/x", long_target).ok());
    // A source that cannot be opened must fail without leaving an entry or spoiling the writer:
    // `finish` still succeeds and `missing` is absent from the list below.
    EXPECT_FALSE(tar.add_file("missing", dir.path() / "missing", 0644).ok());
    ASSERT_TRUE(tar.finish().ok());

    std::string bytes = read_bytes(file->path());
    ASSERT_GE(bytes.size(), 10u);
    // The header carries no flags, a zero timestamp and an unknown system, so it does not vary
    // with time or machine. The explicit length keeps the NUL bytes.
    EXPECT_EQ(bytes.substr(0, 10), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10));

    auto entries = read_back(file->path());
    ASSERT_EQ(paths_of(entries),
              (std::vector<std::string>{"lib", "lib/big.bin", "ro.txt", "run.sh", long_name, "node_modules/x"}));
    EXPECT_EQ(entries[0].type, ArchiveReader::EntryType::Directory);
    EXPECT_EQ(entries[1].content, big);
    EXPECT_EQ(entries[1].perm, 0644u);
    EXPECT_EQ(entries[2].perm, 0444u);
    EXPECT_EQ(entries[3].perm, 0755u);
    EXPECT_EQ(entries[4].content, "long");
    EXPECT_EQ(entries[5].type, ArchiveReader::EntryType::Symlink);
    EXPECT_EQ(entries[5].link, long_target);
}

TEST(TarGzWriter, TheSameInputGivesTheSameBytes) {
    TempDir dir;
    write_file(dir.path() / "a.txt", "alpha");
    auto pack = [&] {
        auto file = TempFile::create("tar-test-", ".tar.gz");
        TarGzWriter tar(file->fd());
        EXPECT_TRUE(tar.add_file("a.txt", dir.path() / "a.txt", 0644).ok());
        EXPECT_TRUE(tar.finish().ok());
        return read_bytes(file->path());
    };
    // Each call writes to its own temporary file, so neither that name nor the moment of packing
    // may reach the bytes.
    EXPECT_EQ(pack(), pack());
}

TEST(TarGzWriter, AFailedWriteIsReportedAndAnUnfinishedWriterStopsCleanly) {
    TempDir dir;
    std::string big(3 * 1024 * 1024, 'x');
    write_file(dir.path() / "big.bin", big);
    // Writes to this device fail as if the disk were full.
    int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    {
        TarGzWriter tar(full);
        Status added = tar.add_file("big.bin", dir.path() / "big.bin", 0644);
        // Buffering decides whether the error appears while adding or only at the end, so either
        // step may report it.
        Status finished = added ? tar.finish() : Status(std::move(added).error());
        ASSERT_FALSE(finished.ok());
    }
    {
        // The descriptor still belongs to the test: it serves a second writer and is closed once,
        // after both are gone.
        TarGzWriter tar(full);
        (void)tar.add_file("big.bin", dir.path() / "big.bin", 0644);
    }  // dropped without finish
    ::close(full);
}

}  // namespace
}  // namespace vlx
