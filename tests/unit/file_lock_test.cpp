// The lock between processes: a second holder waits for the first, a wait that runs out is an
// error naming the lock file, a killed holder frees the lock, holds nest within a thread, every
// spelling of a file names its one lock, and a lock file removed by its holder leaves the waiter
// holding the file now at that path.
#include "util/file_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "support/temp_home.h"

namespace vlx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A child process that takes the lock with FileLock and holds it until told to let go (its end
// of the pipe closed) or killed. `unlink_first`: it removes the lock file before letting go.
class Holder {
public:
    explicit Holder(const fs::path& lock_path, bool unlink_first = false) {
        int taken[2];
        int release[2];
        if (::pipe(taken) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::close(taken[0]);
            ::close(release[1]);
            auto lock = FileLock::acquire(lock_path, "the test files", 5s);
            if (!lock) ::_exit(3);
            if (::write(taken[1], "h", 1) != 1) ::_exit(4);
            char byte = 0;
            while (::read(release[0], &byte, 1) < 0 && errno == EINTR) {
            }
            if (unlink_first) ::unlink(lock_path.c_str());
            ::_exit(0);  // the lock goes with the process
        }
        ::close(taken[1]);
        ::close(release[0]);
        release_ = release[1];
        char byte = 0;
        held_ = ::read(taken[0], &byte, 1) == 1;
        ::close(taken[0]);
    }
    ~Holder() {
        release();
        wait();
    }
    bool held() const { return held_; }
    void release() {
        if (release_ >= 0) ::close(release_);
        release_ = -1;
    }
    void kill() { ::kill(pid_, SIGKILL); }
    // The child's wait status.
    int wait() {
        if (pid_ > 0) {
            ::waitpid(pid_, &status_, 0);
            pid_ = -1;
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    int status_ = 0;
    bool held_ = false;
};

// Whether some open file description holds a lock on the file now at `path`.
bool locked_elsewhere(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
}

class FileLockTest : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path lock_path = dir.path() / ".lock";
};

TEST_F(FileLockTest, ASecondHolderWaitsUntilTheFirstLetsGo) {
    Holder first(lock_path);
    ASSERT_TRUE(first.held());
    std::atomic<bool> taken{false};
    std::thread second([&] {
        auto lock = FileLock::acquire(lock_path, "the test files");
        EXPECT_TRUE(lock) << lock.error().message();
        taken = true;
    });
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(taken) << "the lock was had while another process held it";
    first.release();
    second.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(first.wait(), 0);
}

TEST_F(FileLockTest, AWaitThatRunsOutIsAnErrorNamingTheLockFile) {
    Holder first(lock_path);
    ASSERT_TRUE(first.held());
    auto lock = FileLock::acquire(lock_path, "the test files", 100ms);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().kind(), CliError::Kind::IoWithHint);
    EXPECT_EQ(lock.error().message(),
              "Timed out waiting for the test files: another process has held " + lock_path.string() + " for 1 s");
    EXPECT_EQ(lock.error().hint(), "Try again once the other vlx command has finished.");
}

TEST_F(FileLockTest, AKilledHolderFreesTheLock) {
    Holder first(lock_path);
    ASSERT_TRUE(first.held());
    first.kill();
    EXPECT_TRUE(WIFSIGNALED(first.wait()));
    auto lock = FileLock::acquire(lock_path, "the test files", 100ms);
    EXPECT_TRUE(lock) << lock.error().message();
}

TEST_F(FileLockTest, HoldsNestInAThreadAndEndWithTheLastOne) {
    std::optional<FileLock> outer = FileLock::acquire(lock_path, "the test files").value();
    {
        // Through another spelling of the same path, so no second wait on one's own lock.
        auto inner = FileLock::acquire(dir.path() / "." / ".lock", "the test files", 100ms);
        ASSERT_TRUE(inner) << inner.error().message();
        outer.reset();
        EXPECT_TRUE(locked_elsewhere(lock_path));
    }
    EXPECT_FALSE(locked_elsewhere(lock_path));
    EXPECT_EQ(::access(lock_path.c_str(), F_OK), 0);  // the lock file stays
}

// A lock belongs to the file, not to how its path is spelled: a linked directory, a link to the
// file (made yet or not), a chain of links, "." and a ".." after a linked directory (taken as the
// system takes it) all name the one file and its one lock file; another file has another.
TEST_F(FileLockTest, EverySpellingOfAFileNamesOneLock) {
    const fs::path real = dir.path() / "real";
    fs::create_directories(real / "sub");
    fs::create_directory_symlink("real", dir.path() / "linked");
    fs::create_directory_symlink(real / "sub", dir.path() / "deep");
    fs::create_symlink("state.json", real / "alias.json");
    fs::create_symlink("../alias.json", real / "sub" / "chain.json");
    const fs::path file = fs::canonical(real) / "state.json";
    const fs::path lock_file = lock_file_for(dir.path(), ".test-", file);
    for (const fs::path& spelling :
         {real / "state.json", dir.path() / "linked" / "state.json", dir.path() / "linked" / "alias.json",
          real / "sub" / "chain.json", dir.path() / "linked" / "." / "alias.json",
          dir.path() / "deep" / ".." / "state.json"}) {
        SCOPED_TRACE(spelling.string());
        EXPECT_EQ(resolved_file_path(spelling), file);
        EXPECT_EQ(lock_file_for(dir.path(), ".test-", spelling), lock_file);
    }
    EXPECT_NE(lock_file_for(dir.path(), ".test-", real / "other.json"), lock_file);
    EXPECT_EQ(lock_file.parent_path(), dir.path());
    EXPECT_TRUE(lock_file.filename().string().starts_with(".test-"));

    // Held by one spelling, the lock is shared by another in the same thread, not waited for.
    auto outer = FileLock::acquire(real / ".lock", "the test files");
    ASSERT_TRUE(outer) << outer.error().message();
    auto inner = FileLock::acquire(dir.path() / "linked" / ".lock", "the test files", 100ms);
    EXPECT_TRUE(inner) << inner.error().message();
}

TEST_F(FileLockTest, AWaiterForARemovedLockFileHoldsTheOneNowThere) {
    Holder first(lock_path, /*unlink_first=*/true);
    ASSERT_TRUE(first.held());
    std::optional<FileLock> second;
    std::thread waiter([&] {
        auto lock = FileLock::acquire(lock_path, "the test files");
        ASSERT_TRUE(lock) << lock.error().message();
        second = std::move(lock).value();
    });
    std::this_thread::sleep_for(100ms);  // let the waiter open the file that goes away
    first.release();
    waiter.join();
    ASSERT_TRUE(second);
    EXPECT_TRUE(locked_elsewhere(lock_path));
}

// Whatever sits at the lock's path that is not an empty regular file of our own is refused at once,
// naming the file and why, and left as it is; a FIFO never blocks the open.
TEST_F(FileLockTest, ALockFileThatIsNoRegularFileOfOurOwnIsRefusedAtOnce) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "it is a named pipe"},
        {"directory", [](const fs::path& p) { fs::create_directory(p); }, "it is a directory"},
        {"link", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "elsewhere", p); },
         "it is a symbolic link"},
        {"dangling link to a fifo",
         [](const fs::path& p) {
             ASSERT_EQ(::mkfifo((p.parent_path() / "fifo").c_str(), 0600), 0);
             fs::create_symlink(p.parent_path() / "fifo", p);
         },
         "it is a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir here;
        const fs::path path = here.path() / ".lock";
        c.plant(path);
        const auto before = fs::symlink_status(path).type();
        auto lock = FileLock::acquire(path, "the test files", 5s);
        ASSERT_FALSE(lock);
        EXPECT_EQ(lock.error().message(), "Cannot use the lock file " + path.string() + ": " + c.why);
        EXPECT_EQ(fs::symlink_status(path).type(), before);
    }
}

TEST_F(FileLockTest, ALockFileOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's file needs root";
    ASSERT_EQ(::close(::open(lock_path.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    ASSERT_EQ(::chown(lock_path.c_str(), 65534, 65534), 0);
    auto lock = FileLock::acquire(lock_path, "the test files", 5s);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().message(),
              "Cannot use the lock file " + lock_path.string() + ": it belongs to another user");
}

}  // namespace
}  // namespace vlx
