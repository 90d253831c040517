// Reading a directory's names, by path or through a descriptor, and the errors of both.
#include "util/dir_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "support/temp_home.h"

namespace vlx {
namespace {

// The system returns directory entries in no fixed order, so names are sorted before they are
// compared. The parameter is a copy, and the caller's list stays as it was.
std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DirReader, ReadsEveryNameButTheDotsByPathOrDescriptor) {
    test::TempDir dir;
    test::write_file(dir.path() / "b.txt", "b");
    test::write_file(dir.path() / ".hidden", "h");
    // Only sub is expected from this path, not inner: the reader does not descend into
    // subdirectories.
    test::write_file(dir.path() / "sub" / "inner", "i");
    const std::vector<std::string> expected = {".hidden", "b.txt", "sub"};

    DirReader by_path(dir.path().c_str());
    ASSERT_TRUE(by_path.valid());
    std::vector<std::string> names;
    EXPECT_TRUE(by_path.read_names(names));
    EXPECT_EQ(sorted(names), expected);
    // At the end next() gives nothing and error() stays 0, which is how a caller tells the end of
    // the directory from a failed read.
    EXPECT_EQ(by_path.next(), std::nullopt);
    EXPECT_EQ(by_path.error(), 0);

    // Through a descriptor, read twice: each reader starts at the beginning, and the descriptor
    // stays open and usable.
    int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int round = 0; round < 2; ++round) {
        DirReader at = DirReader::at(fd);
        std::vector<std::string> again;
        EXPECT_TRUE(at.read_names(again));
        EXPECT_EQ(sorted(again), expected) << "round " << round;
    }
    // One check for two things: a closed descriptor would give -1, and a changed close-on-exec
    // flag would give another value.
    EXPECT_EQ(::fcntl(fd, F_GETFD), FD_CLOEXEC);
    ::close(fd);

    // A moved reader carries on where the other stopped.
    DirReader first(dir.path().c_str());
    ASSERT_TRUE(first.next().has_value());
    DirReader second = std::move(first);
    // The moved-from reader is looked at on purpose: it must report that it no longer holds a
    // directory.
    EXPECT_FALSE(first.valid());
    std::vector<std::string> rest;
    EXPECT_TRUE(second.read_names(rest));
    // Three names less the one already taken from the first reader; a restart from the beginning
    // would give 3.
    EXPECT_EQ(rest.size(), 2U);
}

TEST(DirReader, AFailedOpenKeepsItsReason) {
    test::TempDir dir;
    test::write_file(dir.path() / "file", "x");
    struct Case {
        std::string path;
        int error;
    } cases[] = {
        {(dir.path() / "missing").string(), ENOENT},
        {(dir.path() / "file").string(), ENOTDIR},
    };
    for (const Case& c : cases) {
        DirReader reader(c.path.c_str());
        EXPECT_FALSE(reader.valid()) << c.path;
        EXPECT_EQ(reader.error(), c.error) << c.path;
        std::vector<std::string> names;
        // False sets a reader that never opened apart from an empty directory, as both leave the
        // list empty.
        EXPECT_FALSE(reader.read_names(names)) << c.path;
        EXPECT_TRUE(names.empty());
    }
    DirReader closed = DirReader::at(-1);
    EXPECT_FALSE(closed.valid());
    // A bad descriptor is reported through error() in the same way as a bad path.
    EXPECT_EQ(closed.error(), EBADF);
}

}  // namespace
}  // namespace vlx
