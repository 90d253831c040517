// Crafted archives through every command that unpacks one it downloaded: each case of the case
// table runs through each command of the command table (a worker's source, a repository
// template, the app template, the as-code template, a skill's files), in a new target and,
// where it tells more, in an existing one. Every run checks the exit status, standard error,
// the files written, that nothing outside the target changed, and that a refused run left the
// target exactly as it was. A new command that unpacks archives needs a row in the command table.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "e2e/signin_fixture.h"
#include "support/tar_writer.h"
#include "support/tree_state.h"

namespace vlx::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTarget = "proj";  // the target, in the working directory
constexpr const char* kWorkspace = "ws-1";
constexpr const char* kWorkerId = "0b7e9a3c-1f2d-4c5b-8a9e-112233445566";
constexpr const char* kPage = "33333333-3333-4333-8333-333333333333";
constexpr const char* kDataSource = "22222222-2222-4222-8222-222222222222";
// Every command's byte, entry and decompressed-stream limits become these, so that no case needs
// large data.
constexpr const char* kLimits = "1048576,50,4194304";
constexpr long long kMtime = 1600000000;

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
    std::string kind{};    // the archive's word in messages: "source", "template"
    std::string prefix{};  // put before every relative entry path: the wrapping folder, the template's place
    bool force = false;    // has --force, and so runs into an existing target too
    bool empty_dir = false;                // runs into an existing empty directory too
    bool drops_links_leading_out = false;  // drops such links where the others refuse the archive
    std::vector<TarEntry> required{};      // entries an archive needs for the command to succeed
    std::vector<std::string> own_files{};  // files the command writes beside the archive's
    std::string refuses_existing{};        // without --force: what it says of a target holding files
    // Serves `archive` where the command fetches it; answers how to run the command.
    std::function<Invocation(Services, const std::string& archive)> prepare{};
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
           R"("file":{"url":")" + archive_url + R"("}}]}}})";
}

