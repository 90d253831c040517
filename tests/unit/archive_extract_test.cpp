// Unpacking archives with one set of rules, all or nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/tar_writer.h"
#include "support/temp_home.h"
#include "support/tree_state.h"
#include "util/archive_extract.h"

namespace vlx {
namespace {

namespace fs = std::filesystem;
using test::tar_dir;
using test::tar_file;
using test::tar_hardlink;
using test::tar_symlink;
using test::TarEntry;

// What lies below `dir` (without the directory itself).
test::TreeState below(const fs::path& dir) {
    // tree_state also records the directory itself under "."; dropping that key lets a test
    // compare against a literal map of names below the directory.
    test::TreeState state = test::tree_state(dir);
    state.erase(".");
    return state;
}

// Each test gets its own temporary directory, split into "archives" and "work". Archives are kept
// apart so that writing one does not disturb a snapshot of work(). SetUp leaves dest() absent, so
// a test that needs an existing destination creates it itself.
class ArchiveExtract : public ::testing::Test {
protected:
    // The counter goes up before it is used, so the first archive is a1.tar.gz, the next
    // a2.tar.gz, and no archive of a test overwrites an earlier one. A call is therefore fine
    // inside the arguments of extract_archive, even after a snapshot was taken.
    fs::path archive(const std::vector<TarEntry>& entries) {
        fs::create_directories(dir_.path() / "archives");
        fs::path path = dir_.path() / "archives" / ("a" + std::to_string(++count_) + ".tar.gz");
        test::write_tar_gz(path, entries);
        return path;
    }
    fs::path work() const { return dir_.path() / "work"; }
    fs::path dest() const { return work() / "out"; }
    fs::path outside() const { return work() / "outside"; }
    void SetUp() override {
        // The file beside the destination is a sentinel: tests that put links to it in the
        // destination read it back, and content other than "outside" would show a write through a
        // link.
        fs::create_directories(outside());
        test::write_file(outside() / "x", "outside");
    }
    // Everything the test owns but its archives: nothing may change anywhere on a refusal.
    test::TreeState everything() const { return test::tree_state(work()); }
    test::TempDir dir_;
    int count_ = 0;
};

TEST_F(ArchiveExtract, UnsafeNamesRefuseTheArchiveAndChangeNothing) {
    // 300 bytes is over the 255 a single name may have. The message must stay readable, so it
    // carries the first 120 bytes, an ellipsis and the full length, followed by the reason.
    const std::string long_name(300, 'n');
    // Each pair is an entry name and the whole message it must cause. The backslash case shows
    // that "\" separates path parts too: "..\..\x" climbs out just as "../../x" would, but the
    // message keeps the archive's own spelling.
    const std::pair<std::string, std::string> cases[] = {
        {"../x", "Unsafe path in source archive: ../x"},
        {"a/../../x", "Unsafe path in source archive: a/../../x"},
        {"/abs/x", "Unsafe path in source archive: /abs/x"},
        {"..\\..\\x", "Unsafe path in source archive: ..\\..\\x"},
        {long_name, "Unsafe path in source archive: " + long_name.substr(0, 120) +
                        "… (300 bytes) (a name longer than 255 "
                        "bytes)"},
        {"a/.vlx-extract-AAAAAA/x",
         "Unsafe path in source archive: a/.vlx-extract-AAAAAA/x (a name vlx uses for its own working files)"},
    };
    // The absent destination has to come first, because the second round creates dest() and leaves
    // it in place. Round one shows that a refusal creates nothing, round two that it does not
    // touch the user's package.json.
    for (bool existing : {false, true}) {
        if (existing) {
            fs::create_directories(dest());
            test::write_file(dest() / "package.json", "mine");
        }
        for (const auto& [name, message] : cases) {
            const test::TreeState before = everything();
            // The acceptable package.json stands before the bad name, so it has already been met
            // when the refusal comes. Code that placed entries one by one would leave "theirs"
            // behind and fail the comparison below.
            auto extracted = extract_archive(archive({tar_file("package.json", "theirs"), tar_file(name, "x")}), dest(),
                                             ExtractRules::source());
            ASSERT_FALSE(extracted) << name;
            EXPECT_EQ(extracted.error().message(), message);
            EXPECT_EQ(everything(), before) << name;
        }
    }
}

// The names the program gives its own working files, as it makes them, and names that only look
// like them.
TEST(ArchiveExtractNames, TheProgramsWorkingNamesAreReserved) {
    // A bare prefix such as ".vlx-extract-" is enough, whatever follows it. The
    // ".before-unpacking-" and ".before-download-" marks count after a leading file name, while
    // ".lock" and ".lock.new" are matched as whole names. The as-code lock needs sixteen lowercase
    // hex digits between its prefix and ".lock".
    for (const char* name : {".vlx-extract-AAAAAA", ".vlx-extract-", ".vlx-extract-notes.txt", "a.before-unpacking-x",
                             "keep.txt.before-unpacking-1", ".before-unpacking-", ".vlx-skill-Ab12Cd",
                             ".vlx-skill-backup-Ab12Cd", ".vlx-download.lock", "SKILL.md.before-download-2", ".lock",
                             ".lock.new", ".vellix-as-code-0123456789abcdef.lock", "vlx-update-abc123"}) {
        EXPECT_TRUE(is_reserved_working_name(name)) << name;
    }
    // Near misses that a project may really contain, and that must stay extractable. Matching is
    // case-sensitive, a prefix must start the name and include its final hyphen, "yarn.lock" is
    // not ".lock", and a hex part that is too short or in capitals does not count. The empty name
    // is not reserved either.
    for (const char* name :
         {".vlx-extractor", "vlx-extract-AAAAAA", "x.vlx-extract-AAAAAA", ".VLX-EXTRACT-AAAAAA", "before-unpacking-x",
          "a.before-unpacking", ".vlx-skill", ".vlx-download.lock.txt", "a.lock", "yarn.lock", ".locks", ".lock.old",
          ".vellix-as-code-0123.lock", ".vellix-as-code-0123456789ABCDEF.lock", ".vellix-as-code-0123456789abcdef.json",
          "my-vlx-update-notes", "vlx-update", ""}) {
        EXPECT_FALSE(is_reserved_working_name(name)) << name;
    }
}

TEST_F(ArchiveExtract, NamesBecomePathsBelowTheDestination) {
    // Names are normalized before use: "./a//b" loses the dot and the doubled slash and becomes
    // a/b, and "c\d.txt" becomes d.txt in a directory c. A colon has no special meaning, so "c:"
    // is a plain directory name, and non-ASCII letters pass unchanged.
    auto extracted = extract_archive(archive({tar_file("./a//b", "1"), tar_file("c\\d.txt", "2"), tar_file("c:/x", "3"),
                                              tar_file("résumé.txt", "4")}),
                                     dest(), ExtractRules::source());
    ASSERT_TRUE(extracted) << extracted.error().message();
    EXPECT_EQ(test::list_files(dest()), (std::vector<std::string>{"a/b", "c/d.txt", "c:/x", "résumé.txt"}));
    // The first part of each normalized path is collected, so "c\d.txt" contributes "c" and not
    // its raw spelling.
    EXPECT_EQ(extracted->top_level_names, (std::set<std::string>{"a", "c", "c:", "résumé.txt"}));
}

// Tar allows one name to occur repeatedly. Between files and links the last entry decides; where
// one name would have to be both a directory and something else, the whole archive is refused.
TEST_F(ArchiveExtract, TheLaterEntryOfANameWinsAndFilesAndDirectoriesConflict) {
    struct Case {
        std::string name;
        std::vector<TarEntry> entries;
        test::TreeState state;  // empty: refused with `refusal`
        std::string refusal{};
    };
    // In the hard link case a.txt must keep "A": the later h.txt replaces the link's entry and is
    // not written into the file both would share. In the last refused case "l" names a real
    // directory, yet a link still cannot have entries below it.
    const Case cases[] = {
        {"two files", {tar_file("a.txt", "one"), tar_file("a.txt", "two")}, {{"a.txt", "file 0644 two"}}},
        {"a hard link, then a file",
         {tar_file("a.txt", "A"), tar_hardlink("h.txt", "a.txt"), tar_file("h.txt", "H")},
         {{"a.txt", "file 0644 A"}, {"h.txt", "file 0644 H"}}},
        {"a file, then a link",
         {tar_file("a", "A"), tar_file("b", "B"), tar_symlink("b", "a")},
         {{"a", "file 0644 A"}, {"b", "file 0644 A"}}},
        {"a file, then a file below it",
         {tar_file("a", "A"), tar_file("a/b", "B")},
         {},
         "Conflicting entries in source archive: a/b (a file and a directory of one name)"},
        {"a directory, then a file",
         {tar_dir("a"), tar_file("a", "A")},
         {},
         "Conflicting entries in source archive: a (a file and a directory of one name)"},
        {"a link, then a file below it",
         {tar_dir("d"), tar_symlink("l", "d"), tar_file("l/x", "X")},
         {},
         "Conflicting entries in source archive: l/x (a file and a directory of one name)"},
    };
    for (const Case& c : cases) {
        // Accepted cases leave a tree behind, and extraction merges into an existing directory, so
        // without this removal files of an earlier case would appear in the next result.
        fs::remove_all(dest());
        auto extracted = extract_archive(archive(c.entries), dest(), ExtractRules::source());
        // An empty expected state marks a refusal; the accepted cases here all expect at least one
        // file, so the two cannot be confused.
        if (c.state.empty()) {
            ASSERT_FALSE(extracted) << c.name;
            EXPECT_EQ(extracted.error().message(), c.refusal) << c.name;
            EXPECT_FALSE(fs::exists(dest())) << c.name;
        } else {
            ASSERT_TRUE(extracted) << c.name << ": " << extracted.error().message();
            EXPECT_EQ(below(dest()), c.state) << c.name;
        }
    }
}

// Three parts follow in order: links that can be copied, links that cannot, which source rules
// refuse and as-code rules drop, and the cost of copies against the limits.
TEST_F(ArchiveExtract, LinksBecomeCopiesOfWhatTheyNameInside) {
    // A symbolic link counts from its own directory, so "../b" in a/l means b. A hard link counts
    // from the archive's root, so h names d/x directly.
    auto copied = extract_archive(archive({tar_file("b", "B"), tar_dir("a"), tar_symlink("a/l", "../b"),
                                           tar_file("d/x", "X"), tar_symlink("dl", "d"), tar_hardlink("h", "d/x")}),
                                  dest(), ExtractRules::source());
    ASSERT_TRUE(copied) << copied.error().message();
    // The entry for d is expected although the archive has only d/x: missing parents are made with
    // mode 0755. The link dl becomes a real directory with its own copy of x.
    EXPECT_EQ(below(dest()), (test::TreeState{{"a", "dir 0755"},
                                              {"a/l", "file 0644 B"},
                                              {"b", "file 0644 B"},
                                              {"d", "dir 0755"},
                                              {"d/x", "file 0644 X"},
                                              {"dl", "dir 0755"},
                                              {"dl/x", "file 0644 X"},
                                              {"h", "file 0644 X"}}));

    // Each entry list ends with the link under test; the loop relies on that when it looks at
    // entries.back(). A link to a link is refused even where the chain ends at a real file, as
    // with l2 -> l1 -> b. For the last case, starting in a/, "./.." reaches the root, "a/.."
    // returns to it, and "missing" is what remains.
    const std::pair<std::vector<TarEntry>, std::string> unsafe[] = {
        {{tar_symlink("l", "../../outside/x")}, "l -> ../../outside/x"},
        {{tar_symlink("l", "/etc/passwd")}, "l -> /etc/passwd"},
        {{tar_hardlink("h", "../../outside/x")}, "h -> ../../outside/x"},
        {{tar_file("b", "B"), tar_symlink("l1", "b"), tar_symlink("l2", "l1")}, "l2 -> l1"},
        {{tar_symlink("l", "l")}, "l -> l"},
        {{tar_symlink("l", "missing")}, "l -> missing"},
        // Named as resolved below the root once it resolves there.
        {{tar_dir("a"), tar_symlink("a/l", "./../a/../missing")}, "a/l -> missing"},
    };
    for (const auto& [entries, shown] : unsafe) {
        fs::remove_all(dest());
        const test::TreeState before = everything();
        auto refused = extract_archive(archive(entries), dest(), ExtractRules::source());
        ASSERT_FALSE(refused) << shown;
        EXPECT_EQ(refused.error().message(), "Unsafe link target in source archive: " + shown);
        EXPECT_EQ(everything(), before) << shown;
        // The as-code template drops what it cannot copy.
        std::vector<TarEntry> wrapped;
        // The template rules strip the first folder, so every path gets one. Hard link targets are
        // archive paths and need the same prefix, or they would point outside the wrapper;
        // symbolic link targets are relative to the link and stay as they are.
        for (TarEntry e : entries) {
            e.path = "repo/" + e.path;
            if (e.type == TarEntry::Type::Hardlink) e.link_target = "repo/" + e.link_target;
            wrapped.push_back(e);
        }
        // One ordinary file gives the extraction something to keep, so the test can tell that only
        // the link was dropped and not the whole tree.
        wrapped.push_back(tar_file("repo/package.json", "{}"));
        auto dropped = extract_archive(archive(wrapped), dest(), ExtractRules::as_code_template());
        ASSERT_TRUE(dropped) << shown << ": " << dropped.error().message();
        EXPECT_TRUE(fs::exists(dest() / "package.json"));
        // symlink_status looks at the place itself. Plain fs::exists(path) follows links, so a
        // dangling link left there would wrongly pass as absent.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dest() / fs::path(entries.back().path)))) << shown;
    }
    EXPECT_EQ(test::read_file(outside() / "x"), "outside");

    // Copies count toward the limits, checked before anything is written: a file's copy takes its
    // size, a directory's one entry for each item in it.
    fs::remove_all(dest());
    ExtractRules small = ExtractRules::source();
    // The limits are chosen so that the archive's own entries fit and only the copies go over.
    small.max_bytes = 1500;
    small.max_entries = 6;
    // First case: 1000 bytes fit in 1500, a copy makes 2000. Second: 600 plus one copy is 1200 and
    // still fits, the second copy makes 1800, so copies must be added up and not judged singly.
    // Third: four entries fit in six, but copying the three files of d makes seven.
    const std::pair<std::vector<TarEntry>, std::string> bombs[] = {
        {{tar_file("big", std::string(1000, 'b')), tar_symlink("l", "big")},
         "Source link copies exceed the extraction limit."},
        {{tar_file("big", std::string(600, 'b')), tar_hardlink("h1", "big"), tar_hardlink("h2", "big")},
         "Source link copies exceed the extraction limit."},
        {{tar_file("d/a", "a"), tar_file("d/b", "b"), tar_file("d/c", "c"), tar_symlink("l", "d")},
         "Source link copies exceed the entry limit."},
    };
    for (const auto& [entries, message] : bombs) {
        const fs::path bomb = archive(entries);
        auto over = extract_archive(bomb, dest(), small);
        ASSERT_FALSE(over);
        EXPECT_EQ(over.error().message(), message);
        // An absent destination shows that the limit was applied before any placing, not
        // discovered half way through the copies.
        EXPECT_FALSE(fs::exists(dest()));
    }
}

TEST_F(ArchiveExtract, AnExistingDirectoryReceivesTheTreeOnlyWhenAllOfItFits) {
    // The destination holds one obstacle of each kind: a file where a directory may be wanted, a
    // directory where a file may be wanted, a link to a directory and a link to a file. The links
    // lead to outside(), where a write through them could be seen.
    fs::create_directories(dest() / "src");
    test::write_file(dest() / "package.json", "mine");
    test::write_file(dest() / "src" / "keep.ts", "kept");
    test::write_file(dest() / "notes", "a file");
    fs::create_directory(dest() / "docs");
    fs::create_directory_symlink(outside(), dest() / "linked");
    fs::create_symlink(outside() / "x", dest() / "config.json");

    // Every refused archive starts with a package.json that would fit by itself. It must stay
    // "mine", which shows that the whole tree is compared with the destination before the first
    // file is moved. The docs directory is empty and still may not be replaced by a file.
    const std::pair<std::vector<TarEntry>, std::string> refused[] = {
        {{tar_file("package.json", "theirs"), tar_file("linked/evil", "x")},
         "Unsafe path in source archive: linked/evil (a symbolic link is in the way: " + (dest() / "linked").string() +
             ")"},
        {{tar_file("package.json", "theirs"), tar_file("notes/a", "x")},
         "Cannot replace file with directory: " + (dest() / "notes").string()},
        {{tar_file("package.json", "theirs"), tar_file("docs", "x")},
         "Cannot replace directory with file: " + (dest() / "docs").string()},
    };
    for (const auto& [entries, message] : refused) {
        // The snapshot is taken anew for each case and covers work(), so changes in outside() are
        // caught as well as changes in the destination.
        const test::TreeState before = everything();
        auto status = extract_archive(archive(entries), dest(), ExtractRules::source());
        ASSERT_FALSE(status) << message;
        EXPECT_EQ(status.error().message(), message);
        EXPECT_EQ(everything(), before) << message;
    }

    ASSERT_TRUE(extract_archive(
        archive({tar_file("package.json", "theirs"), tar_file("src/new.ts", "new"), tar_file("config.json", "{}")}),
        dest(), ExtractRules::source()));
    // Extraction merges: a file of the same name is replaced, and src/keep.ts, which the archive
    // does not mention, survives beside the new file in its directory.
    EXPECT_EQ(test::read_file(dest() / "package.json"), "theirs");
    EXPECT_EQ(test::read_file(dest() / "src" / "keep.ts"), "kept");
    EXPECT_EQ(test::read_file(dest() / "src" / "new.ts"), "new");
    // A link in the way of a file is replaced, never written through.
    EXPECT_FALSE(fs::is_symlink(dest() / "config.json"));
    EXPECT_EQ(test::read_file(outside() / "x"), "outside");
    // "linked" is listed as an item of its own because the listing does not descend through a
    // link. The docs directory is missing here only because it holds no files.
    EXPECT_EQ(test::list_files(dest()), (std::vector<std::string>{"config.json", "linked", "notes", "package.json",
                                                                  "src/keep.ts", "src/new.ts"}));  // no staging left
}

// The as-code template takes a link as it meets it: a copy of what it names when that is already
// in the tree (an absolute name counts from the tree's root), else nothing. Links met by other
// templates where the destination holds a link are refused with the link's own message.
TEST_F(ArchiveExtract, TemplateLinksFollowTheirRules) {
    // A filled `refusal` selects the project template run against a prepared destination; an empty
    // one selects the as-code run into a fresh destination. An empty `added` alone does not mean
    // refusal, since a dropped link adds nothing and is still a success.
    struct Case {
        std::string name;
        std::vector<TarEntry> entries;  // below the wrapping folder "repo/"
        test::TreeState added{};        // what the link adds; empty: nothing
        std::string refusal{};          // a project template into the destination below refuses so
    };
    // The loop wraps only entry paths, so the hard link below spells out "repo/" in its target
    // itself. Messages show targets resolved and without the wrapper: from linked/,
    // "../src/index.ts" becomes src/index.ts.
    const std::vector<Case> cases = {
        {"an absolute name", {tar_symlink("link", "/package.json")}, {{"link", "file 0644 {}"}}},
        {"an absolute name of nothing there", {tar_symlink("hosts", "/etc/hosts")}},
        {"a link before its target",
         {tar_symlink("link", "README.md"), tar_file("README.md", "read")},
         {{"README.md", "file 0644 read"}}},
        {"a link after its target",
         {tar_file("README.md", "read"), tar_symlink("link", "README.md")},
         {{"README.md", "file 0644 read"}, {"link", "file 0644 read"}}},
        {"a link to a directory",
         {tar_file("src/index.ts", "code"), tar_symlink("lib", "src")},
         {{"src", "dir 0755"},
          {"src/index.ts", "file 0644 code"},
          {"lib", "dir 0755"},
          {"lib/index.ts", "file 0644 code"}}},
        {"a link whose place lies behind a link in the destination",
         {tar_file("src/index.ts", "code"), tar_symlink("linked/index.ts", "../src/index.ts")},
         {},
         "Unsafe link target in template archive: linked/index.ts -> src/index.ts"},
        {"a link whose place is a link in the destination",
         {tar_file("src/index.ts", "code"), tar_hardlink("docs/index.ts", "repo/src/index.ts")},
         {},
         "Unsafe link target in template archive: docs/index.ts -> src/index.ts"},
        {"a link whose target passes a link in the destination",
         {tar_file("linked/x", "x"), tar_symlink("l", "linked/x")},
         {},
         "Unsafe link target in template archive: l -> linked/x"},
    };
    for (const Case& c : cases) {
        // package.json stands first so that it is already in the tree when the "/package.json"
        // link is met; these rules do not look ahead to later entries.
        std::vector<TarEntry> entries = {tar_file("repo/package.json", "{}")};
        for (TarEntry e : c.entries) {
            e.path = "repo/" + e.path;
            entries.push_back(e);
        }
        const fs::path path = archive(entries);
        if (c.refusal.empty()) {
            fs::remove_all(dest());
            auto made = extract_archive(path, dest(), ExtractRules::as_code_template());
            ASSERT_TRUE(made) << c.name << ": " << made.error().message();
            // The file that each archive carries is added to what the case expects, so `added`
            // lists only what the case itself contributes.
            test::TreeState expected = c.added;
            expected["package.json"] = "file 0644 {}";
            EXPECT_EQ(below(dest()), expected) << c.name;
            continue;
        }
        // The destination is rebuilt for each refusal with a linked directory and a linked file.
        // In the last case the plain file linked/x also lies behind that link, but the message
        // must be about the archive's link l.
        fs::remove_all(dest());
        fs::create_directories(dest() / "docs");
        fs::create_directory_symlink(outside(), dest() / "linked");
        fs::create_symlink(outside() / "x", dest() / "docs" / "index.ts");
        const test::TreeState before = everything();
        auto refused = extract_archive(path, dest(), ExtractRules::project_template(std::nullopt));
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error().message(), c.refusal) << c.name;
        EXPECT_EQ(everything(), before) << c.name;
    }
}

// A move into an existing directory that fails at any of its renames leaves the directory exactly
// as it was (names, contents, modes, link targets) and says why.
TEST_F(ArchiveExtract, AMoveThatFailsPartWayIsUndone) {
    // The mode 0600 and the relative link text differ from what extraction would produce, so an
    // undo that recreated the items instead of moving them back would show in the snapshot.
    fs::create_directories(dest() / "sub");
    test::write_file(dest() / "user.txt", "mine");
    test::write_file(dest() / "sub" / "inner.txt", "inner");
    fs::permissions(dest() / "user.txt", fs::perms(0600));
    fs::create_symlink("user.txt", dest() / "alias");
    // The archive mixes new names, replacements and a link replaced by a file. Since sub exists,
    // its files are moved one at a time, while zzz is new and arrives with everything below it in
    // a single rename.
    const fs::path path =
        archive({tar_file("aaa.txt", "new"), tar_file("alias", "not a link"), tar_file("user.txt", "theirs"),
                 tar_file("sub/new.txt", "new"), tar_file("sub/inner.txt", "replaced"), tar_file("zzz/deep/x", "x")});
    const test::TreeState before = everything();
    const std::string failure = "Failed to safely extract source into " + dest().string();
    // Renames: aaa.txt; alias aside and in; sub/inner.txt aside and in; sub/new.txt; user.txt
    // aside and in; zzz.
    for (int at = 1; at <= 9; ++at) {
        // The variable set next holds the number of the rename to fail and the error number to
        // report, 13, which appears in the headline as "Permission denied".
        SCOPED_TRACE("rename " + std::to_string(at));
        ::setenv("VLX_TEST_EXTRACT_FAIL_AT", (std::to_string(at) + ",13").c_str(), 1);
        auto failed = extract_archive(path, dest(), ExtractRules::source());
        ::unsetenv("VLX_TEST_EXTRACT_FAIL_AT");
        // The assertion comes after the variable is cleared, because a failing ASSERT returns at
        // once and would otherwise leave the fault switched on for later tests in the process.
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().message(), failure);
        EXPECT_NE(failed.error().headline().find(": Permission denied"), std::string::npos)
            << failed.error().headline();
        // The user should read the name of their own file, not that of the staging directory the
        // move was coming from.
        EXPECT_EQ(failed.error().headline().find(".vlx-extract-"), std::string::npos) << failed.error().headline();
        EXPECT_EQ(everything(), before);
    }
    // The real failure: a directory the user cannot write to (root can).
    if (::geteuid() != 0) {
        // Without write permission on sub, the first rename inside it fails. By then aaa.txt and
        // alias have been moved, so there is real work to undo. Root ignores these permission
        // bits, hence the check of the user id.
        fs::permissions(dest() / "sub", fs::perms(0555));
        auto failed = extract_archive(path, dest(), ExtractRules::source());
        // The mode goes back before anything is compared: the snapshot includes modes, and the
        // temporary directory must be removable even when an assertion fails.
        fs::permissions(dest() / "sub", fs::perms(0755));
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().headline(),
                  failure + ": " + (dest() / "sub" / "inner.txt").string() + ": Permission denied (os error 13)");
        EXPECT_EQ(everything(), before);
    }
    // The same archive now goes in without a fault, which shows that the failed attempts left
    // nothing that blocks a later one.
    ASSERT_TRUE(extract_archive(path, dest(), ExtractRules::source()));
    EXPECT_EQ(test::list_files(dest()),
              (std::vector<std::string>{"aaa.txt", "alias", "sub/inner.txt", "sub/new.txt", "user.txt", "zzz/deep/x"}));
    EXPECT_EQ(test::read_file(dest() / "sub" / "inner.txt"), "replaced");
}

