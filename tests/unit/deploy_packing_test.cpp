// Packing a project for deploy: the tar.gz writer, which files go in, link
// handling inside the project, and the dependency checks of a local build.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/workers/dependency_mentions.h"
#include "commands/workers/local_build.h"
#include "project/source_archive.h"
#include "support/temp_home.h"
#include "util/archive.h"
#include "util/tar_gz_writer.h"
#include "util/temp_file.h"

namespace vlx {
namespace {

using namespace workers;

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

// One archive member, copied out of the reader so that tests can compare it after the reader is
// gone. The link stays empty when the member has no link target.
struct ReadEntry {
    std::string path;
    ArchiveReader::EntryType type;
    std::string content;
    std::string link;
    std::uint32_t perm;
};

// Reads a whole archive into memory, keeping the archive's order. Failures are recorded with
// EXPECT because the ASSERT macros need a function that returns void. The caller then gets the
// entries read so far.
std::vector<ReadEntry> read_back(const fs::path& archive) {
    std::vector<ReadEntry> out;
    auto reader = ArchiveReader::open(archive, "open");
    EXPECT_TRUE(reader.ok());
    if (!reader) return out;
    while (true) {
        auto entry = reader->next("next");
        EXPECT_TRUE(entry.ok());
        // The first half catches a read error, the second the normal end of the archive, which is
        // a successful result holding no entry.
        if (!entry || !*entry) break;
        ReadEntry e{(*entry)->path, (*entry)->type, "", (*entry)->link_target.value_or(""), (*entry)->perm};
        // Content can arrive in several pieces, so each is appended. It is read before the loop
        // asks for the next entry.
        EXPECT_TRUE(reader->read_data([&](std::string_view piece) -> Status {
            e.content += piece;
            return {};
        }, "data").ok());
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<std::string> paths_of(const std::vector<ReadEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.path);
    return out;
}

std::string read_bytes(const fs::path& path) { return test::read_file(path); }

TEST(TarGzWriter, WritesFilesDirectoriesLinksAndLongNamesWithAFixedGzipHeader) {
    TempDir dir;
    // The pattern repeats every 251 bytes, which does not divide a tar block: 512 leaves a
    // remainder of 10. A block that is lost or written twice therefore shifts the bytes after it,
    // and the comparison with big fails.
    std::string big(700 * 1024, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) % 251);
    write_file(dir.path() / "big.bin", big);
    write_file(dir.path() / "ro.txt", "read only");
    ::chmod((dir.path() / "ro.txt").c_str(), 0444);
    write_file(dir.path() / "run.sh", "#!/bin/sh\n");
    ::chmod((dir.path() / "run.sh").c_str(), 0700);

    // The name has 5 + 150 + 9 = 164 bytes and the link target 120. Both exceed the 100-byte name
    // and link fields of a tar header, so a writer that cut them off would fail the checks below.
    std::string long_name = "deep/" + std::string(150, 'n') + "/file.txt";
    std::string long_target = std::string(120, 't');
    auto file = TempFile::create("tar-test-", ".tar.gz");
    ASSERT_TRUE(file.ok());
    TarGzWriter tar(file->fd());
    ASSERT_TRUE(tar.add_directory("lib", 0755, 1700000000).ok());
    ASSERT_TRUE(tar.add_file("lib/big.bin", dir.path() / "big.bin", 0644).ok());
    struct stat st {};
    ::stat((dir.path() / "ro.txt").c_str(), &st);
    // The mode on disk is mapped before it is stored. The checks below expect 0444 to stay 0444,
    // while 0700 for run.sh becomes 0755.
    ASSERT_TRUE(tar.add_file("ro.txt", dir.path() / "ro.txt", archive_mode_for(false, st.st_mode)).ok());
    ::stat((dir.path() / "run.sh").c_str(), &st);
    ASSERT_TRUE(tar.add_file("run.sh", dir.path() / "run.sh", archive_mode_for(false, st.st_mode)).ok());
    ASSERT_TRUE(tar.add_bytes(long_name, "long", 0644, 0).ok());
    ASSERT_TRUE(tar.add_symlink("node_modules/x", long_target).ok());
    // A source that cannot be read must leave no trace: finish still succeeds afterwards, and the
    // list of paths below has no entry named missing.
    EXPECT_FALSE(tar.add_file("missing", dir.path() / "missing", 0644).ok());
    ASSERT_TRUE(tar.finish().ok());

    std::string bytes = read_bytes(file->path());
    ASSERT_GE(bytes.size(), 10u);
    // The length is passed explicitly because the literal holds zero bytes and would otherwise end
    // at the first one. The four time bytes of the gzip header must be zero, so the time of
    // packing does not show.
    EXPECT_EQ(bytes.substr(0, 10), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10));

