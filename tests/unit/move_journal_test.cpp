// The journal of a move into an existing directory and the roll-back of a move left half-done.
#include "util/move_journal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "support/tar_writer.h"
#include "support/temp_home.h"
#include "support/tree_state.h"
#include "support/user_actions.h"
#include "util/archive_extract.h"
#include "util/unique_fd.h"

namespace vlx {
namespace {

namespace fs = std::filesystem;
using test::tar_file;

ItemIdentity file_id(std::uint64_t inode) { return {'f', inode, 3, 100, 0, 200, 5}; }

TEST(MoveJournal, APlanReadsBackAndNothingElseDoes) {
    const MovePlan plan{2049,
                        77,
                        78,
                        {{"a.txt", false, file_id(5), {}},
                         {"dir/with space/line\nfeed", true, {'l', 6, 4, -1, 999999999, 7, 0}, {}},
                         {"caf\xe9", false, {'d', 7, 0, 1, 2, 3, 4}, {{"x", file_id(8)}, {"x/y", {'d', 9}}}}}};
    EXPECT_EQ(decode_move_plan(encode_move_plan(plan)), plan);
    EXPECT_EQ(decode_move_plan(encode_move_plan(MovePlan{1, 2, 3, {}})), (MovePlan{1, 2, 3, {}}));

    const std::string head = "vlx move journal 2\n1 2 3 1\n";
    const std::string nul(1, '\0');
    const std::string id = "f 5 3 100 0 200 5 ";
    struct Refused {
        std::string bytes;
        std::string why;
    };
    const std::string damaged = "is damaged";
    const std::string outside = "names a place outside its directory";
    const std::vector<Refused> refused = {
        {"", damaged},
        {"vlx move journal 1\n1 2 3 0\n", damaged},
        {"vlx move journal 2\n1 2 3\n", damaged},
        {"vlx move journal 2\n1 x 3 0\n", damaged},
        {head + "N " + id + "0 a", damaged},                         // no end
        {head + "X " + id + "0 a" + nul, damaged},                   // neither step kind
        {head + "N q 5 3 100 0 200 5 0 a" + nul, damaged},           // no such type
        {head + "N f 5 3 100 0 200 0 a" + nul, damaged},             // a time short
        {head + "N " + id + "1 a" + nul + id + "b" + nul, damaged},  // a file with entries below
        {head + "N " + id + "0 " + nul, outside},                    // no path
        {head + "N " + id + "0 ../x" + nul, outside},
        {head + "N " + id + "0 a/../../x" + nul, outside},
        {head + "N " + id + "0 /etc/passwd" + nul, outside},
        {head + "N " + id + "0 a//b" + nul, outside},
        {head + "N " + id + "0 ./a" + nul, outside},
        {head + "N d 5 0 1 0 1 0 1 a" + nul + id + "../b" + nul, outside},  // an entry below that is not
        {head + "N " + id + "0 a" + nul + "more", damaged},                 // more than it counts
        {"vlx move journal 2\n1 2 3 2\nN " + id + "0 a" + nul, damaged},    // fewer
        {"vlx move journal 2\n1 2 3 99999999999999999999\n", damaged},
    };
    for (const Refused& r : refused) {
        std::string why;
        EXPECT_FALSE(decode_move_plan(r.bytes, &why)) << r.bytes;
        EXPECT_EQ(why, r.why) << r.bytes;
    }
    // The log of the steps made: a line cut short by a kill counts for nothing.
    EXPECT_EQ(decode_moved("0 10 20\n3 11 21\n4 12"), (MovedTimes{{0, {10, 20}}, {3, {11, 21}}}));
    EXPECT_EQ(decode_moved("x 1 2\n1 -5 3\n"), (MovedTimes{{1, {-5, 3}}}));
}

// The one line of a roll-back: a few names of each kind, then how many more.
TEST(MoveJournal, TheLineNamesAFewOfEachKindAndCountsTheRest) {
    auto names = [](const std::string& what, int n) {
        std::vector<std::string> out;
        for (int i = 1; i <= n; ++i) out.push_back(what + std::to_string(i));
        return out;
    };
    const std::string head = "Restored out after an interrupted unpacking: ";
    struct Case {
        RolledBack done;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{1, 0, {}, {}, {}, {}}, head + "1 entry put back, 0 removed."},
        {{0, 2, {"out/a"}, {"k1"}, {"p1"}, {}},
         head + "0 entries put back, 2 removed, 1 left as changed since (out/a); k1; p1."},
        {{0, 0, names("out/l", 5), names("k", 5), {}, {}},
         head +
             "0 entries put back, 0 removed, 5 left as changed since (out/l1, out/l2, out/l3, out/l4, out/l5); k1; k2; "
             "k3; k4; k5."},
        {{0, 0, names("out/l", 7), names("k", 6), names("p", 3000), {}},
         head + "0 entries put back, 0 removed, 7 left as changed since (out/l1, out/l2, out/l3, out/l4, out/l5 and 2 "
                "more); k1; k2; k3; k4; k5; and 1 more original kept beside its place; p1; p2; p3; p4; p5; and 2995 "
                "more that stay as the unpacking left them."},
        {{0, 0, {}, names("k", 3000), {}, {}},
         head + "0 entries put back, 0 removed; k1; k2; k3; k4; k5; and 2995 more originals kept beside their places."},
    };
    for (const Case& c : cases) EXPECT_EQ(c.done.line("out"), c.line);
}

// A name for keeping an original beside its place always fits a directory entry: a long name is
// cut on a character's boundary, the marker kept whole.
TEST(MoveJournal, AKeptBesideNameFitsADirectoryEntry) {
    const std::string ascii(255, 'a');
    std::string multibyte;
    while (multibyte.size() < 252) multibyte += "\xe2\x82\xac";  // 84 euro signs
    multibyte += "bbb";                                          // 255 bytes
    struct Case {
        std::string place;
        int n;
        std::string name;
    };
    const std::string marker = ".before-unpacking-Ab12Cd";
    const std::vector<Case> cases = {
        {"notes.txt", 1, "notes.txt" + marker},
        {"notes.txt", 3, "notes.txt" + marker + "-3"},
        {ascii, 1, std::string(255 - marker.size(), 'a') + marker},
        {ascii, 12, std::string(255 - marker.size() - 3, 'a') + marker + "-12"},
        // 231 bytes of room: 77 euro signs, never a part of one.
        {multibyte, 1, multibyte.substr(0, 231) + marker},
        {multibyte, 2, multibyte.substr(0, 228) + marker + "-2"},
    };
    for (const Case& c : cases) {
        const std::string name = kept_beside_name(c.place, kKeptOriginalInfix, "Ab12Cd", c.n);
        EXPECT_EQ(name, c.name) << c.place.size() << " bytes, " << c.n;
        EXPECT_LE(name.size(), 255u);
    }
    // And the file system takes it.
    test::TempDir dir;
    test::write_file(dir.path() / ascii, "the original");
    test::write_file(dir.path() / multibyte, "the original");
    UniqueFd fd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const std::string& place : {ascii, multibyte}) {
        int err = 0;
        auto kept = keep_beside(fd.get(), place, fd.get(), place, kKeptOriginalInfix, "Ab12Cd", &err);
        ASSERT_TRUE(kept) << strerror(err);
        EXPECT_EQ(test::read_file(dir.path() / *kept), "the original");
    }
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
    // A staging directory of the dead unpacking, as the tests forge them: private, with a staged
    // tree and an original set aside.
    fs::path forged_staging(const std::string& name) const {
        const fs::path staging = dest() / name;
        fs::create_directories(staging / "tree");
        fs::create_directories(staging / "aside");
        test::write_file(staging / "aside" / "0", "an original");
        fs::permissions(staging, fs::perms(0700));
        return staging;
    }
    // Unpacks `archive` into `target` in a child process killed (SIGKILL) at the planted point
    // `instant`; whether the unpacking got to its end after all.
    static bool unpack_killed_at(const fs::path& archive, const fs::path& target, const std::string& instant) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("VLX_TEST_EXTRACT_FAIL_AT", (instant + ",kill").c_str(), 1);
            auto done = extract_archive(archive, target, ExtractRules::source());
            ::_exit(done ? 0 : 1);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        const bool completed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        EXPECT_TRUE(completed || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << status;
        return completed;
    }
    test::TempDir dir_;
    std::vector<std::string> notices_;
};

