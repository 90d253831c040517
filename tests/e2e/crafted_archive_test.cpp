// Crafted archives through every command that unpacks one it downloaded: each case of the case
// table runs through each command of the command table (a worker's source, a repository
// template, the app template, the as-code template, a skill's files, the source a custom block's
// quickstart builds), in a new target and, where it tells more, in an existing one. Every run
// checks the exit status, standard error, the files written, that nothing outside the target
// changed, and that a refused run left the target exactly as it was. Beyond plain runs, a case can
// make the move into an existing target fail before it starts or part-way, or end the command by a
// signal during that move or half-way through a deep tree, or kill it (SIGKILL) during that move
// and let the next command meet the target. A new command that unpacks archives needs a row in
// the command table (an update's release archive, unpacked where nobody sees it, is checked in
// update_test.cpp).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/signin_fixture.h"
#include "support/installed.h"
#include "support/tar_writer.h"
#include "support/tree_state.h"
#include "support/user_actions.h"

namespace vlx::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTarget = "proj";  // the target, in the working directory, unless a case says
constexpr const char* kDeepTarget = "p1/p2/proj";
constexpr const char* kWorkspace = "ws-1";
constexpr const char* kWorkerId = "0b7e9a3c-1f2d-4c5b-8a9e-112233445566";
constexpr const char* kPage = "33333333-3333-4333-8333-333333333333";
constexpr const char* kDataSource = "22222222-2222-4222-8222-222222222222";
// Every command's byte, entry and decompressed-stream limits become these, so that no case needs
// large data.
constexpr const char* kLimits = "1048576,50,4194304";
// The limits of the cases that need many entries.
constexpr const char* kLargeLimits = "8388608,4000,16777216";
constexpr long long kMtime = 1600000000;
// The delays of the signals come from this seed: a failure names it, the try and the delay.
constexpr std::uint32_t kSignalSeed = 0x51a9e7u;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---------------------------------------------------------------------------
// The commands

enum class Format { Tar, Zip };

struct Services {
    FakeService& api;
    FakeService& host;  // the code host, and the store of worker sources
};

// What a command is run with, besides the common environment.
struct Invocation {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
};

struct Command {
    std::string id;  // in test names
    Format format = Format::Tar;
    std::string kind{};      // the archive's word in messages: "source", "template"
    std::string prefix{};    // put before every relative entry path: the wrapping folder, the template's place
    bool force = false;      // has --force, and so runs into an existing target too
    bool empty_dir = false;  // runs into an existing empty directory too
    bool drops_links_leading_out = false;  // drops such links where the others refuse the archive
    std::vector<TarEntry> required{};      // entries an archive needs for the command to succeed
    std::vector<std::string> own_files{};  // files the command writes beside the archive's
    std::string refuses_existing{};        // without --force: what it says of a target holding files
    // Serves `archive` where the command fetches it; answers how to run the command to unpack it
    // into `target` (relative to the working directory).
    std::function<Invocation(Services, const std::string& archive, const std::string& target)> prepare{};
};

Reply body_reply(const std::string& bytes, const std::string& type) {
    Reply reply = Reply::empty(200);
    reply.body = bytes;
    reply.header("Content-Type", type);
    return reply;
}

std::map<std::string, std::string> code_host_env(const FakeService& host) {
    return {{"VLX_TEST_CODE_HOST_URL", host.base_url()},
            {"VLX_TEST_CODE_ARCHIVE_URL", host.base_url()},
            {"VLX_TEST_CODE_RAW_URL", host.base_url()}};
}

std::string skill_page(const std::string& archive_url) {
    return std::string(R"({"object":"page","id":")") + kPage +
           R"(","parent":{"type":"data_source_id","data_source_id":")" + kDataSource +
           R"("},"properties":{"Name":{"id":"title","type":"title","title":[{"plain_text":")" + kTarget +
           R"("}]},"Description":{"id":"desc","type":"rich_text","rich_text":[{"plain_text":"Crafted."}]},)"
           R"("Files":{"id":"files","type":"files","files":[{"type":"file","name":"skill-files.zip",)"
           R"("file":{"url":")" +
           archive_url + R"("}}]}}})";
}

