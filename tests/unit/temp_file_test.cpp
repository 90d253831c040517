// Temporary files: the anonymous one is read-write and leaves no name in the temporary directory.
// The sweep of abandoned locked directories keeps every one this process still uses and every
// entry whose name, link or lock file is not one of a locked directory's.
#include "util/temp_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "scoped_env.h"
#include "support/temp_home.h"
#include "util/fd_io.h"

namespace vlx {
namespace {

TEST(TempFile, AnonymousFileHasNoName) {
    test::TempHome home;
    test::ScopedEnv env;
    env.set("TMPDIR", home.root().string());
    auto file = anonymous_temp_file("anon-");
    ASSERT_TRUE(file.ok()) << file.error().message();
    ASSERT_EQ(write_fd_all(file->get(), "scratch"), 0);
    char back[7] = {};
    EXPECT_EQ(::pread(file->get(), back, sizeof back, 0), 7);
    EXPECT_EQ(std::string(back, sizeof back), "scratch");
    EXPECT_TRUE(home.files().empty());
}

TEST(TempDir, SweepKeepsWhatIsInUseOrNotItsOwn) {
    namespace fs = std::filesystem;
    test::TempHome home;
    test::ScopedEnv env;
    env.set("TMPDIR", home.root().string());
    // An abandoned directory with its lock file free: removed unless the name says otherwise.
    auto abandoned = [&](const std::string& name) {
        test::write_file(home.root() / name / ".lock", "");
        fs::permissions(home.root() / name, fs::perms(0700));
    };
    abandoned("sweep-Ab3xY9");
    abandoned("sweep-abc1234");  // seven characters
    abandoned("sweep-ab_123");
    abandoned("other-abc123");
    test::write_file(home.root() / "elsewhere.lock", "");
    // A lock file that is a link: not judged, even when old.
    fs::create_directory(home.root() / "sweep-linked");
    fs::permissions(home.root() / "sweep-linked", fs::perms(0700));
    fs::create_symlink(home.root() / "elsewhere.lock", home.root() / "sweep-linked" / ".lock");
    fs::last_write_time(home.root() / "sweep-linked", fs::file_time_type::clock::now() - std::chrono::hours(1));
    // One without a lock file, just left: a kill cut its removal short. Removed at once.
    test::write_file(home.root() / "sweep-NoLock" / "unpacked" / "vlx", "binary");
    fs::permissions(home.root() / "sweep-NoLock", fs::perms(0700));
    auto live = TempDir::create_locked("sweep-");
    ASSERT_TRUE(live.ok()) << live.error().message();
    const std::string live_name = live->path().filename().string();
    auto released = TempDir::create_locked("sweep-");
    ASSERT_TRUE(released.ok()) << released.error().message();
    const fs::path kept = released->release();

    remove_abandoned_temp_dirs("sweep-");
    std::vector<std::string> left{"elsewhere.lock", "other-abc123/.lock", "sweep-ab_123/.lock", "sweep-abc1234/.lock",
                                  "sweep-linked/.lock"};
    EXPECT_EQ(home.files(), left);
    EXPECT_TRUE(fs::is_directory(live->path()));  // locked itself, no lock file in it
    EXPECT_FALSE(fs::exists(kept));               // let go, it is no one's any more
    live->remove();
    EXPECT_FALSE(fs::exists(home.root() / live_name));
}

}  // namespace
}  // namespace vlx