TEST_F(ArchiveExtract, ANewDestinationAppearsWholeWithModesAndTimes) {
    // None of new, deep and p exists, so extraction has to create the parents as well as the
    // destination itself.
    const fs::path deep = work() / "new" / "deep" / "p";
    auto refused = extract_archive(archive({tar_file("a", "A"), tar_file("../x", "x")}), deep, ExtractRules::source());
    ASSERT_FALSE(refused);
    EXPECT_FALSE(fs::exists(work() / "new"));  // the parents it made are gone too

    TarEntry tool = tar_file("bin/tool", "#!/bin/sh\n");
    // The set-user-ID bit must be lost and the execute bit kept: 04755 becomes 0755. The other
    // file's 0600 becomes 0644, so stored modes matter only for whether a file is executable.
    tool.perm = 04755;
    TarEntry old = tar_file("old.txt", "old");
    old.mtime = 1'000'000'000;
    old.perm = 0600;
    TarEntry dir = tar_dir("bin");
    // The directory entry comes before the file inside it. Creating bin/tool updates the
    // directory's time, so the stored time can survive only if it is set after the contents are in
    // place.
    dir.mtime = 1'100'000'000;
    auto made = extract_archive(archive({dir, tool, old}), deep, ExtractRules::source());
    ASSERT_TRUE(made) << made.error().message();
    EXPECT_EQ(made->entry_count, 3u);
    EXPECT_EQ(
        below(deep),
        (test::TreeState{{"bin", "dir 0755"}, {"bin/tool", "file 0755 #!/bin/sh\n"}, {"old.txt", "file 0644 old"}}));
    struct stat st {};
    ASSERT_EQ(::stat((deep / "old.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1'000'000'000);
    ASSERT_EQ(::stat((deep / "bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1'100'000'000);
    // Listing the parent shows that no staging files remain beside the finished destination.
    EXPECT_EQ(test::list_files(deep.parent_path()), (std::vector<std::string>{"p/bin/tool", "p/old.txt"}));
}

TEST_F(ArchiveExtract, LimitsAndDamagedArchives) {
    ExtractRules rules = ExtractRules::source();
    rules.max_bytes = 1000;
    rules.max_entries = 3;
    const fs::path good = archive({tar_file("a", "1")});
    const std::string bytes = test::read_file(good);
    // The damaged files are written next to work(), so they do not count as something left by
    // extraction.
    auto variant = [&](const std::string& name, const std::string& content) {
        test::write_file(dir_.path() / name, content);
        return dir_.path() / name;
    };
    // The limit message gives whole MiB, so 1000 bytes reads as 0. Bytes after the end of the gzip
    // data are refused even when they are all zeros, and a file cut in half fails while being
    // read, before its trailer is reached.
    const std::pair<fs::path, std::string> cases[] = {
        {archive({tar_file("big", std::string(2000, 'x'))}), "Source contents exceed the 0 MiB extraction limit."},
        {archive({tar_file("a", ""), tar_file("b", ""), tar_file("c", ""), tar_file("d", "")}),
         "Source contains more than 3 entries."},
        {variant("cut.tar.gz", bytes.substr(0, bytes.size() / 2)), "Failed to read source archive"},
        {variant("zeros.tar.gz", bytes + std::string(4096, '\0')), "Failed to validate source gzip trailer"},
        {variant("junk.tar.gz", bytes + "junk"), "Failed to validate source gzip trailer"},
        {variant("page.tar.gz", "<html>not an archive</html>"), "Failed to read source archive"},
        {dir_.path() / "missing.tar.gz", "Failed to open temporary source archive"},
    };
    for (const auto& [path, message] : cases) {
        auto status = extract_archive(path, dest(), rules);
        ASSERT_FALSE(status) << message;
        EXPECT_EQ(status.error().message(), message);
        EXPECT_FALSE(fs::exists(dest())) << message;
    }
    // The stream cap counts the unpacked tar stream, not just file contents. The 900 bytes are
    // under max_bytes, but with a 512-byte header and padding to 1024 the stream reaches 1536,
    // over the cap of 1024.
    rules.stream_cap = 1024;
    auto capped = extract_archive(archive({tar_file("a", std::string(900, 'a'))}), dest(), rules);
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error().message(), "Source contents exceed the 0 MiB extraction limit.");
}

TEST_F(ArchiveExtract, TemplatesAreSelectedAndTheStagedTreeCheckedBeforePlacing) {
    const fs::path path =
        archive({tar_dir("repo-main"), tar_file("repo-main/README.md", "top"),
                 tar_file("repo-main/templates/web/package.json", "{}"),
                 tar_file("repo-main/templates/web/src/a.ts", "a"), tar_file("repo-main/templates/other/x", "x")});
    // The check sees the whole staged tree while the destination does not exist yet; its refusal
    // leaves nothing.
    const test::TreeState before = everything();
    test::TreeState seen;
    // The callback runs between staging and placing, and an error from it must stop the extraction
    // and come back unchanged. The tree is copied into `seen` because the staged directory is gone
    // once the call returns.
    auto checked = extract_archive(path, dest(), ExtractRules::project_template("templates/web"),
                                   [&](const fs::path& staged) -> Status {
                                       seen = below(staged);
                                       EXPECT_FALSE(fs::exists(dest()));
                                       return CliError::other("missing");
                                   });
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message(), "missing");
    // Paths count from the selected directory: repo-main/templates/web/src/a.ts is staged as
    // src/a.ts. README.md and templates/other are left out before the check sees the tree.
    EXPECT_EQ(seen,
              (test::TreeState{{"package.json", "file 0644 {}"}, {"src", "dir 0755"}, {"src/a.ts", "file 0644 a"}}));
    EXPECT_EQ(everything(), before);

    auto summary = extract_archive(path, dest(), ExtractRules::project_template("templates/web"));
    ASSERT_TRUE(summary) << summary.error().message();
    EXPECT_EQ(summary->top_level_names, (std::set<std::string>{"package.json", "src"}));
    // Only selected entries are counted, two of the archive's five; the src directory made for
    // a.ts does not add one.
    EXPECT_EQ(summary->entry_count, 2u);
    EXPECT_EQ(test::list_files(dest()), (std::vector<std::string>{"package.json", "src/a.ts"}));
    // The next run takes the whole tree without its wrapper, and the destination must be empty so
    // that nothing merges with the files of the previous selection.
    fs::remove_all(dest());
    auto whole = extract_archive(path, dest(), ExtractRules::project_template(std::nullopt));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->top_level_names, (std::set<std::string>{"README.md", "templates"}));
}

TEST_F(ArchiveExtract, SpecialEntriesAreRefusedOrDropped) {
    // A FIFO stands for entries that are neither file, directory nor link. The same archive goes
    // through both template rules: one refuses it, naming the entry without its wrapper, the other
    // drops it and keeps the rest.
    TarEntry fifo{"repo/pipe", "", TarEntry::Type::Fifo};
    const fs::path path = archive({tar_file("repo/package.json", "{}"), fifo});
    auto refused = extract_archive(path, dest(), ExtractRules::project_template(std::nullopt));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Unsupported entry type in template archive: pipe");
    ASSERT_TRUE(extract_archive(path, dest(), ExtractRules::as_code_template()));
    EXPECT_EQ(test::list_files(dest()), (std::vector<std::string>{"package.json"}));
}

}  // namespace
}  // namespace vlx