const std::vector<Command>& commands() {
    static const std::vector<Command> all = {
        {.id = "workers_download",
         .kind = "source",
         .empty_dir = true,
         .own_files = {"workers.json"},
         .refuses_existing = "Download destination must be a new or empty directory",
         .prepare =
             [](Services s, const std::string& archive) {
                 s.host.on("GET", "/blobs/source.tar.gz", body_reply(archive, "application/gzip"));
                 s.api.on("POST", "/api/v3/workersDownloadSource",
                          Reply::json(200, std::string(R"({"workerId":")") + kWorkerId + R"(","spaceId":")" +
                                               kWorkspace + R"(","downloadUrl":")" +
                                               s.host.url("/blobs/source.tar.gz") + R"("})"));
                 return Invocation{{"workers", "download", kWorkerId, "--dir", kTarget}, {}};
             }},
        {.id = "workers_new",
         .kind = "template",
         .prefix = "repo-HEAD/",
         .force = true,
         .prepare =
             [](Services s, const std::string& archive) {
                 s.host.on("GET", "/owner/repo/archive/HEAD.tar.gz", body_reply(archive, "application/gzip"));
                 return Invocation{
                     {"workers", "new", kTarget, "--template", s.host.url("/owner/repo"), "--no-git", "--no-install"},
                     code_host_env(s.host)};
             }},
        {.id = "apps_new",
         .kind = "template",
         .prefix = "vellix-cookbook-main/apps/templates/apps-default/",
         .force = true,
         .prepare =
             [](Services s, const std::string& archive) {
                 s.host.on("GET", "/vellix/vellix-cookbook/archive/refs/heads/main.tar.gz",
                           body_reply(archive, "application/gzip"));
                 auto env = code_host_env(s.host);
                 env["VELLIX_CLI_EXPERIMENTS"] = "apps";
                 return Invocation{{"apps", "new", kTarget, "--no-git", "--no-install"}, env};
             }},
        {.id = "vellix_as_code_new",
         .kind = "template",
         .prefix = "vellix-as-code-template-main/",
         .force = true,
         .drops_links_leading_out = true,
         .required = {tar_file("AGENTS.md", "agents")},
         .prepare =
             [](Services s, const std::string& archive) {
                 s.host.on("GET", "/templates/as-code.tar.gz", body_reply(archive, "application/gzip"));
                 return Invocation{{"vellix-as-code", "new", kTarget, "--no-git", "--no-install"},
                                   {{"VELLIX_VAC_TEMPLATE_URL", s.host.url("/templates/as-code.tar.gz")}}};
             }},
        // The skill directory is named after the page title: the target.
        {.id = "skills_download",
         .format = Format::Zip,
         .own_files = {"SKILL.md"},
         .prepare =
             [](Services s, const std::string& archive) {
                 s.api.on("GET", std::string("/v1/pages/") + kPage,
                          Reply::json(200, skill_page(s.api.url("/files/skill"))));
                 s.api.on("GET", std::string("/v1/data_sources/") + kDataSource,
                          Reply::json(200, R"({"object":"data_source","title":[{"plain_text":"Skills"}],"properties":{
                              "Name":{"id":"title","type":"title"},"Description":{"id":"desc","type":"rich_text"},
                              "Files":{"id":"files","type":"files"}}})"));
                 s.api.on("GET", std::string("/v1/pages/") + kPage + "/markdown",
                          Reply::json(200, R"({"markdown":"# Crafted\n","truncated":false})"));
                 s.api.on("GET", "/files/skill", body_reply(archive, "application/zip"));
                 return Invocation{{"skills", "download", kPage},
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

std::vector<Case> make_cases() {
    const std::string long_name = "long-" + std::string(4995, 'n');
    const std::string long_start = long_name.substr(0, 40);
    const std::string unsafe = "its path is unsafe.";
    auto skipped = [](const std::string& name, const std::string& why) {
        return Outcome{.exit_code = 0, .err_has = {{"warning: Skipping archive entry `" + name + "`: " + why}}};
    };
    std::vector<TarEntry> many;
    for (int i = 0; i < 60; ++i) many.push_back(tar_file("f" + std::to_string(i) + ".txt", "x"));
    const Outcome well_formed{.exit_code = 0,
                              .files = {{"run.sh", "#!/bin/sh\n"},
                                        {"README.md", "read me"},
                                        {"docs/guide.md", "guide"},
                                        {"dated.txt", "dated"},
                                        {"résumé.txt", "cv"}},
                              .check = check_well_formed};
    return {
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
                        .err_has = {{"warning: Skipping archive entry `a.txt`"}},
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
        {.id = "well_formed",
         .entries = {with(tar_file("run.sh", "#!/bin/sh\n"), 0700), with(tar_file("README.md", "read me"), 0600),
                     with(tar_dir("docs/"), 0700), tar_file("docs/guide.md", "guide"), with(tar_dir("empty/"), 0700),
                     with(tar_file("dated.txt", "dated"), 0644, kMtime), tar_file("résumé.txt", "cv")},
         .tar = well_formed,
         .zip = well_formed,
         .existing = true},
    };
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
        case Bytes::Archive:
            return bytes;
        case Bytes::Truncated:
            return bytes.substr(0, bytes.size() / 2);
        case Bytes::TrailingZeros:
            return bytes + std::string(64 << 10, '\0');
        case Bytes::TrailingJunk:
            return bytes + "this is not part of the archive\n";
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
            if (command.format == Format::Tar || c.zip) out.push_back({&command, &c});
        }
    }
    return out;
}

class CraftedArchive : public SignInE2E, public ::testing::WithParamInterface<Pair> {
protected:
    void SetUp() override { save_file_login("prod", kWorkspace, "Acme", kToken); }

    fs::path work() const { return home.root() / "work"; }
    fs::path target() const { return work() / kTarget; }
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

    void check_run(const Command& command, const Case& c, State state, const std::string& bytes) {
        prepare(state);
        Invocation invocation = command.prepare({svc, host}, bytes);
        if (command.force && (state == State::Existing || state == State::LinkInTarget)) {
            invocation.args.push_back("--force");
        }
        const Outcome expected = expected_outcome(command, c, state);
        const std::vector<fs::path> elsewhere_excluded = {target(), home.vellix_home(), tmp()};
        const TreeState target_before = tree_state(target());
        const TreeState elsewhere_before = tree_state(home.root(), elsewhere_excluded);

        RunOptions o;
        o.args = invocation.args;
        o.env = env();
        o.env["TMPDIR"] = tmp().string();
        o.env["VLX_TEST_ARCHIVE_LIMITS"] = kLimits;
        for (const auto& [name, value] : invocation.env) o.env[name] = value;
        o.cwd = work().string();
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

    FakeService host;
};

TEST_P(CraftedArchive, KeepsTheExtractionRules) {
    const Command& command = *GetParam().command;
    const Case& c = *GetParam().kase;
    const std::string bytes = served_bytes(command, c);
    for (State state : states(command, c)) {
        SCOPED_TRACE(state_name(state));
        check_run(command, c, state, bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, CraftedArchive, ::testing::ValuesIn(pairs()),
                         [](const ::testing::TestParamInfo<Pair>& info) {
                             return info.param.command->id + "__" + info.param.kase->id;
                         });

}  // namespace
}  // namespace vlx::test
