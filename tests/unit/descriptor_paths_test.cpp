// The paths of this process's descriptors: the path that reopens one, what one was opened as, and
// whether a path leads into /proc (where a rename would miss the stream a path stands for).
#include "util/descriptor_paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/temp_home.h"
#include "util/unique_fd.h"

namespace vlx {
namespace {

namespace fs = std::filesystem;

TEST(DescriptorPaths, ADescriptorReopensByItsPathAndShowsWhatItWasOpenedAs) {
    test::TempDir tmp;
    const fs::path file = tmp.path() / "data.txt";
    test::write_file(file, "x");
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    // The link shows the resolved path, so the expected side is made canonical too; otherwise a
    // temporary directory reached through a symlink would fail the comparison.
    EXPECT_EQ(descriptor_link_target(fd.get()), fs::canonical(file).string());

    UniqueFd again(::open(descriptor_path(fd.get()).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(again.valid());
    struct stat first {};
    struct stat second {};
    ASSERT_EQ(::fstat(fd.get(), &first), 0);
    ASSERT_EQ(::fstat(again.get(), &second), 0);
    // Opening by path gives a second descriptor with its own number, so the inode is what shows
    // that both lead to one file.
    EXPECT_EQ(first.st_ino, second.st_ino);

    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd read_end(ends[0]), write_end(ends[1]);
    // A pipe has no path; Linux shows it as pipe:[number], and as the number differs from run to
    // run, only the prefix is compared.
    EXPECT_TRUE(descriptor_link_target(read_end.get()).starts_with("pipe:[")) << descriptor_link_target(read_end.get());

    // The number is saved first, because the assignment below closes the descriptor and read_end
    // no longer holds it. Looking up a closed number must give an empty string.
    const int closed = read_end.get();
    read_end = UniqueFd();
    EXPECT_EQ(descriptor_link_target(closed), "");
}

TEST(DescriptorPaths, OnlyAPathThatLeadsIntoProcIsTakenForADescriptor) {
    test::TempDir tmp;
    const fs::path file = tmp.path() / "rows.json";
    test::write_file(file, "{}");
    fs::create_symlink(file, tmp.path() / "to_file");
    fs::create_symlink("/dev/stderr", tmp.path() / "to_stderr");
    // A relative target is resolved from the directory of the link, so this path takes two hops to
    // reach /dev/stderr.
    fs::create_symlink("to_stderr", tmp.path() / "to_link");

    EXPECT_TRUE(leads_into_proc("/dev/stdout"));
    EXPECT_TRUE(leads_into_proc("/proc/self/fd/1"));
    EXPECT_TRUE(leads_into_proc(tmp.path() / "to_stderr"));
    EXPECT_TRUE(leads_into_proc(tmp.path() / "to_link"));
    EXPECT_FALSE(leads_into_proc(file));
    EXPECT_FALSE(leads_into_proc(tmp.path() / "to_file"));
    // Neither a missing file nor a missing parent directory counts as leading into /proc, so a
    // path yet to be created is treated as an ordinary one.
    EXPECT_FALSE(leads_into_proc(tmp.path() / "missing.json"));
    EXPECT_FALSE(leads_into_proc(tmp.path() / "missing" / "rows.json"));
}

}  // namespace
}  // namespace vlx