// A failed move whose roll-back cannot put an original back, nor keep it beside its place, keeps
// it in the staging directory with the journal, says where with the first cause, and the next
// recovery finishes the roll-back from what it finds.
TEST_F(MoveRecovery, AnOriginalThatCannotLeaveTheStagingDirectoryIsFinishedLater) {
    const fs::path path = archive();
    const test::TreeState before = test::tree_state(dest());
    // Renames of the move: aaa.txt; alias aside and in; sub/inner.txt aside and in; sub/new.txt;
    // user.txt aside and in; zzz. The move fails at its seventh (user.txt aside); its roll-back
    // takes back sub/new.txt (1), then sub/inner.txt (in: 2, aside back: 3), then alias (in: 4,
    // aside back: 5), then aaa.txt (6); an original that cannot go back is kept beside its place
    // (one more rename), and here that fails too.
    for (int restore_at : {3, 5}) {
        SCOPED_TRACE("roll-back fails at rename " + std::to_string(restore_at));
        const std::string planted =
            "7,28;restore:" + std::to_string(restore_at) + ",5;restore:" + std::to_string(restore_at + 1) + ",5";
        ::setenv("VLX_TEST_EXTRACT_FAIL_AT", planted.c_str(), 1);
        auto failed = extract_archive(path, dest(), ExtractRules::source());
        ::unsetenv("VLX_TEST_EXTRACT_FAIL_AT");
        ASSERT_FALSE(failed);
        // The first cause, then where the original is.
        EXPECT_EQ(failed.error().headline(), "Failed to safely extract source into " + dest().string() + ": " +
                                                 (dest() / "user.txt").string() +
                                                 ": No space left on device (os error 28)");
        ASSERT_EQ(staging_left().size(), 1u);
        const std::string hint = failed.error().hint().value_or("");
        EXPECT_NE(hint.find("Failed to restore " + dest().string() + "/"), std::string::npos) << hint;
        EXPECT_NE(hint.find(staging_left().front() + "/aside/"), std::string::npos) << hint;
        EXPECT_NE(hint.find("tries again to put it back"), std::string::npos) << hint;

        notices_.clear();
        ASSERT_TRUE(recover_interrupted_moves(dest(), "out"));
        EXPECT_EQ(test::tree_state(dest()), before);
        EXPECT_EQ(staging_left(), std::vector<std::string>{});
        ASSERT_EQ(notices_.size(), 1u);
        EXPECT_EQ(notices_[0], "Restored out after an interrupted unpacking: 1 entry put back, 0 removed.");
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

// A staging directory that a live command holds is left alone; one whose move never started is
// removed; one just made and not yet locked (empty) is left for its command.
TEST_F(MoveRecovery, StagingDirectoriesInUseOrUnstartedAreLeftOrRemoved) {
    const test::TreeState before = test::tree_state(dest());
    const fs::path live = dest() / ".vlx-extract-inuse1";
    fs::create_directories(live / "tree");
    fs::permissions(live, fs::perms(0700));
    const fs::path unstarted = dest() / ".vlx-extract-unused";
    fs::create_directories(unstarted / "tree" / "x");
    fs::permissions(unstarted, fs::perms(0700));
    const fs::path newborn = dest() / ".vlx-extract-newbrn";
    fs::create_directories(newborn);
    fs::permissions(newborn, fs::perms(0700));
    // Not the name of a staging directory: the user's.
    fs::create_directories(dest() / ".vlx-extract-toolongname");
    {
        auto held = hold_staging_directory(live);
        ASSERT_TRUE(held);
        ASSERT_TRUE(recover_interrupted_moves(dest(), "out"));
    }
    EXPECT_EQ(staging_left(),
              (std::vector<std::string>{".vlx-extract-inuse1", ".vlx-extract-newbrn", ".vlx-extract-toolongname"}));
    EXPECT_EQ(notices_, std::vector<std::string>{});
    // Once its command has gone, the one in use is removed too.
    ASSERT_TRUE(recover_interrupted_moves(dest(), "out"));
    EXPECT_FALSE(fs::exists(live));
    fs::remove_all(newborn);
    fs::remove_all(dest() / ".vlx-extract-toolongname");
    EXPECT_EQ(test::tree_state(dest()), before);
}

// A staging directory or journal that cannot be honoured stops the recovery with an error that
// names it, why, and what it holds; nothing is touched.
TEST_F(MoveRecovery, UnusableStagingDirectoriesAndJournalsAreRefusedAndNothingIsTouched) {
    struct stat target {};
    ASSERT_EQ(::stat(dest().c_str(), &target), 0);
    struct stat user {};
    ASSERT_EQ(::lstat((dest() / "user.txt").c_str(), &user), 0);
    const auto device = static_cast<std::uint64_t>(target.st_dev);
    // A journal of the staging directory `staging` that says the user's file was moved in.
    auto journal_of = [&](const fs::path& staging, std::string path) {
        struct stat st {};
        EXPECT_EQ(::stat(staging.c_str(), &st), 0);
        MovePlan plan{device, static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(target.st_ino), {}};
        struct stat there {};
        ::lstat((dest() / "user.txt").c_str(), &there);
        plan.steps.push_back({std::move(path), true, identity_of(there), {}});
        return encode_move_plan(plan);
    };
    const std::string name = ".vlx-extract-Ab12Cd";
    const std::string held_hint = "It holds what that unpacking set aside from out: out/" + name +
                                  "/aside/0. Move what is yours back by hand, then remove out/" + name + ".";
    struct Case {
        std::string what;
        std::function<void(const fs::path&)> forge;
        std::string why;
        std::string hint;
    };
    const std::vector<Case> cases = {
        {"a truncated journal",
         [&](const fs::path& s) {
             const std::string whole = journal_of(s, "user.txt");
             test::write_file(s / "journal", whole.substr(0, whole.size() / 2));
         },
         "its journal is damaged", held_hint},
        {"a garbled journal", [&](const fs::path& s) { test::write_file(s / "journal", "vlx move journal 2\nzzz"); },
         "its journal is damaged", held_hint},
        {"a step outside the target",
         [&](const fs::path& s) { test::write_file(s / "journal", journal_of(s, "../x")); },
         "its journal names a place outside its directory", held_hint},
        {"an absolute step", [&](const fs::path& s) { test::write_file(s / "journal", journal_of(s, "/etc/passwd")); },
         "its journal names a place outside its directory", held_hint},
        {"a journal of another staging directory",
         [&](const fs::path& s) { test::write_file(s / "journal", journal_of(dest() / "sub", "user.txt")); },
         "its journal was written for another directory", held_hint},
        {"the journal a directory", [&](const fs::path& s) { fs::create_directories(s / "journal"); },
         "its journal is a directory", held_hint},
        {"the journal a link",
         [&](const fs::path& s) {
             test::write_file(dest() / "sub" / "j", journal_of(s, "user.txt"));
             fs::create_symlink(dest() / "sub" / "j", s / "journal");
         },
         "its journal is a symbolic link", held_hint},
        {"no journal, an original set aside", [&](const fs::path&) {}, "its journal is missing", held_hint},
        {"a journal bigger than any unpacking writes (sparse, 1 GiB)",
         [&](const fs::path& s) {
             test::write_file(s / "journal", journal_of(s, "user.txt"));
             fs::resize_file(s / "journal", 1ull << 30);
         },
         "its journal is larger than an unpacking writes (1073741824 bytes)", held_hint},
        {"a log of the steps made bigger than its journal allows (sparse, 1 GiB)",
         [&](const fs::path& s) {
             test::write_file(s / "journal", journal_of(s, "user.txt"));
             test::write_file(s / "moved", "0 1 2\n");
             fs::resize_file(s / "moved", 1ull << 30);
         },
         "its log of the steps made is larger than its journal allows (1073741824 bytes)", held_hint},
        {"a staging directory others may read",
         [&](const fs::path& s) {
             test::write_file(s / "journal", journal_of(s, "user.txt"));
             fs::permissions(s, fs::perms(0750));
         },
         "it is open to others (mode 0750)", held_hint},
        {"a staging directory that is a link",
         [&](const fs::path& s) {
             fs::rename(s, dest() / "sub" / "elsewhere");
             fs::create_symlink(dest() / "sub" / "elsewhere", s);
         },
         "it is a symbolic link", "Remove it, then run the command again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path staging = forged_staging(name);
        c.forge(staging);
        // The journal and its log by size and time (a sparse one is not read through here).
        auto logs = [&] {
            std::string out;
            for (const char* file : {"journal", "moved"}) {
                struct stat st {};
                if (::lstat((staging / file).c_str(), &st) == 0)
                    out += std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_nsec) + ";";
            }
            return out;
        };
        const std::vector<fs::path> unread = {staging / "journal", staging / "moved"};
        const test::TreeState before = test::tree_state(dir_.path(), unread);
        const std::string logs_before = logs();
        auto refused = recover_interrupted_moves(dest(), "out");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().headline(),
                  "Cannot use out/" + name + ", left by an interrupted unpacking: " + c.why);
        EXPECT_EQ(refused.error().hint().value_or(""), c.hint);
        EXPECT_EQ(test::tree_state(dir_.path(), unread), before);
        EXPECT_EQ(logs(), logs_before);
        EXPECT_EQ(notices_, std::vector<std::string>{});
        fs::remove_all(staging);
        fs::remove_all(dest() / "sub" / "elsewhere");
        fs::remove(dest() / "sub" / "j");
    }
    // Another user's (only root can make one).
    if (::geteuid() == 0) {
        const fs::path staging = forged_staging(name);
        test::write_file(staging / "journal", journal_of(staging, "user.txt"));
        ASSERT_EQ(::chown(staging.c_str(), 65534, 65534), 0);
        const test::TreeState before = test::tree_state(dir_.path());
        auto refused = recover_interrupted_moves(dest(), "out");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().headline(),
                  "Cannot use out/" + name + ", left by an interrupted unpacking: it belongs to another user");
        EXPECT_EQ(test::tree_state(dir_.path()), before);
    }
}