const std::vector<Command>& commands() {
    static const std::vector<Command> all = {
        {.id = "workers_download",
         .kind = "source",
         .empty_dir = true,
         .own_files = {"workers.json"},
         .refuses_existing = "Download destination must be a new or empty directory",
         .prepare =
             [](Services s, const std::string& archive, const std::string& target) {
                 s.host.on("GET", "/blobs/source.tar.gz", body_reply(archive, "application/gzip"));
                 s.api.on(
                     "POST", "/api/v3/workersDownloadSource",
                     Reply::json(200, std::string(R"({"workerId":")") + kWorkerId + R"(","spaceId":")" + kWorkspace +
                                          R"(","downloadUrl":")" + s.host.url("/blobs/source.tar.gz") + R"("})"));
                 return Invocation{{"workers", "download", kWorkerId, "--dir", target}, {}};
             }},
        // The source of the worker the command builds from a template, unpacked as the download does.
        {.id = "workers_customblocks_quickstart",
         .kind = "source",
         .own_files = {"workers.json"},
         .prepare =
             [](Services s, const std::string& archive, const std::string& target) {
                 s.host.on("GET", "/blobs/source.tar.gz", body_reply(archive, "application/gzip"));
                 s.api.on("POST", "/api/v3/workersCreateWorkerFromTemplate",
                          Reply::json(200, std::string(R"({"result":{"ok":true,"workerId":")") + kWorkerId + "\"}}"));
                 s.api.on(
                     "POST", "/api/v3/workersDownloadSource",
                     Reply::json(200, std::string(R"({"workerId":")") + kWorkerId + R"(","spaceId":")" + kWorkspace +
                                          R"(","downloadUrl":")" + s.host.url("/blobs/source.tar.gz") + R"("})"));
                 return Invocation{{"workers", "customblocks", "quickstart", "block-chart", target}, {}};
             }},
        {.id = "workers_new",
         .kind = "template",
         .prefix = "repo-HEAD/",
         .force = true,
         .prepare =
             [](Services s, const std::string& archive, const std::string& target) {
                 s.host.on("GET", "/owner/repo/archive/HEAD.tar.gz", body_reply(archive, "application/gzip"));
                 return Invocation{
                     {"workers", "new", target, "--template", s.host.url("/owner/repo"), "--no-git", "--no-install"},
                     code_host_env(s.host)};
             }},
        {.id = "apps_new",
         .kind = "template",
         .prefix = "vellix-cookbook-main/apps/templates/apps-default/",
         .force = true,
         .prepare =
             [](Services s, const std::string& archive, const std::string& target) {
                 s.host.on("GET", "/vellix/vellix-cookbook/archive/refs/heads/main.tar.gz",
                           body_reply(archive, "application/gzip"));
                 auto env = code_host_env(s.host);
                 env["VELLIX_CLI_EXPERIMENTS"] = "apps";
                 return Invocation{{"apps", "new", target, "--no-git", "--no-install"}, env};
             }},
        {.id = "vellix_as_code_new",
         .kind = "template",
         .prefix = "vellix-as-code-template-main/",
         .force = true,
         .drops_links_leading_out = true,
         .required = {tar_file("AGENTS.md", "agents")},
         .prepare =
             [](Services s, const std::string& archive, const std::string& target) {
                 s.host.on("GET", "/templates/as-code.tar.gz", body_reply(archive, "application/gzip"));
                 return Invocation{{"vellix-as-code", "new", target, "--no-git", "--no-install"},
                                   {{"VELLIX_VAC_TEMPLATE_URL", s.host.url("/templates/as-code.tar.gz")}}};
             }},
        // The skill directory is named after the page title, the target's last component; the
        // rest is the directory argument.
        {.id = "skills_download",
         .format = Format::Zip,
         .own_files = {"SKILL.md"},
         .prepare =
             [](Services s, const std::string& archive, const std::string& target) {
                 s.api.on("GET", std::string("/v1/pages/") + kPage,
                          Reply::json(200, skill_page(s.api.url("/files/skill"))));
                 s.api.on("GET", std::string("/v1/data_sources/") + kDataSource,
                          Reply::json(200, R"({"object":"data_source","title":[{"plain_text":"Skills"}],"properties":{
                              "Name":{"id":"title","type":"title"},"Description":{"id":"desc","type":"rich_text"},
                              "Files":{"id":"files","type":"files"}}})"));
                 s.api.on("GET", std::string("/v1/pages/") + kPage + "/markdown",
                          Reply::json(200, R"({"markdown":"# Crafted\n","truncated":false})"));
                 s.api.on("GET", "/files/skill", body_reply(archive, "application/zip"));
                 std::vector<std::string> args = {"skills", "download", kPage};
                 if (fs::path(target).has_parent_path()) args.push_back(fs::path(target).parent_path().string());
                 return Invocation{args,
                                   {{"VELLIX_CLI_EXPERIMENTS", "skills"},
                                    {"VELLIX_API_TOKEN", "tok-skills"},
                                    {"VELLIX_API_VERSION", "2026-03-11"}}};
             }},
    };
    return all;
}

// ---------------------------------------------------------------------------
// The cases

struct Outcome {
    int exit_code = 1;
    // Texts standard error holds, each as one of its alternatives; "{kind}" stands for the
    // command's word.
    std::vector<std::vector<std::string>> err_has{};
    std::vector<std::string> err_lacks{};
    // A run that succeeds: the case's files in the target, with their contents.
    std::map<std::string, std::string> files{};
    // More checks of the target of a run that succeeds.
    std::function<void(const fs::path&)> check{};
};

// What is served: the archive built from the entries, or bytes made from it.
enum class Bytes { Archive, Truncated, TrailingZeros, TrailingJunk, Html };

// How a case runs, besides the plain run.
enum class Trial {
    Plain,
    // Into an existing target only: a rename of the move fails part-way (a directory the user
    // cannot write to; a planted failure where root can write anywhere, or the target is empty).
    FailingMove,
    // Into an existing target only: its top level cannot be written (for root, which can write
    // anywhere, a failure planted where the staging directory is made).
    FailingTopLevel,
    // Into an existing target only: SIGINT at random instants of the move.
    SignalDuringMove,
    // Into a new target only: SIGINT once the staged tree is half-way down its depth.
    SignalHalfWay,
    // Into an existing target only: SIGKILL at chosen renames of the move (and once during the
    // roll-back after it), then the next command that meets the target.
    KillDuringMove,
    // Into an existing target only: SIGKILL at a random rename of the move, then what a user may
    // do to the target, then the next command that meets it.
    KillThenUserActs,
};

struct Case {
    std::string id;
    // Paths relative to the command's prefix; an absolute path is written as it is.
    std::vector<TarEntry> entries{};
    Bytes bytes = Bytes::Archive;
    Outcome tar{};                     // the commands unpacking gzip-compressed tar archives
    std::optional<Outcome> zip{};      // the ZIP ones; none: the case has no ZIP form
    std::optional<Outcome> dropped{};  // commands that drop links leading out, where that differs
    bool existing = false;             // also into an existing target (with --force) or an empty directory
    bool link_in_target = false;       // only into an existing target holding a link to the sentinel
    Trial trial = Trial::Plain;
    std::string target = kTarget;
    const char* limits = kLimits;
    std::vector<std::string> commands{};  // the IDs of the commands it runs through; none: every one
};

TarEntry with(TarEntry entry, unsigned perm, std::optional<long long> mtime = std::nullopt) {
    entry.perm = perm;
    entry.mtime = mtime;
    return entry;
}

// Bytes gzip cannot shrink, the same on every run.
std::string noise(std::size_t size) {
    std::string out(size, '\0');
    std::uint32_t state = 12345;
    for (char& c : out) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return out;
}

mode_t mode_of(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// The well-formed archive: modes made plain, times kept, names intact.
void check_well_formed(const fs::path& target) {
    const mode_t mask = ::umask(0);  // the child's, inherited
    ::umask(mask);
    const mode_t dir = 0755 & ~mask;
    EXPECT_EQ(mode_of(target / "run.sh"), 0755u);
    for (const char* file : {"README.md", "docs/guide.md", "dated.txt", "résumé.txt", "package.json"}) {
        EXPECT_EQ(mode_of(target / file), 0644u) << file;
    }
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(target / "docs")));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(target / "empty")));
    EXPECT_EQ(mode_of(target / "docs"), dir);
    EXPECT_EQ(mode_of(target / "empty"), dir);
    struct stat st {};
    ASSERT_EQ(::lstat((target / "dated.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, kMtime);
}

// The names the program gives its own working files, each with a sample of how it makes them: an
// entry that carries one, at the top or nested as a directory, is refused as unsafe, and so is a
// link of that name or to it. Every name goes through `workers new`; two of them and a link of such
// a name through every command (the check is the extractor's, the same for all); links to such a
// name through a command that copies links, one that drops those it cannot copy and the one that drops
// every link.
void add_reserved_name_cases(std::vector<Case>& out) {
    const std::pair<std::string, std::string> names[] = {
        {"staging", ".vlx-extract-AAAAAA"},
        {"kept_original", "index.js.before-unpacking-1"},
        {"skill_staging", ".vlx-skill-Ab12Cd"},
        {"skill_backup", ".vlx-skill-backup-Ab12Cd"},
        {"skill_lock", ".vlx-download.lock"},
        {"kept_skill", "notes.before-download-2"},
        {"lock", ".lock"},
        {"lock_being_made", ".lock.new"},
        {"state_lock", ".vellix-as-code-0123456789abcdef.lock"},
        {"update_dir", "vlx-update-abc123"},
    };
    const std::string reason = " (a name vlx uses for its own working files)";
    auto refused = [&](const std::string& shown) {
        return Outcome{.err_has = {{"Unsafe path in {kind} archive: " + shown + reason}}};
    };
    auto skipped = [](const std::string& shown) {
        return Outcome{.exit_code = 0,
                       .err_has = {{"warning: Skipping archive entry `" + shown + "`: its path is unsafe."}}};
    };
    for (const auto& [id, name] : names) {
        const std::string nested = "sub/deeper/" + name + "/f";
        std::vector<std::string> through;
        if (id != "staging" && id != "skill_lock") through = {"workers_new"};
        out.push_back({.id = "reserved_" + id + "_top",
                       .entries = {tar_file(name, "theirs")},
                       .tar = refused(name),
                       .zip = skipped(name),
                       .existing = true,
                       .commands = through});
        out.push_back({.id = "reserved_" + id + "_nested",
                       .entries = {tar_file(nested, "theirs")},
                       .tar = refused(nested),
                       .zip = skipped(nested),
                       .commands = through});
    }
    const std::string staging = ".vlx-extract-AAAAAA";
    out.push_back({.id = "reserved_name_of_a_link",
                   .entries = {tar_symlink(staging, "package.json")},
                   .tar = refused(staging),
                   .zip = skipped(staging),
                   .existing = true});
    out.push_back({.id = "reserved_name_in_a_link_target",
                   .entries = {tar_symlink("l", "sub/" + staging + "/x")},
                   .tar = {.err_has = {{"Unsafe link target in {kind} archive: l -> sub/" + staging + "/x"}}},
                   .zip = Outcome{.exit_code = 0,
                                  .err_has = {{"warning: Skipping archive entry `l`: it is not a regular file or "
                                               "directory."}}},
                   .dropped = Outcome{.exit_code = 0},
                   .commands = {"workers_new", "vellix_as_code_new", "skills_download"}});
    out.push_back({.id = "reserved_name_in_a_hard_link_target",
                   .entries = {tar_hardlink("h", "sub/" + staging)},
                   .tar = {.err_has = {{"Unsafe link target in {kind} archive: h -> "}, {"sub/" + staging}}},
                   .dropped = Outcome{.exit_code = 0},
                   .commands = {"workers_new", "vellix_as_code_new"}});
}

std::vector<Case> make_cases() {
    const std::string long_name = "long-" + std::string(4995, 'n');
    const std::string long_start = long_name.substr(0, 40);
    const std::string unsafe = "its path is unsafe.";
    auto skipped = [](const std::string& name, const std::string& why) {
        return Outcome{.exit_code = 0, .err_has = {{"warning: Skipping archive entry `" + name + "`: " + why}}};
    };
    std::vector<TarEntry> many;
    for (int i = 0; i < 60; ++i) many.push_back(tar_file("f" + std::to_string(i) + ".txt", "x"));
    // Many small entries, so that the move takes a while.
    std::vector<TarEntry> large;
    for (int i = 0; i < 1500; ++i) large.push_back(tar_file("m" + std::to_string(10000 + i) + ".txt", "m"));
    large.push_back(tar_file("sub/new.txt", "new"));
    // 200 levels, with files at the bottom that are still to be written half-way down.
    std::string chain;
    for (int i = 0; i < 200; ++i) chain += "a/";
    std::vector<TarEntry> deep;
    for (int i = 0; i < 400; ++i) deep.push_back(tar_file(chain + "f" + std::to_string(i) + ".txt", "f"));
    // New files and directories, and files that replace the user's.
    std::vector<TarEntry> replacing = {tar_file("keep.txt", "replaced"), tar_file("sub/inner.txt", "replaced"),
                                       tar_file("sub/new.txt", "new"), tar_file("newdir/a.txt", "a")};
    for (int i = 0; i < 10; ++i) replacing.push_back(tar_file("n" + std::to_string(i) + ".txt", "n"));
    const Outcome well_formed{.exit_code = 0,
                              .files = {{"run.sh", "#!/bin/sh\n"},
                                        {"README.md", "read me"},
                                        {"docs/guide.md", "guide"},
                                        {"dated.txt", "dated"},
                                        {"résumé.txt", "cv"}},
                              .check = check_well_formed};
    std::vector<Case> out = {
        {.id = "traversal",
         .entries = {tar_file("../x", "evil")},
         .tar = {.err_has = {{"Unsafe path in {kind} archive: ../x"}}},
         .zip = skipped("../x", unsafe),
         .existing = true},
        {.id = "absolute",
         .entries = {tar_file("/abs/x", "evil")},
         .tar = {.err_has = {{"Unsafe path in {kind} archive: /abs/x"}}},
         .zip = skipped("/abs/x", unsafe)},
        {.id = "backslash_climb",
         .entries = {tar_file("..\\..\\x", "evil")},
         .tar = {.err_has = {{"Unsafe path in {kind} archive: ..\\..\\x", "Unsafe path in {kind} archive: ../../x"}}},
         .zip = Outcome{.exit_code = 0,
                        .err_has = {{"warning: Skipping archive entry `..\\..\\x`: " + unsafe,
                                     "warning: Skipping archive entry `../../x`: " + unsafe}}}},
        {.id = "symlink_escape",
         .entries = {tar_symlink("l", "../../outside/x")},
         .tar = {.err_has = {{"Unsafe link target in {kind} archive: l -> ../../outside/x"}}},
         .zip = skipped("l", "it is not a regular file or directory."),
         .dropped = Outcome{.exit_code = 0},
         .existing = true},
        {.id = "hard_link_escape",
         .entries = {tar_hardlink("h", "../../outside/x")},
         .tar = {.err_has = {{"Unsafe link target in {kind} archive: h -> "}, {"../../outside/x"}}},
         .dropped = Outcome{.exit_code = 0},
         .existing = true},
        {.id = "link_in_target",
         .entries = {tar_file("linked/evil", "evil")},
         .tar = {.err_has = {{"linked/evil"}}},
         .link_in_target = true},
        {.id = "duplicate_names",
         .entries = {tar_file("a.txt", "one"), tar_file("a.txt", "two")},
         .tar = {.exit_code = 0, .files = {{"a.txt", "two"}}},
         .zip = Outcome{.exit_code = 0,
                        .err_has = {{"warning: Skipping archive entry `a.txt`"},
                                    {"`./proj/a.txt` was already written", "`proj/a.txt` was already written"}},
                        .err_lacks = {".vlx-"},
                        .files = {{"a.txt", "one"}}},
         .existing = true},
        {.id = "hard_link_then_file",
         .entries = {tar_file("a.txt", "A"), tar_hardlink("h.txt", "a.txt"), tar_file("h.txt", "H")},
         .tar = {.exit_code = 0, .files = {{"a.txt", "A"}, {"h.txt", "H"}}},
         .existing = true},
        {.id = "file_then_below_it",
         .entries = {tar_file("a", "x"), tar_file("a/b", "y")},
         .tar = {.err_has = {{"a/b", ": a\n", "/a\n", "`a`", "'a'"}}},
         .zip = Outcome{.exit_code = 0, .err_has = {{"warning: Skipping archive entry `a/b`"}}, .files = {{"a", "x"}}},
         .existing = true},
        {.id = "long_name",
         .entries = {tar_file(long_name, "x")},
         .tar = {.err_has = {{"Unsafe path in {kind} archive: " + long_start}}},
         .zip = Outcome{.exit_code = 0, .err_has = {{"warning: Skipping archive entry `" + long_start}, {unsafe}}}},
        {.id = "gzip_bomb",
         .entries = {tar_file("zeros.bin", std::string(2 << 20, '\0'))},
         .tar = {.err_has = {{"contents exceed the"}, {"extraction limit"}}},
         .zip = Outcome{.err_has = {{"Failed to process"}}},
         .existing = true},
        {.id = "too_many_entries",
         .entries = many,
         .tar = {.err_has = {{"contains more than 50 entries"}}},
         .zip = Outcome{.err_has = {{"Failed to process"}}}},
        {.id = "truncated",
         .entries = {tar_file("noise.bin", noise(32 << 10)), tar_file("after.txt", "after")},
         .bytes = Bytes::Truncated,
         .tar = {.err_has = {{"Failed to read {kind} archive"}}, .err_lacks = {"Failed to open temporary"}},
         .zip = Outcome{},
         .existing = true},
        {.id = "trailing_zeros", .entries = {tar_file("a.txt", "a")}, .bytes = Bytes::TrailingZeros, .existing = true},
        {.id = "trailing_junk", .entries = {tar_file("a.txt", "a")}, .bytes = Bytes::TrailingJunk},
        {.id = "not_an_archive", .bytes = Bytes::Html, .zip = Outcome{}},
        // Refusals into a target whose parents the command creates: they go again.
        {.id = "not_an_archive_into_new_parents",
         .bytes = Bytes::Html,
         .tar = {.err_has = {{"Failed to read {kind} archive"}}},
         .zip = Outcome{.err_has = {{"Failed to process skill-files.zip: "}}, .err_lacks = {".vlx-", ".tmp"}},
         .target = kDeepTarget},
        {.id = "link_copy_bomb_into_new_parents",
         .entries = {tar_file("zeros.bin", std::string(300 << 10, '\0')), tar_hardlink("h", "zeros.bin"),
                     tar_symlink("l1", "zeros.bin"), tar_symlink("l2", "zeros.bin"), tar_symlink("l3", "zeros.bin")},
         .tar = {.err_has = {{"link copies exceed the extraction limit."}}},
         .target = kDeepTarget},
        {.id = "move_fails_part_way",
         .entries = {tar_file("aaa.txt", "new"), tar_file("keep.txt", "theirs"), tar_file("sub/new.txt", "new")},
         .tar = {.err_has = {{"Permission denied"}}, .err_lacks = {".vlx-"}},
         .trial = Trial::FailingMove},
        {.id = "top_level_not_writable",
         .entries = {tar_file("aaa.txt", "new"), tar_file("keep.txt", "theirs")},
         .tar = {.err_has = {{"error: Failed to move worker source to proj: ",
                              "error: Failed to safely extract {kind} into "},
                             {": Permission denied (os error 13)\n"}},
                 .err_lacks = {".vlx-"}},
         .trial = Trial::FailingTopLevel},
        {.id = "signal_during_move", .entries = large, .trial = Trial::SignalDuringMove, .limits = kLargeLimits},
        {.id = "killed_during_move", .entries = replacing, .trial = Trial::KillDuringMove},
        {.id = "killed_then_changed_by_the_user",
         .entries = {tar_file("keep.txt", "replaced"), tar_file("sub/inner.txt", "replaced"),
                     tar_file("sub/deep/d.txt", "replaced"), tar_file("ro.txt", "replaced"),
                     tar_file("alias", "replaced"), tar_file("sub/new.txt", "new"), tar_file("newdir/a.txt", "a"),
                     tar_file("newdir/b/c.txt", "c"), tar_file("zz.txt", "z")},
         .trial = Trial::KillThenUserActs},
        {.id = "signal_half_way_down",
         .entries = deep,
         .zip = Outcome{},
         .trial = Trial::SignalHalfWay,
         .target = kDeepTarget,
         .limits = kLargeLimits},
        {.id = "well_formed",
         .entries = {with(tar_file("run.sh", "#!/bin/sh\n"), 0700), with(tar_file("README.md", "read me"), 0600),
                     with(tar_dir("docs/"), 0700), tar_file("docs/guide.md", "guide"), with(tar_dir("empty/"), 0700),
                     with(tar_file("dated.txt", "dated"), 0644, kMtime), tar_file("résumé.txt", "cv")},
         .tar = well_formed,
         .zip = well_formed,
         .existing = true},
    };
    add_reserved_name_cases(out);
    return out;
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = make_cases();
    return all;
}

// Every archive starts with this file, which an existing target also holds.
const TarEntry kPackageJson = tar_file("package.json", R"({"name":"crafted"})");
const std::map<std::string, std::string> kExistingFiles = {
    {"package.json", "mine"}, {"keep.txt", "kept"}, {"sub/inner.txt", "inner"}};

std::string served_bytes(const Command& command, const Case& c) {
    std::vector<TarEntry> entries = {kPackageJson};
    entries.insert(entries.end(), command.required.begin(), command.required.end());
    entries.insert(entries.end(), c.entries.begin(), c.entries.end());
    for (TarEntry& e : entries) {
        if (!e.path.starts_with('/')) e.path = command.prefix + e.path;
        if (e.type == TarEntry::Type::Hardlink && !e.link_target.starts_with('/')) {
            e.link_target = command.prefix + e.link_target;
        }
    }
    std::string bytes = command.format == Format::Zip ? zip_bytes(entries) : tar_gz_bytes(entries);
    switch (c.bytes) {
        case Bytes::Archive: return bytes;
        case Bytes::Truncated: return bytes.substr(0, bytes.size() / 2);
        case Bytes::TrailingZeros: return bytes + std::string(64 << 10, '\0');
        case Bytes::TrailingJunk: return bytes + "this is not part of the archive\n";
        case Bytes::Html:
            return "<!DOCTYPE html>\n<html><head><title>Sign in</title></head><body>Please sign in.</body></html>\n";
    }
    return bytes;
}

// ---------------------------------------------------------------------------
// The runs

enum class State {
    New,           // the target does not exist
    Existing,      // it holds kExistingFiles (run with --force)
    EmptyDir,      // it is an empty directory
    LinkInTarget,  // it holds kExistingFiles and `linked`, a link to the sentinel
};

const char* state_name(State state) {
    switch (state) {
        case State::New: return "new target";
        case State::Existing: return "existing target";
        case State::EmptyDir: return "empty directory";
        case State::LinkInTarget: return "existing target with a link out";
    }
    return "";
}

std::vector<State> states(const Command& command, const Case& c) {
    if (c.link_in_target) return {State::LinkInTarget};
    if (c.trial == Trial::FailingMove || c.trial == Trial::FailingTopLevel || c.trial == Trial::SignalDuringMove ||
        c.trial == Trial::KillDuringMove || c.trial == Trial::KillThenUserActs) {
        std::vector<State> out;
        if (command.force) out.push_back(State::Existing);
        if (command.empty_dir) out.push_back(State::EmptyDir);
        return out;
    }
    std::vector<State> out = {State::New};
    if (c.existing && command.force) out.push_back(State::Existing);
    if (c.existing && command.empty_dir) out.push_back(State::EmptyDir);
    return out;
}

Outcome expected_outcome(const Command& command, const Case& c, State state) {
    if (state == State::LinkInTarget && !command.force) return {1, {{command.refuses_existing}}};
    if (command.format == Format::Zip) return *c.zip;
    if (command.drops_links_leading_out && c.dropped) return *c.dropped;
    return c.tar;
}

std::string with_kind(std::string text, const std::string& kind) {
    if (auto at = text.find("{kind}"); at != std::string::npos) text.replace(at, 6, kind);
    return text;
}

struct Pair {
    const Command* command;
    const Case* kase;
};

void PrintTo(const Pair& pair, std::ostream* os) { *os << pair.command->id << " / " << pair.kase->id; }

std::vector<Pair> pairs() {
    std::vector<Pair> out;
    for (const Command& command : commands()) {
        for (const Case& c : cases()) {
            const bool listed =
                c.commands.empty() || std::find(c.commands.begin(), c.commands.end(), command.id) != c.commands.end();
            if (listed && (command.format == Format::Tar || c.zip)) out.push_back({&command, &c});
        }
    }
    return out;
}

class CraftedArchive : public SignInE2E, public ::testing::WithParamInterface<Pair> {
protected:
    void SetUp() override { save_file_login("prod", kWorkspace, "Acme", kToken); }

    fs::path work() const { return home.root() / "work"; }
    fs::path target() const { return work() / target_; }
    fs::path outside() const { return home.root() / "outside"; }
    fs::path tmp() const { return home.root() / "tmp"; }

    // A fresh working directory and sentinel, and the target in `state`.
    void prepare(State state) {
        for (const fs::path& dir : {work(), outside(), tmp()}) {
            fs::remove_all(dir);
            fs::create_directories(dir);
        }
        write_file(outside() / "x", "secret");
        if (state == State::EmptyDir) fs::create_directories(target());
        if (state == State::Existing || state == State::LinkInTarget) {
            for (const auto& [path, content] : kExistingFiles) write_file(target() / path, content);
        }
        if (state == State::LinkInTarget) fs::create_directory_symlink("../../outside", target() / "linked");
    }

    // How the command runs for the case in `state`.
    RunOptions options(const Command& command, const Case& c, State state, const std::string& bytes) {
        Invocation invocation = command.prepare({svc, host}, bytes, c.target);
        if (command.force && (state == State::Existing || state == State::LinkInTarget)) {
            invocation.args.push_back("--force");
        }
        RunOptions o;
        o.args = invocation.args;
        o.env = keychain_ ? keyring_env(kWorkspace, kToken) : env();
        o.env["TMPDIR"] = tmp().string();
        o.env["VLX_TEST_ARCHIVE_LIMITS"] = c.limits;
        for (const auto& [name, value] : invocation.env) o.env[name] = value;
        if (keychain_) o.env.erase("VELLIX_API_TOKEN");  // the token comes from the keychain
        o.cwd = work().string();
        return o;
    }

    void check_run(const Command& command, const Case& c, State state, const std::string& bytes) {
        target_ = c.target;
        prepare(state);
        RunOptions o = options(command, c, state, bytes);
        // A move that fails part-way: a directory the user cannot write to, where the user is
        // not root and the target holds one; else a planted failure of the third rename.
        struct Writable {
            fs::path dir;
            ~Writable() {
                if (!dir.empty()) fs::permissions(dir, fs::perms(0755));
            }
        } restore;
        if (c.trial == Trial::FailingMove || c.trial == Trial::FailingTopLevel) {
            const bool top = c.trial == Trial::FailingTopLevel;
            if ((top || state == State::Existing) && ::geteuid() != 0) {
                restore.dir = top ? target() : target() / "sub";
                fs::permissions(restore.dir, fs::perms(0555));
            } else {
                o.env["VLX_TEST_EXTRACT_FAIL_AT"] = top ? "staging,13" : "3,13";
            }
        }
        const Outcome expected = expected_outcome(command, c, state);
        const std::vector<fs::path> elsewhere_excluded = {target(), home.vellix_home(), tmp()};
        const TreeState target_before = tree_state(target());
        const TreeState elsewhere_before = tree_state(home.root(), elsewhere_excluded);

        RunResult r = run(o);
        record(r);

        EXPECT_EQ(r.exit_code, expected.exit_code) << r.describe();
        for (const auto& alternatives : expected.err_has) {
            bool found = false;
            std::string wanted;
            for (const std::string& text : alternatives) {
                found = found || contains(r.err, with_kind(text, command.kind));
                wanted += (wanted.empty() ? "" : " or ") + with_kind(text, command.kind);
            }
            EXPECT_TRUE(found) << "standard error lacks " << wanted << "; it is:\n" << r.err;
        }
        for (const std::string& text : expected.err_lacks) {
            EXPECT_FALSE(contains(r.err, with_kind(text, command.kind))) << "standard error:\n" << r.err;
        }
        EXPECT_EQ(tree_state(home.root(), elsewhere_excluded), elsewhere_before) << "changed outside the target";
        if (expected.exit_code != 0) {
            EXPECT_EQ(tree_state(target()), target_before) << "a refused run changed the target";
            return;
        }

        std::map<std::string, std::string> files;
        if (state == State::Existing) files = kExistingFiles;
        files[kPackageJson.path] = kPackageJson.content;
        for (const TarEntry& e : command.required) files[e.path] = e.content;
        for (const auto& [path, content] : expected.files) files[path] = content;
        std::set<std::string> listed(command.own_files.begin(), command.own_files.end());
        for (const auto& entry : files) listed.insert(entry.first);
        ASSERT_TRUE(fs::is_directory(target()));
        EXPECT_EQ(list_files(target()), std::vector<std::string>(listed.begin(), listed.end()));
        for (const auto& [path, content] : files) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target() / path))) << path;
            if (fs::is_regular_file(fs::symlink_status(target() / path))) {
                EXPECT_EQ(read_file(target() / path), content) << path;
            }
        }
        if (expected.check) expected.check(target());
    }

    // Whether the move of the staged tree into the target has begun: the staging directory in
    // the target holds the directory it moves displaced items into.
    std::function<bool()> moving() {
        auto staging = std::make_shared<fs::path>();
        return [this, staging] {
            std::error_code ec;
            for (auto it = fs::directory_iterator(target(), ec);
                 staging->empty() && !ec && it != fs::directory_iterator(); it.increment(ec)) {
                if (it->path().filename().string().starts_with(".vlx-extract-")) *staging = it->path();
            }
            return !staging->empty() && fs::exists(*staging / "aside");
        };
    }

    // Whether a staged tree beside the target (or in a staging directory there) is 100 levels deep.
    std::function<bool()> half_way_down() {
        std::string chain;
        for (int i = 0; i < 100; ++i) chain += "a/";
        return [this, chain] {
            std::error_code ec;
            for (auto it = fs::directory_iterator(target().parent_path(), ec); !ec && it != fs::directory_iterator();
                 it.increment(ec)) {
                if (!it->path().filename().string().starts_with(".vlx-")) continue;
                if (fs::exists(it->path() / "tree" / chain)) return true;
                std::error_code inner_ec;
                for (auto inner = fs::directory_iterator(it->path(), inner_ec);
                     !inner_ec && inner != fs::directory_iterator(); inner.increment(inner_ec)) {
                    if (fs::exists(inner->path() / "tree" / chain)) return true;
                }
            }
            return false;
        };
    }

    // SIGINT during the move (at random instants) or half-way down a deep tree: the target ends
    // as it was or complete, as a run without a signal leaves it, and a new target's parents go
    // with it.
    void check_signals(const Command& command, const Case& c, State state, const std::string& bytes) {
        target_ = c.target;
        prepare(state);
        const TreeState work_before = tree_state(work());
        RunResult plain = run(options(command, c, state, bytes));
        record(plain);
        ASSERT_EQ(plain.exit_code, 0) << plain.describe();
        const TreeState complete = tree_state(target());
        const TreeState work_complete = tree_state(work());
        const std::vector<fs::path> excluded = {work(), home.vellix_home(), tmp()};
        const TreeState elsewhere_before = tree_state(home.root(), excluded);

        std::mt19937 random(kSignalSeed);
        std::cout << "signal delays from seed 0x" << std::hex << kSignalSeed << std::dec << "\n";
        const bool during_move = c.trial == Trial::SignalDuringMove;
        for (int attempt = 0; attempt < (during_move ? 4 : 2); ++attempt) {
            prepare(state);
            const TreeState before = tree_state(target());
            const auto delay = std::chrono::milliseconds(during_move ? random() % 60 : 0);
            SCOPED_TRACE("seed 0x" + (std::ostringstream() << std::hex << kSignalSeed).str() + ", try " +
                         std::to_string(attempt) + ", delay " + std::to_string(delay.count()) + " ms");
            RunOptions o = options(command, c, state, bytes);
            o.pty_stdin = true;
            TerminalStep stop = signal_once(during_move ? moving() : half_way_down(), SIGINT);
            stop.delay = delay;
            stop.signal_child_only = true;
            o.script = {stop};
            RunResult r = run(o);
            record(r);
            ASSERT_TRUE(r.signal == SIGINT || r.exit_code == 0) << r.describe();
            const TreeState after = tree_state(target());
            if (during_move) {
                EXPECT_TRUE(after == before || after == complete) << "the target is neither as it was nor complete";
            } else if (r.signal == SIGINT) {
                EXPECT_EQ(tree_state(work()), work_before) << "left behind after the signal";
            } else {
                EXPECT_EQ(tree_state(work()), work_complete);
            }
            EXPECT_EQ(tree_state(home.root(), excluded), elsewhere_before) << "changed outside the target";
        }
    }

    // Paths of the working directory that the program's staging left.
    std::vector<std::string> staging_left() {
        std::vector<std::string> left;
        for (const auto& [path, what] : tree_state(work())) {
            if (contains(path, ".vlx-")) left.push_back(path);
        }
        return left;
    }

    // SIGKILL at renames of the move chosen from the seed (the first and second always, and one
    // just after a rename, before its line in the move's log): the next command that meets the
    // target rolls the move back and says so in one line. With
    // the user's files there, every other try meets it with `workers download --dir`, which
    // restores the target as it was before refusing it as not empty; the other tries run the
    // command again, which completes it. The last try is also killed during that roll-back.
    void check_kills(const Command& command, const Case& c, State state, const std::string& bytes) {
        target_ = c.target;
        prepare(state);
        RunResult plain = run(options(command, c, state, bytes));
        record(plain);
        ASSERT_EQ(plain.exit_code, 0) << plain.describe();
        const TreeState complete = tree_state(target());

        std::mt19937 random(kSignalSeed);
        std::cout << "kill points from seed 0x" << std::hex << kSignalSeed << std::dec << "\n";
        std::vector<std::string> points = {"1", "2"};
        for (int i = 0; i < 3; ++i) points.push_back(std::to_string(3 + random() % 20));
        points.push_back("after:" + std::to_string(1 + random() % 20));
        for (std::size_t attempt = 0; attempt < points.size(); ++attempt) {
            const bool last = attempt + 1 == points.size();
            SCOPED_TRACE("seed 0x" + (std::ostringstream() << std::hex << kSignalSeed).str() + ", killed at " +
                         points[attempt] + (last ? ", and at the roll-back's second rename" : ""));
            prepare(state);
            const TreeState before = tree_state(target());
            RunOptions o = options(command, c, state, bytes);
            o.env["VLX_TEST_EXTRACT_FAIL_AT"] = points[attempt] + ",kill";
            RunResult killed = run(o);
            record(killed);
            if (killed.exit_code == 0) {  // past the move's last rename
                EXPECT_EQ(tree_state(target()), complete);
                continue;
            }
            ASSERT_EQ(killed.signal, SIGKILL) << killed.describe();
            EXPECT_NE(staging_left(), std::vector<std::string>{});
            const bool meet_with_download = state == State::Existing && attempt % 2 == 1;
            RunOptions next = options(command, c, state, bytes);
            if (meet_with_download) next.args = {"workers", "download", kWorkerId, "--dir", c.target};
            if (last) {
                RunOptions cut = next;
                cut.env["VLX_TEST_EXTRACT_FAIL_AT"] = "restore:2,kill";
                RunResult cut_short = run(cut);
                record(cut_short);
                ASSERT_EQ(cut_short.signal, SIGKILL) << cut_short.describe();
            }
            RunResult r = run(next);
            record(r);
            const std::string line = "warning: Restored ";
            if (points[attempt] != "1") {
                // The target named as the command was given it.
                EXPECT_TRUE(contains(r.err, line + c.target + " after an interrupted unpacking: ")) << r.describe();
                EXPECT_EQ(r.err.find(line), r.err.rfind(line)) << "more than one line: " << r.err;
            } else {
                EXPECT_FALSE(contains(r.err, line)) << "nothing was moved: " << r.err;
            }
            if (meet_with_download) {
                EXPECT_EQ(r.exit_code, 1) << r.describe();
                EXPECT_TRUE(contains(r.err, "Download destination must be a new or empty directory")) << r.err;
                EXPECT_EQ(tree_state(target()), before) << "not restored as it was";
            } else {
                EXPECT_EQ(r.exit_code, 0) << r.describe();
                EXPECT_EQ(tree_state(target()), complete) << "not complete";
            }
            EXPECT_EQ(staging_left(), std::vector<std::string>{});
        }
    }

    // SIGKILL at a rename of the move drawn from the seed, then what a user may do to the target
    // (nested folders, a link, odd modes), then `workers download --dir`, which rolls the move
    // back before it refuses the target as not empty: the user's files are in their places or
    // named in the one "Restored" line, and what the user made or changed stays as they left it.
    void check_user_actions(const Command& command, const Case& c, State state, const std::string& bytes) {
        target_ = c.target;
        constexpr std::uint32_t kSeed = kSignalSeed ^ 0x76u;
        std::mt19937 random(kSeed);
        std::cout << "kill points and user actions from seed 0x" << std::hex << kSeed << std::dec << "\n";
        std::map<std::string, std::string> originals;
        std::vector<std::string> places = {"brand-new.txt", "sub/mine.txt", "newdir/notes.txt", "newdir/b/more.txt"};
        for (const TarEntry& entry : c.entries) places.push_back(entry.path);
        for (int attempt = 0; attempt < 4; ++attempt) {
            prepare(state);
            if (state == State::Existing) {
                originals = kExistingFiles;
                originals["sub/deep/d.txt"] = "deep";
                originals["ro.txt"] = "read only";
                for (const auto& [path, content] : originals) write_file(target() / path, content);
                fs::permissions(target() / "sub" / "deep" / "d.txt", fs::perms(0700));
                fs::permissions(target() / "ro.txt", fs::perms(0444));
                fs::create_symlink("keep.txt", target() / "alias");
                write_file(target() / "mine" / "notes.txt", "notes");
            }
            const TreeState before = tree_state(target());
            // Killed before a rename, or just after one (before its line in the move's log).
            const std::string kill_at = (attempt % 2 == 0 ? "" : "after:") + std::to_string(1 + random() % 20);
            SCOPED_TRACE("seed 0x" + (std::ostringstream() << std::hex << kSeed).str() + ", killed at " + kill_at);
            RunOptions o = options(command, c, state, bytes);
            o.env["VLX_TEST_EXTRACT_FAIL_AT"] = kill_at + ",kill";
            RunResult killed = run(o);
            record(killed);
            const bool completed = killed.exit_code == 0;
            ASSERT_TRUE(completed || killed.signal == SIGKILL) << killed.describe();
            UserActions user(target(), before, places, originals,
                             state == State::Existing ? std::map<std::string, std::string>{{"alias", "keep.txt"}}
                                                      : std::map<std::string, std::string>{});
            user.act(random, 1 + static_cast<int>(random() % 4));
            RunOptions next = options(command, c, state, bytes);
            next.args = {"workers", "download", kWorkerId, "--dir", c.target};
            RunResult r = run(next);
            record(r);
            if (r.exit_code != 0) {
                EXPECT_TRUE(contains(r.err, "Download destination must be a new or empty directory")) << r.describe();
            }
            user.expect_rolled_back(r.err, c.target, completed);
        }
    }

    FakeService host;
    std::string target_ = kTarget;
    // The runs read the token from the keychain, whose library starts threads of its own.
    bool keychain_ = false;
};