    auto entries = read_back(file->path());
    // This is an ASSERT because the checks below index entries 0 to 5.
    ASSERT_EQ(paths_of(entries), (std::vector<std::string>{"lib", "lib/big.bin", "ro.txt", "run.sh", long_name,
                                                           "node_modules/x"}));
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
    // Each call writes to a temp file of its own, so a path that leaked into the output would make
    // the two results differ.
    auto pack = [&] {
        auto file = TempFile::create("tar-test-", ".tar.gz");
        TarGzWriter tar(file->fd());
        EXPECT_TRUE(tar.add_file("a.txt", dir.path() / "a.txt", 0644).ok());
        EXPECT_TRUE(tar.finish().ok());
        return read_bytes(file->path());
    };
    EXPECT_EQ(pack(), pack());
}

TEST(TarGzWriter, AFailedWriteIsReportedAndAnUnfinishedWriterStopsCleanly) {
    TempDir dir;
    // Three MiB of one letter shrink to a few KiB, so the compressed data may not reach the
    // descriptor until the writer flushes.
    std::string big(3 * 1024 * 1024, 'x');
    write_file(dir.path() / "big.bin", big);
    // Linux accepts the open of /dev/full but fails each write to it with "no space left", which
    // gives a write error without filling a disk.
    int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    {
        TarGzWriter tar(full);
        Status added = tar.add_file("big.bin", dir.path() / "big.bin", 0644);
        // The error may surface while adding or, if the data was still buffered, at finish. Either
        // is accepted, but one of the two must report it.
        Status finished = added ? tar.finish() : Status(std::move(added).error());
        ASSERT_FALSE(finished.ok());
    }
    {
        // The same descriptor serves a second writer and is closed by the test itself. Nothing is
        // asserted here: the point is that destroying the writer after a failure, without finish,
        // neither hangs nor crashes.
        TarGzWriter tar(full);
        (void)tar.add_file("big.bin", dir.path() / "big.bin", 0644);
    }  // dropped without finish
    ::close(full);
}

// The rule looks at the path text alone, so none of these files has to exist.
TEST(SourceArchive, ExclusionRule) {
    struct Case {
        const char* path;
        bool excluded;
    };
    // A path below dist/ is excluded, and so is predist/a.js, but a path that ends in dist is
    // kept. For .env and workers.json the last path component counts: .env.production and
    // workers.staging.json match, .envrc and my-workers.json do not.
    for (const Case& c : std::initializer_list<Case>{
             {".env", true},
             {"config/.env", true},
             {".env.production", true},
             {"workers.json", true},
             {"a/workers.staging.json", true},
             {"src/dist/a.js", true},
             {"predist/a.js", true},
             {"packages/x/node_modules/y.js", true},
             {".envrc", false},
             {".npmrc", false},
             {"dist", false},
             {"mydist", false},
             {"workers.js", false},
             {"my-workers.json", false},
             {"index.ts", false},
         }) {
        EXPECT_EQ(is_excluded_source_path(c.path), c.excluded) << c.path;
    }
}

// The project lives one level below the temp directory, so a test can place files outside the
// project that are still removed with the temp directory.
class SourceTree : public ::testing::Test {
protected:
    fs::path root() const { return dir.path() / "project"; }
    void file(const std::string& relative, const std::string& content = "x") { write_file(root() / relative, content); }
    // The target is stored as given and need not exist. A relative target is resolved from the
    // folder holding the link, not from the project root.
    void link(const std::string& relative, const std::string& target) {
        fs::create_directories((root() / relative).parent_path());
        fs::create_symlink(target, root() / relative);
    }
    TempDir dir;
};

TEST_F(SourceTree, WalkSkipsHiddenDistAndDependencyFoldersButKeepsDotFiles) {
    file("package.json");
    file("src/index.ts");
    file(".env");
    file(".envrc");
    file(".github/workflows/ci.yml");
    file("dist/index.js");
    file("node_modules/x/index.js");
    file("lib/dist");  // a file named dist
    auto files = collect_walked_source_files(root());
    ASSERT_TRUE(files.ok());
    // The walk promises no order, so the result is sorted before it is compared.
    std::vector<std::string> sorted = *files;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{".envrc", "lib/dist", "package.json", "src/index.ts"}));
}

