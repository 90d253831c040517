// `vlx workers new`: templates from the cookbook catalogue, repository and
// directory addresses (refs with "/" settled by probes), conflicts, git and
// install choices, and crafted archives, against a fake code host.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/fake_service.h"
#include "support/installed.h"
#include "support/process.h"
#include "support/tar_writer.h"
#include "support/temp_home.h"

namespace vlx::test {
namespace {

namespace fs = std::filesystem;

// All three base addresses given to the command lead to the same fake host, so catalogue, archive
// and repository paths share one path space and must not collide.
constexpr const char* kCatalogPath = "/vellix/vellix-cookbook/main/catalog.json";
constexpr const char* kCookbookArchive = "/vellix/vellix-cookbook/archive/main.tar.gz";
// Two entries are usable and the other three each fail one check: status draft, a kind that is not
// a worker, and a path that climbs out with "..". The unknown "extra" key has to be tolerated,
// because the successful runs read this same catalogue.
constexpr const char* kCatalog = R"({"version":1,"recipes":[
    {"id":"workers-default","path":"workers/default","kind":"worker-basic","status":"ready"},
    {"id":"duckdb-query","path":"workers/duckdb","kind":"worker-sync","status":"ready"},
    {"id":"draft","path":"workers/draft","kind":"worker-sync","status":"draft"},
    {"id":"some-app","path":"apps/x","kind":"app-basic","status":"ready"},
    {"id":"bad-path","path":"../x","kind":"worker-basic","status":"ready"}],"extra":true})";

// Stands in for the package manager without any network. It makes node_modules in its current
// directory, so finding that directory inside a project shows that npm was run there. It needs
// FAKE_LOG in the environment, which the fixture's vlx() sets.
constexpr const char* kFakeNpm = R"(#!/bin/sh
echo "$(basename "$0") $*" >> "$FAKE_LOG"
mkdir -p node_modules
)";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// GoogleTest builds a new fixture object for each test, so home directory, registered replies and
// request log start fresh. Within one test they persist across vlx() calls, and later steps build
// on replies registered earlier.
class WorkersNew : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(work());
        fs::create_directories(bin());
        write_file(bin() / "npm", kFakeNpm);
        // Without the execute bit the PATH lookup would pass over this stub and could reach a real
        // npm in /usr/bin.
        fs::permissions(bin() / "npm", fs::perms::owner_all);
        // The default for every test. Registering the same path again replaces it, which the
        // version 2 case relies on.
        host.on("GET", kCatalogPath, Reply::json(200, kCatalog));
    }

    // The command's current directory, so a project named "proj" lands in work/proj and "../.."
    // from there is the temporary root.
    fs::path work() const { return home.root() / "work"; }
    fs::path bin() const { return home.root() / "bin"; }

    RunResult vlx(std::vector<std::string> args, std::map<std::string, std::string> extra = {}) {
        RunOptions o;
        o.args = std::move(args);
        o.env = home.env();
        // The stub directory comes first so its npm wins. The system directories are still needed
        // for git and for the tools the stub script calls.
        o.env["PATH"] = bin().string() + ":/usr/bin:/bin";
        o.env["FAKE_LOG"] = (home.root() / "fake.log").string();
        // These make addresses built with host.url() count as code host addresses; other hosts,
        // such as example.com, are still refused.
        o.env["VLX_TEST_CODE_HOST_URL"] = host.base_url();
        o.env["VLX_TEST_CODE_ARCHIVE_URL"] = host.base_url();
        o.env["VLX_TEST_CODE_RAW_URL"] = host.base_url();
        // Applied last, so a caller's value replaces any default set above.
        for (auto& [k, v] : extra) o.env[k] = v;
        o.cwd = work().string();
        return run(o);
    }

    // The scratch file is overwritten by each call. That does not disturb earlier replies, because
    // the bytes are read into memory before they are registered.
    void serve_archive(const std::string& path, const std::vector<TarEntry>& entries) {
        fs::path file = home.root() / "served.tar.gz";
        write_tar_gz(file, entries);
        serve_bytes(path, read_file(file));
    }
    // Takes finished bytes, so a test can also serve archives that were damaged or built by
    // another tool.
    void serve_bytes(const std::string& path, std::string bytes) {
        Reply reply = Reply::empty(200);
        reply.body = std::move(bytes);
        reply.header("Content-Type", "application/gzip");
        host.on("GET", path, reply);
    }

    // Everything sits under one top folder, and the catalogue's paths are relative to it:
    // "workers/duckdb" means vellix-cookbook-main/workers/duckdb. The README and the second worker
    // are there to show that nothing outside the chosen directory is copied. The link target is
    // relative to the link's own directory.
    static std::vector<TarEntry> cookbook() {
        return {tar_dir("vellix-cookbook-main/"),
                tar_file("vellix-cookbook-main/README.md", "root"),
                tar_file("vellix-cookbook-main/workers/default/package.json", R"({"name":"default"})"),
                tar_file("vellix-cookbook-main/workers/duckdb/package.json", R"({"name":"duckdb"})"),
                tar_file("vellix-cookbook-main/workers/duckdb/src/index.ts", "export {}"),
                tar_symlink("vellix-cookbook-main/workers/duckdb/main.ts", "./src/index.ts")};
    }

    TempHome home;
    FakeService host;
};

