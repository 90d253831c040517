// The standard descriptors closed at start: each is taken by /dev/null in the direction that
// makes its use fail, and an open one is left alone.
#include "util/fd_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "fd_capture.h"

namespace vlx {
namespace {

// What becomes of 0, 1 and 2 in a child that closes those marked 'c' in `closed` ('-' for one
// left open) and then reserves them: for each, "r" or "w" (the access mode of what took a closed
// one), "=" (an open one left as it was) or "!" (anything else); then "fail" when a read of a
// reserved standard input and a write to a reserved standard output both fail.
std::string after_reserving(const std::string& closed) {
    test::Pipe report;
    pid_t child = ::fork();
    if (child == 0) {
        struct stat before[3]{};
        for (int fd = 0; fd <= 2; ++fd) {
            if (closed[fd] == 'c') {
                ::close(fd);
            } else if (::fstat(fd, &before[fd]) != 0) {
                ::_exit(3);
            }
        }
        reserve_closed_standard_fds();
        std::string said;
        for (int fd = 0; fd <= 2; ++fd) {
            int mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
            struct stat now {};
            bool same = ::fstat(fd, &now) == 0 && now.st_dev == before[fd].st_dev && now.st_ino == before[fd].st_ino;
            if (closed[fd] != 'c') {
                said += same ? "=" : "!";
            } else {
                said += mode == O_RDONLY ? "r" : mode == O_WRONLY ? "w" : "!";
            }
        }
        char byte = 0;
        bool write_fails = closed[1] != 'c' || ::write(1, "x", 1) < 0;
        bool read_fails = closed[0] != 'c' || ::read(0, &byte, 1) < 0;
        said += write_fails && read_fails ? " fail" : " works";
        (void)::write(report.write_fd(), said.data(), said.size());
        ::_exit(0);
    }
    std::string said = report.drain();
    int status = 0;
    (void)::waitpid(child, &status, 0);
    return said;
}

TEST(ReserveClosedStandardFds, TakesOnlyTheClosedOnesInTheDirectionThatFails) {
    EXPECT_EQ(after_reserving("ccc"), "wrr fail");
    EXPECT_EQ(after_reserving("-c-"), "=r= fail");
    EXPECT_EQ(after_reserving("c-c"), "w=r fail");
    EXPECT_EQ(after_reserving("---"), "=== fail");
}

}  // namespace
}  // namespace vlx