// With lib pointing to shared and shared/again pointing to the root, following links blindly would
// go on without end.
TEST_F(SourceTree, LinkedDirectoriesExpandInByteOrderAndCyclesStop) {
    file("package.json");
    file("shared/b.js");
    file("shared/a.js");
    file("shared/.env");
    link("lib", "shared");
    link("shared/again", "..");  // back to the project root: already being walked below lib
    // The true lets links lead to targets that are not in the given list. The result keeps the
    // link's own path before its contents, and shared/.env is dropped silently because it was met
    // while expanding a folder.
    auto expanded = expand_source_entries(root(), {"package.json", "lib"}, true);
    ASSERT_TRUE(expanded.ok()) << expanded.error().message();
    // Below lib/again (the project root) lib and shared are the directory being walked: not again.
    EXPECT_EQ(*expanded, (std::vector<std::string>{"package.json", "lib", "lib/a.js", "lib/again",
                                                    "lib/again/package.json", "lib/b.js"}));
}

// Unlike an excluded file met inside a linked folder, a link that names one directly is an error.
// The name config.json passes the exclusion rule, so the target has to be checked too.
TEST_F(SourceTree, LinksThatLeaveTheProjectOrReachExcludedFilesAreRefused) {
    file("package.json");
    file(".env", "SECRET=1");
    write_file(dir.path() / "outside.txt", "o");
    link("config.json", ".env");
    link("out.txt", "../outside.txt");
    auto excluded = expand_source_entries(root(), {"config.json"}, true);
    ASSERT_FALSE(excluded.ok());
    EXPECT_EQ(excluded.error().message(), "Source link targets an excluded file: config.json");
    auto outside = expand_source_entries(root(), {"out.txt"}, true);
    ASSERT_FALSE(outside.ok());
    EXPECT_EQ(outside.error().message(), "Source link points outside the project: " + (root() / "out.txt").string());
    // The path is judged by its form, not just by where it ends up: ./package.json names a file
    // inside the project and is still refused.
    for (const char* unsafe : {"../x", "/etc/passwd", "./package.json", "a/../../x"}) {
        auto refused = resolve_project_path(root(), fs::canonical(root()), unsafe);
        ASSERT_FALSE(refused.ok()) << unsafe;
        EXPECT_EQ(refused.error().message(), "Unsafe source file path.") << unsafe;
    }
}

// Opening a pipe for reading normally blocks until a writer appears, so a deploy that opened this
// one carelessly would hang instead of failing.
TEST_F(SourceTree, APipeReachedThroughALinkIsRefusedNotWaitedOn) {
    file("package.json");
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((root() / "local-pipe").c_str(), 0600), 0);
    link("p", "local-pipe");
    auto files = collect_walked_source_files(root());
    ASSERT_TRUE(files.ok());
    std::sort(files->begin(), files->end());
    EXPECT_EQ(*files, (std::vector<std::string>{"p", "package.json"}));  // the pipe itself is left out
    // Expansion accepts the link, as its target is inside the project and not excluded. The
    // refusal comes later, when the entry is written.
    auto entries = expand_source_entries(root(), *files, true);
    ASSERT_TRUE(entries.ok());
    auto archive = TempFile::create("pipe-", ".tar.gz");
    TarGzWriter tar(archive->fd());
    auto written = write_source_entries(tar, root(), fs::canonical(root()), *entries);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message(), "Failed to add p to archive");
}

// The false makes the given list the limit: a link may lead to a file in the list, but not bring
// in one that Git does not know.
TEST_F(SourceTree, GitModeFollowsLinksOnlyToListedFiles) {
    file("package.json");
    file("ignored.txt");
    file("tracked/a.js");
    file("untracked-dir/b.js");
    link("to-ignored", "ignored.txt");
    link("to-tracked", "tracked");
    link("to-unlisted-dir", "untracked-dir");
    auto ignored = expand_source_entries(root(), {"package.json", "to-ignored"}, false);
    ASSERT_FALSE(ignored.ok());
    EXPECT_EQ(ignored.error().message(), "Source link targets a Git-ignored file: to-ignored");
    EXPECT_EQ(*ignored.error().hint(), "Add the target to Git or use --no-git to include it.");

    // to-tracked expands because tracked/a.js is listed. Nothing below untracked-dir is listed, so
    // to-unlisted-dir disappears from the result without an error, unlike the link to a single
    // ignored file above.
    auto listed = expand_source_entries(root(), {"package.json", "tracked/a.js", "to-tracked", "to-unlisted-dir"}, false);
    ASSERT_TRUE(listed.ok()) << listed.error().message();
    EXPECT_EQ(*listed, (std::vector<std::string>{"package.json", "tracked/a.js", "to-tracked", "to-tracked/a.js"}));

    // Git can still list a file that was deleted from the working tree. That is reported instead
    // of skipped.
    auto deleted = expand_source_entries(root(), {"package.json", "gone.js"}, false);
    ASSERT_FALSE(deleted.ok());
    EXPECT_EQ(deleted.error().message(), "Failed to inspect gone.js");
}