TEST_F(WorkersNew, CreatesAProjectFromACatalogueTemplate) {
    VLX_SKIP_UNLESS_INSTALLED("git");
    serve_archive(kCookbookArchive, cookbook());
    auto r = vlx({"workers", "new", "proj", "--template", "duckdb-query"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    // An exact list: the top folder and workers/duckdb/ are stripped from the names, and neither
    // the root README nor the default worker leaks in.
    EXPECT_EQ(list_files(work() / "proj"), (std::vector<std::string>{"main.ts", "package.json", "src/index.ts"}));
    EXPECT_EQ(read_file(work() / "proj/main.ts"), "export {}");  // the link became a copy
    EXPECT_FALSE(fs::is_symlink(work() / "proj/main.ts"));
    EXPECT_FALSE(fs::exists(work() / "proj/.git"));
    EXPECT_TRUE(contains(r.err, "Worker project created\n")) << r.describe();
    // The install was not run, so it is listed as a step. With --install below, that step
    // disappears and the rest are renumbered.
    EXPECT_TRUE(contains(r.err, "Next steps:\n\n  1. cd proj\n  2. npm install\n  3. vlx workers deploy\n"))
        << r.describe();
    // Progress and next steps go to standard error, leaving standard output empty.
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(fs::exists(home.vellix_home() / "cache/workers/cookbook-catalog.json"));

    // The default template, with git and the install asked for by flag.
    auto d = vlx({"workers", "new", "dflt", "--git", "--install"});
    ASSERT_EQ(d.exit_code, 0) << d.describe();
    // With no --template the workers-default recipe is used, recognised here by its package.json
    // content.
    EXPECT_EQ(read_file(work() / "dflt/package.json"), R"({"name":"default"})");
    EXPECT_TRUE(fs::is_directory(work() / "dflt/.git"));
    EXPECT_TRUE(fs::is_directory(work() / "dflt/node_modules"));
    EXPECT_TRUE(contains(d.err, "Dependencies installed with npm")) << d.describe();
    EXPECT_TRUE(contains(d.err, "  1. cd dflt\n  2. vlx workers deploy\n")) << d.describe();
}

TEST_F(WorkersNew, RefusesBadTemplatesBeforeWritingAnything) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
        int exit_code;
    };
    host.clear_requests();
    auto workflow = vlx({"workers", "new", "proj", "--template", "workflow"});
    // Only the request log is checked here; the message for this template is checked by the first
    // row of the table.
    EXPECT_EQ(host.request_count(), 0u);  // refused before any request
    (void)workflow;
    // The rows separate checks on form from catalogue lookups. "duckdb query" and "owner/repo" are
    // malformed IDs, while "nope" is well formed but absent, so it gets the not-found message
    // instead.
    std::vector<Case> cases = {
        {{"--template", "workflow"}, "error: The workflow template is in a private, closed alpha.", 1},
        {{"--template", "https://example.com/o/r"}, "error: Worker templates must use a public GitHub URL.", 1},
        {{"--template", "owner/repo"}, "error: Invalid vellix-cookbook Worker template ID.", 1},
        {{"--template", "duckdb query"}, "error: Invalid vellix-cookbook Worker template ID.", 1},
        {{"--template", "nope"}, "error: Worker template 'nope' was not found in vellix-cookbook.", 1},
        {{"--template", "draft"}, "error: Worker template 'draft' is not ready.", 1},
        {{"--template", "some-app"}, "error: Recipe 'some-app' is not a Worker template.", 1},
        {{"--template", "bad-path"}, "error: Worker template 'bad-path' has an invalid path in vellix-cookbook.", 1},
        {{"--template", "https://127.0.0.1/o/r"}, "error: Worker templates must use a public GitHub URL.", 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"workers", "new", "proj"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = vlx(args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.error << r.describe();
        EXPECT_TRUE(contains(r.err, c.error)) << r.describe();
    }
    // Invalid addresses on the code host.
    for (const std::string& url :
         {host.url("/o/r?x=1"), host.url("/o"), host.url("/o/r/tree"), host.url("/o/r/blob/main/x"),
          host.url("/o/r/tree/main/../x"), host.url("/o/r/tree/ma+in/x")}) {
        // In order: a query string, a missing repository name, a tree address without a ref, blob
        // in place of tree, a ".." segment, and a "+" in the ref.
        auto r = vlx({"workers", "new", "proj", "--template", url});
        EXPECT_EQ(r.exit_code, 1) << url << r.describe();
        EXPECT_TRUE(contains(r.err, "error: Invalid GitHub worker template URL.")) << r.describe();
    }
    // The recipe list is empty too, so the version must be checked before the default template is
    // looked up, or the error would be a different one. Earlier runs already fetched version 1, so
    // the command also has to ask again.
    host.on("GET", kCatalogPath, Reply::json(200, R"({"version":2,"recipes":[]})"));
    auto unsupported = vlx({"workers", "new", "proj"});
    EXPECT_EQ(unsupported.exit_code, 1);
    EXPECT_TRUE(contains(unsupported.err, "error: Unsupported vellix-cookbook catalog version 2."))
        << unsupported.describe();
    // Every run above used the name proj, so this one check covers them all.
    EXPECT_FALSE(fs::exists(work() / "proj"));
}

TEST_F(WorkersNew, RepositoryAndDirectoryAddresses) {
    // The top folder "r-x" does not match the repository name, so the first path component has to
    // be dropped whatever it is called.
    std::vector<TarEntry> repo = {tar_dir("r-x/"), tar_file("r-x/package.json", "{}"), tar_file("r-x/src/a.ts", "a"),
                                  tar_file("r-x/src/b/c.ts", "c")};
    serve_archive("/owner/repo/archive/HEAD.tar.gz", repo);
    // The address names no ref, so the HEAD archive is requested. The served path shows that both
    // ".git" and the trailing slash are removed first.
    auto plain = vlx({"workers", "new", "p1", "--template", host.url("/owner/repo.git/")});
    ASSERT_EQ(plain.exit_code, 0) << plain.describe();
    EXPECT_EQ(list_files(work() / "p1"), (std::vector<std::string>{"package.json", "src/a.ts", "src/b/c.ts"}));
    // No install question without a terminal; a template given: the install step is listed.
    EXPECT_TRUE(contains(plain.err, "  2. npm install\n")) << plain.describe();

    // feature and feature/x are branches, feature/x/src a tag: the longest wins.
    host.on("HEAD", "/owner/repo/tar.gz/refs/heads/feature/x", Reply::empty(200));
    host.on("HEAD", "/owner/repo/tar.gz/refs/tags/feature/x", Reply::empty(200));
    serve_archive("/owner/repo/archive/refs/heads/feature/x.tar.gz", repo);
    auto branch = vlx({"workers", "new", "p2", "--template", host.url("/owner/repo/tree/feature/x/src")});
    ASSERT_EQ(branch.exit_code, 0) << branch.describe();
    // Names are relative to the chosen directory: src/b/c.ts becomes b/c.ts.
    EXPECT_EQ(list_files(work() / "p2"), (std::vector<std::string>{"a.ts", "b/c.ts"}));
    // The longest split is probed once as a branch and once as a tag, even though neither exists.
    EXPECT_EQ(host.requests_to("HEAD", "/owner/repo/tar.gz/refs/heads/feature/x/src").size(), 1u);
    EXPECT_EQ(host.requests_to("HEAD", "/owner/repo/tar.gz/refs/tags/feature/x/src").size(), 1u);

    // No match: the plain reading, ref "feature", directory x/src (absent in the archive).
    serve_archive("/owner/other/archive/feature.tar.gz", repo);
    auto none = vlx({"workers", "new", "p3", "--template", host.url("/owner/other/tree/feature/x/src")});
    EXPECT_EQ(none.exit_code, 1) << none.describe();
    EXPECT_TRUE(contains(none.err, "error: Template path 'x/src' was not found in the GitHub repository."))
        << none.describe();
    EXPECT_FALSE(fs::exists(work() / "p3"));  // the directory it made is removed again

    // Only main/src is a candidate; neither a branch nor a tag: ref main, directory src.
    host.clear_requests();
    // A ref that no probe confirmed is requested by its plain name, unlike the full refs/heads/
    // form used for feature/x above.
    serve_archive("/owner/repo/archive/main.tar.gz", repo);
    auto one = vlx({"workers", "new", "p4", "--template", host.url("/owner/repo/tree/main/src")});
    ASSERT_EQ(one.exit_code, 0) << one.describe();
    EXPECT_EQ(host.requests_to("HEAD", "/owner/repo/tar.gz/refs/heads/main/src").size(), 1u);
    EXPECT_EQ(list_files(work() / "p4"), (std::vector<std::string>{"a.ts", "b/c.ts"}));

    // A failing probe fails the command even though another matched.
    host.on("HEAD", "/owner/repo/tar.gz/refs/tags/feature/x/src", Reply::empty(500));
    auto failed = vlx({"workers", "new", "p5", "--template", host.url("/owner/repo/tree/feature/x/src")});
    // feature/x still answers 200 from the earlier registration. Exit code 5 sets a failing
    // service apart from the 1 given for bad addresses and missing paths.
    EXPECT_EQ(failed.exit_code, 5) << failed.describe();
    EXPECT_TRUE(contains(failed.err, "error: Failed to resolve GitHub template ref (HTTP 500)")) << failed.describe();
}

TEST_F(WorkersNew, ConflictsNeedForce) {
    VLX_SKIP_UNLESS_INSTALLED("git");
    serve_archive(kCookbookArchive, cookbook());
    // package.json exists in the template as well, while other.txt does not, so only the first may
    // be reported as a conflict.
    write_file(work() / "proj/package.json", "mine");
    write_file(work() / "proj/other.txt", "kept");
    auto refused = vlx({"workers", "new", "proj", "--template", "duckdb-query"});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_TRUE(contains(refused.err,
                         "error: Directory has conflicting files: package.json\n  hint: Use --force to overwrite."))
        << refused.describe();
    EXPECT_EQ(read_file(work() / "proj/package.json"), "mine");

    auto forced = vlx({"workers", "new", "proj", "--template", "duckdb-query", "--force"});
    ASSERT_EQ(forced.exit_code, 0) << forced.describe();
    EXPECT_EQ(read_file(work() / "proj/package.json"), R"({"name":"duckdb"})");
    // Forcing overwrites the colliding files but does not empty the directory.
    EXPECT_EQ(read_file(work() / "proj/other.txt"), "kept");

    // An existing directory inside a repository: no git init, noted.
    RunOptions git_init;
    git_init.program = "/usr/bin/git";
    git_init.args = {"init", "-q", (work() / "repo").string()};
    ASSERT_EQ(run(git_init).exit_code, 0);
    fs::create_directories(work() / "repo/sub");
    // The target exists but is empty, so no --force is needed. The enclosing repository is one
    // level up, which the command has to discover before honouring --git.
    auto inside = vlx({"workers", "new", "repo/sub", "--template", "duckdb-query", "--git"});
    ASSERT_EQ(inside.exit_code, 0) << inside.describe();
    EXPECT_TRUE(contains(inside.err, "Git repository already exists")) << inside.describe();
    EXPECT_FALSE(fs::exists(work() / "repo/sub/.git"));
}

TEST_F(WorkersNew, CraftedArchivesAreRefusedWithNothingWrittenOutside) {
    VLX_SKIP_UNLESS_INSTALLED("python3");
    // A sibling of work, exactly where the crafted paths lead: from work/proj, "../../outside"
    // resolves to this directory.
    write_file(home.root() / "outside/keep.txt", "keep");
    std::string url = host.url("/evil/repo");
    const std::string path = "/evil/repo/archive/HEAD.tar.gz";

    fs::path good = home.root() / "good.tar.gz";
    write_tar_gz(good, {tar_file("r/package.json", "{}")});
    std::string bad_trailer = read_file(good);
    // A gzip stream ends with a four-byte checksum and a four-byte length, so the fifth byte from
    // the end is the last byte of the checksum. Changing it leaves the compressed data intact, so
    // only a check of the trailer can notice.
    bad_trailer[bad_trailer.size() - 5] ^= 0x11;  // the stored length

    struct Case {
        std::string label;
        std::vector<TarEntry> entries;
        std::string raw;  // used instead of `entries` when set
        std::string error;
    };
    // Messages show entry names with the top folder "r/" removed. A symlink target is relative to
    // the link, but a hard-link target names an archive member from the root, so it keeps its
    // "r/". The traversal case puts a valid file first, so a refusal partway through must also
    // leave no project behind.
    std::vector<Case> cases = {
        {"traversal",
         {tar_file("r/ok", "x"), tar_file("r/../../outside/evil", "x")},
         "",
         "error: Unsafe path in template archive: ../../outside/evil"},
        {"absolute", {tar_file("/outside/evil", "x")}, "", "error: Unsafe path in template archive: /outside/evil"},
        {"symlink escape",
         {tar_symlink("r/esc", "../../outside/keep.txt")},
         "",
         "error: Unsafe link target in template archive: esc -> ../../outside/keep.txt"},
        {"hard-link escape",
         {tar_hardlink("r/hard", "r/../../outside/keep.txt")},
         "",
         "error: Unsafe link target in template archive: hard -> r/../../outside/keep.txt"},
        {"bad gzip trailer", {}, bad_trailer, "error: Failed to validate template gzip trailer"},
    };
    for (const Case& c : cases) {
        if (c.raw.empty()) {
            serve_archive(path, c.entries);
        } else {
            serve_bytes(path, c.raw);
        }
        auto r = vlx({"workers", "new", "proj", "--template", url});
        EXPECT_EQ(r.exit_code, 1) << c.label << r.describe();
        EXPECT_TRUE(contains(r.err, c.error)) << c.label << r.describe();
        EXPECT_FALSE(fs::exists(work() / "proj")) << c.label;
        // The exact list fails on an added file such as evil as well as on a lost keep.txt.
        EXPECT_EQ(list_files(home.root() / "outside"), std::vector<std::string>{"keep.txt"}) << c.label;
    }

    // A bomb: a header declaring far more than the extraction limit.
    RunOptions py;
    py.program = "/usr/bin/python3";
    // The header declares 1 << 40 bytes, 1 TiB, which is 2048 times the 512 MiB limit, but only 64
    // KiB of zeros follow. GNU format is needed because the plain octal size field cannot hold
    // such a number.
    py.args = {"-c", R"(
import gzip, sys, tarfile
info = tarfile.TarInfo("r/huge.bin"); info.size = 1 << 40
with gzip.open(sys.argv[1], "wb") as out:
    out.write(info.tobuf(format=tarfile.GNU_FORMAT)); out.write(b"\0" * 65536)
)",
               (home.root() / "bomb.tar.gz").string()};
    py.env = home.env();
    ASSERT_EQ(run(py).exit_code, 0);
    serve_bytes(path, read_file(home.root() / "bomb.tar.gz"));
    auto bomb = vlx({"workers", "new", "proj", "--template", url});
    EXPECT_EQ(bomb.exit_code, 1) << bomb.describe();
    // So little data follows the header that counting extracted bytes would never reach the limit;
    // the declared size has to trigger this error.
    EXPECT_TRUE(contains(bomb.err, "error: Template contents exceed the 512 MiB extraction limit.\n"
                                   "  hint: Use a smaller template repository."))
        << bomb.describe();
    EXPECT_FALSE(fs::exists(work() / "proj"));
}

}  // namespace
}  // namespace vlx::test
