// The journal of a move into an existing directory and the roll-back of a move left half-done.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/tar_writer.h"
#include "support/temp_home.h"
#include "support/tree_state.h"
#include "util/archive_extract.h"
#include "util/move_journal.h"

namespace vlx {
namespace {

namespace fs = std::filesystem;
using test::tar_file;

TEST(MoveJournal, APlanReadsBackAndNothingElseDoes) {
    const MovePlan plan{2049,
                        77,
                        78,
                        {{"a.txt", false, 5}, {"dir/with space/line\nfeed", true, 6}, {"caf\xe9", true, 7}}};
    EXPECT_EQ(decode_move_plan(encode_move_plan(plan)), plan);
    EXPECT_EQ(decode_move_plan(encode_move_plan(MovePlan{1, 2, 3, {}})), (MovePlan{1, 2, 3, {}}));

    const std::string head = "vlx move journal 1\n1 2 3 1\n";
    const std::vector<std::string> refused = {
        "",
        "vlx move journal 2\n1 2 3 0\n",
        "vlx move journal 1\n1 2 3\n",
        "vlx move journal 1\n1 x 3 0\n",
        head + "N5 a",                         // no end
        head + "X5 a" + std::string(1, '\0'),  // neither step kind
        head + "N a" + std::string(1, '\0'),   // no inode
        head + "N5 " + std::string(1, '\0'),   // no path
        head + "N5 ../x" + std::string(1, '\0'),
        head + "N5 a/../../x" + std::string(1, '\0'),
        head + "N5 /etc/passwd" + std::string(1, '\0'),
        head + "N5 a//b" + std::string(1, '\0'),
        head + "N5 ./a" + std::string(1, '\0'),
        head + "N5 a" + std::string(1, '\0') + "more",               // more than it counts
        "vlx move journal 1\n1 2 3 2\nN5 a" + std::string(1, '\0'),  // fewer
        "vlx move journal 1\n1 2 3 99999999999999999999\n",
    };
    for (const std::string& bytes : refused) EXPECT_FALSE(decode_move_plan(bytes)) << bytes;
}

class MoveRecovery : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dest() / "sub");
        test::write_file(dest() / "user.txt", "mine");
        test::write_file(dest() / "keep.txt", "kept");
        test::write_file(dest() / "sub" / "inner.txt", "inner");
        fs::create_symlink("user.txt", dest() / "alias");
        set_move_recovery_notice([this](std::string_view line) { notices_.emplace_back(line); });
    }
    void TearDown() override {
        set_move_recovery_notice({});
        ::unsetenv("VLX_TEST_EXTRACT_FAIL_AT");
    }
    fs::path dest() const { return dir_.path() / "out"; }
    fs::path archive() {
        const fs::path path = dir_.path() / "a.tar.gz";
        test::write_tar_gz(
            path, {tar_file("aaa.txt", "new"), tar_file("alias", "not a link"), tar_file("user.txt", "theirs"),
                   tar_file("sub/new.txt", "new"), tar_file("sub/inner.txt", "replaced"), tar_file("zzz/deep/x", "x")});
        return path;
    }
    std::vector<std::string> staging_left() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dest())) {
            if (e.path().filename().string().starts_with(".vlx-")) names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    test::TempDir dir_;
    std::vector<std::string> notices_;
};

// A failed move whose roll-back fails too keeps the user's file in the staging directory with
// the journal, says where, and the next recovery finishes the roll-back from what it finds.
TEST_F(MoveRecovery, ARollBackCutShortIsFinishedLater) {
    const fs::path path = archive();
    const test::TreeState before = test::tree_state(dest());
    // Renames of the move: aaa.txt; alias aside and in; sub/inner.txt aside and in; sub/new.txt;
    // user.txt aside and in; zzz. The move fails at its sixth; its roll-back takes back
    // sub/new.txt, then sub/inner.txt (in, aside), then alias (in, aside), then aaa.txt.
    for (int restore_at : {2, 3, 5}) {
        SCOPED_TRACE("roll-back fails at rename " + std::to_string(restore_at));
        const std::string planted = "7,13;restore:" + std::to_string(restore_at) + ",5";
        ::setenv("VLX_TEST_EXTRACT_FAIL_AT", planted.c_str(), 1);
        auto failed = extract_archive(path, dest(), ExtractRules::source());
        ::unsetenv("VLX_TEST_EXTRACT_FAIL_AT");
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().headline().rfind("Failed to restore " + dest().string() + "/", 0), 0u)
            << failed.error().headline();
        EXPECT_NE(failed.error().headline().find(": Input/output error"), std::string::npos);
        ASSERT_EQ(staging_left().size(), 1u);
        EXPECT_NE(failed.error().hint().value_or("").find(staging_left().front() + "/aside/"), std::string::npos)
            << failed.error().hint().value_or("");

        notices_.clear();
        ASSERT_TRUE(recover_interrupted_moves(dest(), "out"));
        EXPECT_EQ(test::tree_state(dest()), before);
        EXPECT_EQ(staging_left(), std::vector<std::string>{});
        ASSERT_EQ(notices_.size(), 1u);
        EXPECT_TRUE(notices_[0].starts_with("Restored out after an interrupted unpacking: ")) << notices_[0];
        // Nothing more to do: a second recovery says nothing.
        ASSERT_TRUE(recover_interrupted_moves(dest(), "out"));
        EXPECT_EQ(notices_.size(), 1u);
    }
}