TEST(LocalBuild, WorkspaceDependencyMentions) {
    struct Case {
        const char* json;
        bool mentions;
    };
    // Matching is by text, wherever it stands: a key such as "file:a" is enough, while a version
    // such as "^1.0.0" is not.
    for (const Case& c : std::initializer_list<Case>{
             {R"({"dependencies":{"a":"workspace:*"}})", true},
             {R"({"workspaces":[]})", true},
             {R"({"x":["link:../y"]})", true},
             {R"({"scripts":{"build":"file:x"}})", true},
             {R"({"file:a":1})", true},
             {R"({"dependencies":{"a":"^1.0.0","b":"file"}})", false},
             {R"({"a":"workspace"})", false},
             {R"("file:")", true},
             {R"([1,true,null])", false},
         }) {
        EXPECT_EQ(json_mentions_workspace_dependency(nlohmann::json::parse(c.json)), c.mentions) << c.json;
    }
    auto yaml_doc = yaml::parse("importers:\n  .:\n    dependencies:\n      a:\n        version: link:../a\n");
    ASSERT_TRUE(yaml_doc.ok());
    EXPECT_TRUE(yaml_mentions_workspace_dependency(*yaml_doc));
    // A lock file with plain registry packages must not match, or an ordinary project would be
    // taken for one with workspace dependencies.
    auto plain_doc = yaml::parse("lockfileVersion: '9.0'\npackages:\n  a@1.0.0: {}\n");
    ASSERT_TRUE(plain_doc.ok());
    EXPECT_FALSE(yaml_mentions_workspace_dependency(*plain_doc));
}

TEST(LocalBuild, LinksLeavingADirectoryAreFound) {
    TempDir dir;
    fs::path modules = dir.path() / "node_modules";
    fs::create_directories(modules / ".pnpm/a@1/node_modules/a");
    // This is the pnpm layout: the top-level name is a link into .pnpm, which stays below
    // node_modules and so is allowed.
    fs::create_symlink(".pnpm/a@1/node_modules/a", modules / "a");
    auto inside = directory_has_link_outside(fs::canonical(modules), modules);
    ASSERT_TRUE(inside.ok());
    EXPECT_FALSE(*inside);
    // From .pnpm, one step up is node_modules itself and two steps reach its parent, so this link
    // leaves the directory.
    fs::create_symlink("../..", modules / ".pnpm/up");
    auto outside = directory_has_link_outside(fs::canonical(modules), modules);
    ASSERT_TRUE(outside.ok());
    EXPECT_TRUE(*outside);
    // A link without a target gives an error, not a yes or no.
    fs::create_symlink("missing", modules / "broken");
    EXPECT_FALSE(directory_has_link_outside(fs::canonical(modules), modules).ok());
}

// The first check passes although opt and p are not installed: one is an optional dependency, the
// other a peer marked optional. The peer q is required and present. The check also has to end
// despite a and b depending on each other.
TEST(LocalBuild, InstalledDependenciesMustResolveInsideTheProject) {
    TempDir dir;
    fs::path project = dir.path() / "app";
    auto pkg = [&](const fs::path& where, const std::string& json) { write_file(where / "package.json", json); };
    pkg(project, R"({"dependencies":{"a":"1"},"optionalDependencies":{"opt":"1"},
                    "peerDependencies":{"p":"1","q":"1"},"peerDependenciesMeta":{"p":{"optional":true}}})");
    pkg(project / "node_modules/a", R"({"dependencies":{"b":"1"}})");
    pkg(project / "node_modules/b", R"({"dependencies":{"a":"1"}})");  // a cycle
    pkg(project / "node_modules/q", R"({})");
    // The lock file is not created here; its path is used for the error message.
    AncestorMetadata meta{dir.path(), dir.path() / "pnpm-lock.yaml"};
    EXPECT_TRUE(check_installed_dependencies_self_contained(project, meta).ok());

    // A required dependency hoisted into an ancestor's node_modules does not count.
    fs::remove_all(project / "node_modules/q");
    // Node's own lookup would climb to this folder and find q, but the folder lies outside the
    // project and would not be packed with it.
    pkg(dir.path() / "node_modules/q", R"({})");
    auto missing = check_installed_dependencies_self_contained(project, meta);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "Cannot package workspace dependencies using ancestor package-manager metadata " +
                                             (dir.path() / "pnpm-lock.yaml").string() + ".");
    EXPECT_EQ(*missing.error().hint(), "Prepare a standalone project with its own lockfile and self-contained "
                                       "node_modules in " + project.string() + ", then retry --local-build.");
}