// The move, failing at each of its renames for a reason of the system, or meeting a directory
// that is append-only: the first cause is the message; the user's files are back in their places
// or named beside them, and nothing but the unpacking's own items is left behind.
TEST_F(MoveRecovery, EveryRenameThatFailsGivesTheFirstCauseAndKeepsTheUsersFiles) {
    const fs::path path = archive();
    const test::TreeState before = test::tree_state(dest());
    const std::string failure = "Failed to safely extract source into " + dest().string() + ": ";
    // Nine renames (see above); past the last the move succeeds.
    for (int at = 1; at <= 9; ++at) {
        SCOPED_TRACE("rename " + std::to_string(at));
        ::setenv("VLX_TEST_EXTRACT_FAIL_AT", (std::to_string(at) + ",28").c_str(), 1);
        auto failed = extract_archive(path, dest(), ExtractRules::source());
        ::unsetenv("VLX_TEST_EXTRACT_FAIL_AT");
        ASSERT_FALSE(failed);
        EXPECT_TRUE(failed.error().headline().starts_with(failure)) << failed.error().headline();
        EXPECT_TRUE(failed.error().headline().ends_with(": No space left on device (os error 28)"))
            << failed.error().headline();
        EXPECT_EQ(failed.error().hint(), std::nullopt);
        EXPECT_EQ(test::tree_state(dest()), before);
    }
    // An append-only directory: items go in, but never out again.
    fs::create_directories(dest() / "zdir");
    test::write_file(dest() / "a0.txt", "mine");
    const fs::path append_only = dir_.path() / "b.tar.gz";
    test::write_tar_gz(append_only,
                       {tar_file("a0.txt", "theirs"), tar_file("zdir/new.txt", "new"), tar_file("zzz.txt", "last")});
    if (std::system(("chattr +a " + (dest() / "zdir").string() + " 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "chattr +a is not available here";
    }
    // Renames: a0.txt aside and in, zdir/new.txt, zzz.txt: the fourth fails.
    ::setenv("VLX_TEST_EXTRACT_FAIL_AT", "4,28", 1);
    auto failed = extract_archive(append_only, dest(), ExtractRules::source());
    ::unsetenv("VLX_TEST_EXTRACT_FAIL_AT");
    (void)std::system(("chattr -a " + (dest() / "zdir").string()).c_str());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().headline(),
              failure + (dest() / "zzz.txt").string() + ": No space left on device (os error 28)");
    EXPECT_EQ(failed.error().hint().value_or(""), "Undoing the unpacking: " + (dest() / "zdir" / "new.txt").string() +
                                                      " stays as the unpacking left it: Operation not permitted (os "
                                                      "error 1).");
    EXPECT_EQ(test::read_file(dest() / "a0.txt"), "mine");
    EXPECT_EQ(test::read_file(dest() / "zdir" / "new.txt"), "new");
    EXPECT_EQ(staging_left(), std::vector<std::string>{});
}

// The randomized test of the roll-back: a move killed at a random step into a target full of the
// user's files (nested folders, links, odd modes), then what a user may do to the target, then
// the next recovery. Every file the user had is in its place or named in the one line, at the
// path where it is now, with its content; nothing made or changed after the kill is removed or
// altered; no staging directory is left.
TEST_F(MoveRecovery, AKilledMoveRollsBackAroundWhatTheUserDidSince) {
    constexpr unsigned kSeed = 0x76a11u;
    std::cout << "roll-back seed 0x" << std::hex << kSeed << std::dec << "\n";
    std::mt19937 random(kSeed);
    const fs::path path = dir_.path() / "c.tar.gz";
    test::write_tar_gz(path, {tar_file("a0.txt", "theirs a0"), tar_file("a1.txt", "theirs a1"),
                              tar_file("link", "theirs link"), tar_file("new1.txt", "theirs new1"),
                              tar_file("newdir/n1.txt", "theirs n1"), tar_file("newdir/n2/x.txt", "theirs x"),
                              tar_file("sub/deep/d.txt", "theirs d"), tar_file("sub/inner.txt", "theirs inner"),
                              tar_file("sub/new.txt", "theirs new"), tar_file("zz.txt", "theirs zz")});
    const std::map<std::string, std::string> originals = {{"a0.txt", "mine a0"},
                                                          {"a1.txt", "mine a1"},
                                                          {"sub/deep/d.txt", "mine d"},
                                                          {"sub/inner.txt", "mine inner"}};
    const std::vector<std::string> places = {"a0.txt",         "a1.txt",        "link",          "new1.txt",
                                             "newdir/n1.txt",  "newdir/my.txt", "sub/inner.txt", "sub/mine2.txt",
                                             "sub/deep/d.txt", "zz.txt",        "brand-new.txt", "keep/mine.txt"};
    for (int round = 0; round < 40; ++round) {
        const fs::path target = dir_.path() / ("t" + std::to_string(round));
        fs::create_directories(target / "sub" / "deep");
        fs::create_directories(target / "keep");
        for (const auto& [place, content] : originals) test::write_file(target / place, content);
        fs::permissions(target / "a1.txt", fs::perms(0444));
        fs::permissions(target / "sub" / "deep" / "d.txt", fs::perms(0700));
        test::write_file(target / "keep" / "mine.txt", "mine keep");
        fs::create_symlink("a0.txt", target / "link");
        const test::TreeState before = test::tree_state(target);
        // Fourteen renames: one past them, the move completes. Killed before a rename, or just
        // after it (before its line in the log).
        const long kill_at = 1 + static_cast<long>(random() % 15);
        const std::string instant = (random() % 2 == 0 ? "" : "after:") + std::to_string(kill_at);
        SCOPED_TRACE("seed 0x" + (std::ostringstream() << std::hex << kSeed).str() + ", round " +
                     std::to_string(round) + ", killed at " + instant);
        const bool completed = unpack_killed_at(path, target, instant);
        test::UserActions user(target, before, places, originals, {{"link", "a0.txt"}});
        if (instant.starts_with("after:") && random() % 2 == 0) {
            // The item whose line the kill cut off (the last one moved, the latest change time)
            // changed as only its change time can tell.
            std::string last;
            struct timespec latest {};
            for (const std::string& place : places) {
                struct stat st {};
                if (::lstat((target / place).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
                if (std::pair(st.st_ctim.tv_sec, st.st_ctim.tv_nsec) >= std::pair(latest.tv_sec, latest.tv_nsec)) {
                    latest = st.st_ctim;
                    last = place;
                }
            }
            if (!last.empty()) (void)user.rewrite_in_place(last, random() % 2 == 0);
        }
        user.act(random, 1 + static_cast<int>(random() % 4));
        notices_.clear();
        auto recovered = recover_interrupted_moves(target, "t");
        ASSERT_TRUE(recovered) << recovered.error().headline();
        EXPECT_LE(notices_.size(), 1u);
        user.expect_rolled_back(notices_.empty() ? "" : notices_.front(), "t", completed);
    }
}

// SIGTERM while the next command rolls a killed move back, at a random instant (or raised at one
// of its renames): that run ends with the line told, or with the journal still there and the
// line told by the run after it; either way every original of the user's is in its place or
// named, and nothing is told twice.
TEST_F(MoveRecovery, ASignalDuringTheRollBackLeavesTheLineOrTheJournal) {
    constexpr unsigned kSeed = 0x7e12au;
    std::cout << "signal seed 0x" << std::hex << kSeed << std::dec << "\n";
    std::mt19937 random(kSeed);
    const fs::path path = archive();
    const std::map<std::string, std::string> originals = {{"user.txt", "mine"},
                                                          {"keep.txt", "kept"},
                                                          {"sub/inner.txt", "inner"}};
    const std::vector<std::string> places = {"aaa.txt", "alias", "user.txt", "sub/new.txt", "sub/inner.txt", "zzz/x"};
    for (int round = 0; round < 30; ++round) {
        const fs::path target = dir_.path() / ("s" + std::to_string(round));
        fs::create_directories(target / "sub");
        for (const auto& [place, content] : originals) test::write_file(target / place, content);
        fs::create_symlink("user.txt", target / "alias");
        const test::TreeState before = test::tree_state(target);
        // Nine renames (see above): killed before one or just after it.
        const std::string killed_at = (random() % 2 == 0 ? "" : "after:") + std::to_string(1 + random() % 9);
        const bool planted = random() % 2 == 0;
        const std::string term_at = "restore:" + std::to_string(1 + random() % 4);
        const long delay_us = static_cast<long>(random() % 3000);
        SCOPED_TRACE("seed 0x" + (std::ostringstream() << std::hex << kSeed).str() + ", round " +
                     std::to_string(round) + ", killed at " + killed_at + ", SIGTERM " +
                     (planted ? "at " + term_at : "after " + std::to_string(delay_us) + " us"));
        const bool completed = unpack_killed_at(path, target, killed_at);
        test::UserActions user(target, before, places, originals, {{"alias", "user.txt"}});
        user.act(random, 1 + static_cast<int>(random() % 3));

        const fs::path told = dir_.path() / ("told" + std::to_string(round));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int out = ::open(told.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            set_move_recovery_notice([out](std::string_view line) {
                const std::string text = std::string(line) + "\n";
                (void)!::write(out, text.data(), text.size());
            });
            if (planted) ::setenv("VLX_TEST_EXTRACT_FAIL_AT", (term_at + ",term").c_str(), 1);
            (void)recover_interrupted_moves(target, "s");
            ::_exit(0);
        }
        if (!planted) {
            ::usleep(static_cast<useconds_t>(delay_us));
            ::kill(child, SIGTERM);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)) << status;
        const std::string first = fs::exists(told) ? test::read_file(told) : "";
        notices_.clear();
        auto next = recover_interrupted_moves(target, "s");
        ASSERT_TRUE(next) << next.error().headline();
        EXPECT_TRUE(first.empty() || notices_.empty()) << "told twice: " << first;
        user.expect_rolled_back(first.empty() && !notices_.empty() ? notices_.front() : first, "s", completed);
    }
}

}  // namespace
}  // namespace vlx