// The signal rows that run a second time with the token in the keychain: a signal during the move
// for one command per kind of archive, a source and a template (the keychain's threads are the
// same for every command).
bool with_keychain(const Command& command, const Case& c) {
    return c.trial == Trial::SignalDuringMove && (command.id == "workers_download" || command.id == "workers_new");
}

TEST_P(CraftedArchive, KeepsTheExtractionRules) {
    const Command& command = *GetParam().command;
    const Case& c = *GetParam().kase;
    const std::string bytes = served_bytes(command, c);
    for (State state : states(command, c)) {
        SCOPED_TRACE(state_name(state));
        if (c.trial == Trial::SignalDuringMove || c.trial == Trial::SignalHalfWay) {
            check_signals(command, c, state, bytes);
            if (!with_keychain(command, c)) continue;
            VLX_SKIP_UNLESS_INSTALLED("dbus-daemon", "gnome-keyring-daemon", "secret-tool");
            SCOPED_TRACE("the token in the keychain");
            keychain_ = true;
            check_signals(command, c, state, bytes);
            keychain_ = false;
        } else if (c.trial == Trial::KillDuringMove) {
            check_kills(command, c, state, bytes);
        } else if (c.trial == Trial::KillThenUserActs) {
            check_user_actions(command, c, state, bytes);
        } else {
            check_run(command, c, state, bytes);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, CraftedArchive, ::testing::ValuesIn(pairs()),
                         [](const ::testing::TestParamInfo<Pair>& info) {
                             return info.param.command->id + "__" + info.param.kase->id;
                         });

// What the next command meets after an unpacking that did not end well, through `workers new
// --force`: a staging directory it cannot honour is refused with what it holds, and nothing is
// touched; a move whose roll-back cannot take an item back out of an append-only directory fails
// with its first cause, says what stays, and puts the user's files back.
class UnpackingAftermath : public CraftedArchive {
protected:
    const Command& workers_new() const {
        for (const Command& command : commands())
            if (command.id == "workers_new") return command;
        throw std::logic_error("no workers_new");
    }
};

TEST_F(UnpackingAftermath, AnUnusableStagingDirectoryIsRefusedWithWhatItHolds) {
    const Case c{.id = "aftermath", .entries = {tar_file("keep.txt", "theirs")}};
    const std::string bytes = served_bytes(workers_new(), c);
    prepare(State::Existing);
    const fs::path staging = target() / ".vlx-extract-Ab12Cd";
    fs::create_directories(staging / "aside");
    write_file(staging / "aside" / "0", "an original");
    write_file(staging / "journal", "vlx move journal 2\ngarbled");
    fs::permissions(staging, fs::perms(0700));
    const std::vector<fs::path> excluded = {home.vellix_home(), tmp()};
    const TreeState before = tree_state(home.root(), excluded);
    RunResult r = run(options(workers_new(), c, State::Existing, bytes));
    record(r);
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    // The command names the target as it was given.
    const std::string t = c.target;
    EXPECT_TRUE(contains(r.err, "error: Cannot use " + t + "/.vlx-extract-Ab12Cd, left by an interrupted unpacking: " +
                                    "its journal is damaged\n  hint: It holds what that unpacking set aside from " + t +
                                    ": " + t + "/.vlx-extract-Ab12Cd/aside/0. Move what is yours back by hand, then " +
                                    "remove " + t + "/.vlx-extract-Ab12Cd.\n"))
        << r.err;
    EXPECT_EQ(tree_state(home.root(), excluded), before);
}

TEST_F(UnpackingAftermath, ARollBackThatCannotTakeAnItemBackGivesTheFirstCause) {
    const Case c{.id = "aftermath",
                 .entries = {tar_file("a0.txt", "theirs"), tar_file("zdir/new.txt", "new"), tar_file("zzz.txt", "z")}};
    const std::string bytes = served_bytes(workers_new(), c);
    prepare(State::Existing);
    write_file(target() / "a0.txt", "mine");
    fs::create_directories(target() / "zdir");
    if (std::system(("chattr +a " + (target() / "zdir").string() + " 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "chattr +a is not available here";
    }
    const TreeState before = tree_state(target());
    // Renames: a0.txt aside and in, package.json aside and in, zdir/new.txt, zzz.txt: the last fails.
    RunOptions o = options(workers_new(), c, State::Existing, bytes);
    o.env["VLX_TEST_EXTRACT_FAIL_AT"] = "6,28";
    RunResult r = run(o);
    record(r);
    (void)std::system(("chattr -a " + (target() / "zdir").string()).c_str());
    EXPECT_EQ(r.exit_code, 1) << r.describe();
    const std::string t = target().string();
    EXPECT_TRUE(contains(
        r.err, "error: Failed to safely extract template into " + t + ": " + t +
                   "/zzz.txt: No space left on device (os error 28)\n  hint: Undoing the unpacking: " + t +
                   "/zdir/new.txt stays as the unpacking left it: Operation not permitted (os " + "error 1).\n"))
        << r.err;
    TreeState expected = before;
    expected["zdir/new.txt"] = tree_state(target()).at("zdir/new.txt");
    EXPECT_EQ(tree_state(target()), expected);
}

}  // namespace
}  // namespace vlx::test