// Two names lead to the same package folder here. Its files are to be stored once, with the second
// name written as a link.
TEST(LocalBuild, InstalledTreeWritesADirectoryMetTwiceAsARelativeLink) {
    TempDir dir;
    fs::path modules = dir.path() / "node_modules";
    write_file(modules / ".pnpm/a@1/node_modules/a/index.js", "a");
    fs::create_symlink(".pnpm/a@1/node_modules/a", modules / "a");
    // This link points to the folder that contains it, so following it would descend into
    // .pnpm/self/self and so on without end.
    fs::create_symlink(".", modules / ".pnpm/self");
    auto file = TempFile::create("tree-", ".tar.gz");
    TarGzWriter tar(file->fd());
    ArchiveLinkTable links;
    ASSERT_TRUE(append_installed_dependency_tree(tar, modules, "node_modules", links).ok());
    ASSERT_TRUE(tar.finish().ok());
    auto entries = read_back(file->path());
    // Directory order differs between file systems, so entries are looked up by path instead of
    // position.
    std::map<std::string, ReadEntry> by_path;
    for (const auto& e : entries) by_path[e.path] = e;
    ASSERT_TRUE(by_path.count("node_modules/.pnpm/a@1/node_modules/a/index.js"));
    // Whichever of the two names the walk met first holds the files; the other is a link to it.
    if (by_path.count("node_modules/a/index.js")) {
        EXPECT_EQ(by_path["node_modules/.pnpm/a@1/node_modules/a"].link, "../../../a");
    } else {
        EXPECT_EQ(by_path["node_modules/a"].type, ArchiveReader::EntryType::Symlink);
        // The target is relative to the link's own folder, so it still holds wherever the archive
        // is unpacked.
        EXPECT_EQ(by_path["node_modules/a"].link, ".pnpm/a@1/node_modules/a");
    }
    EXPECT_EQ(by_path["node_modules/.pnpm/self"].type, ArchiveReader::EntryType::Symlink);
    EXPECT_EQ(by_path["node_modules/.pnpm/self"].link, ".");
}

// Collecting lists the link a by its own name and does not repeat the files behind it. The paths
// are relative to node_modules.
TEST(LocalBuild, StagedDependencyLinksMustStayInsideWithRelativeTargets) {
    TempDir dir;
    fs::path modules = dir.path() / "node_modules";
    write_file(modules / ".pnpm/a@1/node_modules/a/index.js", "a");
    fs::create_symlink(".pnpm/a@1/node_modules/a", modules / "a");
    std::vector<std::string> files;
    ASSERT_TRUE(collect_bundle_dependency_files(modules, modules, files).ok());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{".pnpm/a@1/node_modules/a/index.js", "a"}));

    // The target lies inside node_modules, yet the link is refused because it is absolute: it
    // would still name this location after the bundle is unpacked elsewhere.
    fs::create_symlink(fs::canonical(modules / ".pnpm"), modules / "abs");
    files.clear();
    auto absolute = collect_bundle_dependency_files(modules, modules, files);
    ASSERT_FALSE(absolute.ok());
    EXPECT_EQ(absolute.error().message(), "Dependency link " + (modules / "abs").string() +
                                              " points outside the production bundle.");
    // The absolute link goes first, so that the next failure can come from up alone, whose target
    // is two levels above node_modules.
    fs::remove(modules / "abs");
    fs::create_symlink("../..", modules / "up");
    files.clear();
    EXPECT_FALSE(collect_bundle_dependency_files(modules, modules, files).ok());
}

}  // namespace
}  // namespace vlx
