// Custom blocks: the quickstart's destination check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/workers/customblocks/quickstart.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

using namespace workers::customblocks;

namespace fs = std::filesystem;

// A destination need not exist yet: the check looks at what is already there along the path.
TEST(CustomBlockQuickstart, DestinationCheck) {
    test::TempDir tmp;
    fs::create_directories(tmp.path() / "existing");
    test::write_file(tmp.path() / "file", "x");
    // The target `missing` is never created, so the link dangles. A plain existence test follows
    // links and would take this path for a free name.
    fs::create_symlink("missing", tmp.path() / "dangling");

    EXPECT_TRUE(check_quickstart_destination(tmp.path() / "existing"));
    EXPECT_TRUE(check_quickstart_destination(tmp.path() / "new/deeper/project"));
    for (const char* bad : {"file/project", "dangling/project"}) {
        auto refused = check_quickstart_destination(tmp.path() / bad);
        ASSERT_FALSE(refused) << bad;
        EXPECT_EQ(refused.error().message(), "Destination contains a non-directory or dangling symlink.");
    }
    // The probe leaves nothing behind.
    EXPECT_TRUE(fs::is_empty(tmp.path() / "existing"));
    // Root is not bound by permission bits, so the locked directory would be writable and the
    // refusal would not come.
    if (::geteuid() != 0) {
        fs::create_directories(tmp.path() / "locked");
        ::chmod((tmp.path() / "locked").c_str(), 0500);
        auto refused = check_quickstart_destination(tmp.path() / "locked/project");
        ::chmod((tmp.path() / "locked").c_str(), 0700);
        // The mode is put back before this assertion, because a failing ASSERT returns at once and
        // would leave the directory locked for the cleanup.
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), "Destination is not writable");
    }
    // A single quote cannot be escaped inside single quotes, so the text closes them, adds `\'`
    // and opens them again.
    EXPECT_EQ(shell_single_quoted("it's"), "'it'\\''s'");
}

}  // namespace
}  // namespace vlx