// Failures planted before the first rename: the reason without --verbose, the target unchanged
// and no staging directory left.
TEST_F(MoveRecovery, FailuresBeforeTheFirstRenameGiveTheirReason) {
    const fs::path path = archive();
    const test::TreeState before = test::tree_state(dest());
    const std::string failure = "Failed to safely extract source into " + dest().string();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"staging,13", ": Permission denied (os error 13)"},
        {"aside,30", ": Read-only file system (os error 30)"},
        {"journal,28", ": No space left on device (os error 28)"},
    };
    for (const auto& [planted, reason] : cases) {
        ::setenv("VLX_TEST_EXTRACT_FAIL_AT", planted.c_str(), 1);
        auto failed = extract_archive(path, dest(), ExtractRules::source());
        ::unsetenv("VLX_TEST_EXTRACT_FAIL_AT");
        ASSERT_FALSE(failed) << planted;
        EXPECT_EQ(failed.error().headline(), failure + reason) << planted;
        EXPECT_EQ(test::tree_state(dest()), before) << planted;
    }
    // The parents of a new destination: the same.
    ::setenv("VLX_TEST_EXTRACT_FAIL_AT", "staging,13", 1);
    auto failed = extract_archive(path, dir_.path() / "new" / "deep", ExtractRules::source());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().headline(), "Failed to create directory " + (dir_.path() / "new" / "deep").string() +
                                             ": Permission denied (os error 13)");
    EXPECT_FALSE(fs::exists(dir_.path() / "new"));
}

// A staging directory is rolled back or removed only when it is this user's private one, no
// live process holds it, and its journal names it and the target.
TEST_F(MoveRecovery, OnlyAnAbandonedStagingDirectoryOfItsOwnTargetCounts) {
    const test::TreeState before = test::tree_state(dest());
    struct stat user {};
    ASSERT_EQ(::lstat((dest() / "user.txt").c_str(), &user), 0);
    // A journal that says the user's file was moved in, but names another staging directory.
    const fs::path forged = dest() / ".vlx-extract-forged";
    fs::create_directories(forged / "tree");
    fs::permissions(forged, fs::perms(0700));
    struct stat st {};
    ASSERT_EQ(::stat(dest().c_str(), &st), 0);
    test::write_file(forged / "journal",
                     encode_move_plan({static_cast<std::uint64_t>(st.st_dev),
                                       1,
                                       static_cast<std::uint64_t>(st.st_ino),
                                       {{"user.txt", false, static_cast<std::uint64_t>(user.st_ino)}}}));
    // A staging directory in use by a live command, and one that others may read.
    const fs::path live = dest() / ".vlx-extract-inuse1";
    fs::create_directories(live / "tree");
    fs::permissions(live, fs::perms(0700));
    const fs::path shared = dest() / ".vlx-extract-shared";
    fs::create_directories(shared / "tree");
    fs::permissions(shared, fs::perms(0755));
    // One whose move never started, and one just made and not yet locked (empty).
    const fs::path unstarted = dest() / ".vlx-extract-unused";
    fs::create_directories(unstarted / "tree" / "x");
    fs::permissions(unstarted, fs::perms(0700));
    const fs::path newborn = dest() / ".vlx-extract-newbrn";
    fs::create_directories(newborn);
    fs::permissions(newborn, fs::perms(0700));
    {
        auto held = hold_staging_directory(live);
        ASSERT_TRUE(held);
        ASSERT_TRUE(recover_interrupted_moves(dest(), "out"));
    }
    EXPECT_EQ(staging_left(), (std::vector<std::string>{".vlx-extract-forged", ".vlx-extract-inuse1",
                                                        ".vlx-extract-newbrn", ".vlx-extract-shared"}));
    EXPECT_EQ(test::read_file(dest() / "user.txt"), "mine");
    EXPECT_EQ(notices_, std::vector<std::string>{});
    // Once its command has gone, the one in use is removed too.
    ASSERT_TRUE(recover_interrupted_moves(dest(), "out"));
    EXPECT_FALSE(fs::exists(live));
    fs::remove_all(forged);
    fs::remove_all(shared);
    fs::remove_all(newborn);
    EXPECT_EQ(test::tree_state(dest()), before);
}

}  // namespace
}  // namespace vlx
