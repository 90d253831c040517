// `vlx workers download`: the deployed source restored into a new or empty
// directory with a fresh project file; refusals before any request, the
// identity check, and crafted archives that leave nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/signin_fixture.h"
#include "support/tar_writer.h"

namespace vlx::test {
namespace {

namespace fs = std::filesystem;

// Runs `vlx workers download` against two fake services: the API names the worker, its workspace
// and a download address, and the second service hands out the archive at that address. SetUp
// prepares a matching identity and an ordinary archive, and tests replace either one through
// answer() and serve_source() before calling download(). The checks then look at the restored
// files and at the separate request logs, which show how far a refused run got.
constexpr const char* kWorkspace = "ws-1";
constexpr const char* kWorkerId = "0b7e9a3c-1f2d-4c5b-8a9e-112233445566";
constexpr const char* kDownload = "/api/v3/workersDownloadSource";
constexpr const char* kArchive = "/blobs/source.tar.gz";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Keeps the command's working directory apart from the rest of the home, so whatever appears in
// cwd() was put there by the test or by the command.
class WorkersDownload : public SignInE2E {
protected:
    void SetUp() override {
        save_file_login("prod", kWorkspace, "Acme", kToken);
        fs::create_directories(cwd());
        answer(kWorkerId, kWorkspace);
        // The archive brings its own workers.json with the id "old", to show that it is replaced,
        // and a link to a neighbouring file, which has to be accepted.
        serve_source({tar_file("package.json", R"({"name":"w"})"), tar_file("src/index.ts", "code"),
                      tar_file("workers.json", R"({"version":"1","workerId":"old"})"),
                      tar_symlink("src/copy.ts", "index.ts")});
    }

    fs::path cwd() const { return home.root() / "cwd"; }

    // Joins the JSON by hand, so both ids must be free of characters that need escaping. Calling
    // it again replaces the answer; the download address stays the same.
    void answer(const std::string& worker, const std::string& space) {
        svc.on("POST", kDownload,
               Reply::json(200, R"({"workerId":")" + worker + R"(","spaceId":")" + space + R"(","downloadUrl":")" +
                                    blobs.url(kArchive) + R"("})"));
    }
    // Writes the archive outside cwd(), so that it does not show up in the directory listings, and
    // serves its bytes as the whole body.
    void serve_source(const std::vector<TarEntry>& entries) {
        fs::path file = home.root() / "source.tar.gz";
        write_tar_gz(file, entries);
        Reply reply = Reply::empty(200);
        reply.body = read_file(file);
        blobs.on("GET", kArchive, reply);
    }

    // The worker id is fixed; callers add the remaining arguments and variables. Setting
    // terminal_stdout makes stdout a terminal, for the message meant for people.
    RunResult download(std::vector<std::string> extra, std::map<std::string, std::string> more_env = {},
                       bool terminal_stdout = false) {
        RunOptions o;
        o.args = {"workers", "download", kWorkerId};
        o.args.insert(o.args.end(), extra.begin(), extra.end());
        o.env = env();
        for (auto& [k, v] : more_env) o.env[k] = v;
        o.cwd = cwd().string();
        o.pty_stdout = terminal_stdout;
        auto r = run(o);
        record(r);
        return r;
    }

    // A service of its own, so its log counts archive downloads apart from the API calls in svc.
    FakeService blobs;
};

TEST_F(WorkersDownload, RestoresIntoANewDirectory) {
    auto r = download({"--dir", "out/proj", "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    auto printed = nlohmann::json::parse(r.out);
    // The path is printed as it was given, relative to the working directory. Its parent "out"
    // does not exist beforehand and is created.
    EXPECT_EQ(printed, nlohmann::json({{"workerId", kWorkerId}, {"workspaceId", kWorkspace}, {"path", "out/proj"}}));
    fs::path proj = cwd() / "out/proj";
    EXPECT_EQ(list_files(proj),
              (std::vector<std::string>{"package.json", "src/copy.ts", "src/index.ts", "workers.json"}));
    // Read through the restored link: copy.ts leads to index.ts, whose content is "code".
    EXPECT_EQ(read_file(proj / "src/copy.ts"), "code");
    auto config = nlohmann::json::parse(read_file(proj / "workers.json"));
    // The id is the worker asked for, not the "old" from the archive, so the project file was
    // written anew after unpacking.
    EXPECT_EQ(config["workerId"], kWorkerId);
    EXPECT_EQ(config["workspaceId"], kWorkspace);
    EXPECT_EQ(config["environment"], "prod");
    EXPECT_EQ(config["baseURL"], svc.base_url());
    // No staging directory is left beside the project.
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(cwd() / "out")) beside.push_back(e.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"proj"});
    auto request = nlohmann::json::parse(svc.requests_to("POST", kDownload).at(0).body);
    EXPECT_EQ(request, nlohmann::json({{"workerId", kWorkerId}}));
}

TEST_F(WorkersDownload, RestoresIntoAnEmptyDirectoryWithACustomConfigPath) {
    fs::create_directories(cwd() / "empty");
    auto r = download({"--dir", "empty", "--plain"}, {{"VELLIX_WORKERS_CONFIG_FILE", "conf/custom.json"}});
    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, std::string(kWorkerId) + "\t" + kWorkspace + "\tempty\n");
    // With a custom config path the new project file goes there, and the archive's workers.json is
    // dropped rather than left beside it with its old id.
    EXPECT_EQ(list_files(cwd() / "empty"),
              (std::vector<std::string>{"conf/custom.json", "package.json", "src/copy.ts", "src/index.ts"}));

    auto human = download({"--dir", "again"}, {}, true);
    ASSERT_EQ(human.exit_code, 0) << human.describe();
    // The message goes to stderr even when stdout is a terminal, so stdout stays empty.
    EXPECT_TRUE(human.terminal.empty()) << human.describe();
    EXPECT_TRUE(contains(human.err, "Downloaded worker source to again\n")) << human.describe();
}

TEST_F(WorkersDownload, RefusesBeforeAnyRequest) {
    // A single hidden file is enough to make a directory count as not empty.
    write_file(cwd() / "full/.hidden", "x");
    write_file(cwd() / "file", "x");
    fs::create_directories(cwd() / "empty");
    // The link's target is an empty directory that would be accepted under its own name, so the
    // refusal is due to the link.
    fs::create_symlink(cwd() / "empty", cwd() / "link");
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string error;
    };
    const std::string refused = "error: Download destination must be a new or empty directory";
    // Each case has to fail on the arguments and the local file system alone. The last two cover a
    // config path that leaves the project, once through ".." and once as an absolute path.
    std::vector<Case> cases = {
        {{"--dir", "full"}, {}, refused + "; full is not empty.\n"},
        {{"--dir", "file"}, {}, refused + "; file is a file.\n"},
        {{"--dir", "link"}, {}, refused + ", not a symlink.\n"},
        {{"--dir", "."}, {}, "error: Cannot replace the current working directory."},
        {{"--dir", "new"},
         {{"VELLIX_WORKERS_CONFIG_FILE", "../w.json"}},
         "error: Source recovery requires a project-relative workers config path."},
        {{"--dir", "new"},
         {{"VELLIX_WORKERS_CONFIG_FILE", "/tmp/w.json"}},
         "error: Source recovery requires a project-relative workers config path."},
    };
    for (const Case& c : cases) {
        auto r = download(c.args, c.env);
        EXPECT_EQ(r.exit_code, 1) << r.describe();
        EXPECT_TRUE(contains(r.err, c.error)) << r.describe();
    }
    EXPECT_EQ(svc.requests_to("POST", kDownload).size(), 0u);
    // The config path is checked before the destination is made, so a refused run does not create
    // it.
    EXPECT_FALSE(fs::exists(cwd() / "new"));
}

TEST_F(WorkersDownload, IdentityCheckFoldsCaseOnly) {
    std::string upper = kWorkerId;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    answer(upper, kWorkspace);
    auto ok = download({"--dir", "a"});
    EXPECT_EQ(ok.exit_code, 0) << ok.describe();

    // The worker id matches and just the workspace differs, which must be enough to stop before
    // the archive is fetched.
    answer(kWorkerId, "ws-2");
    auto other = download({"--dir", "b"});
    EXPECT_EQ(other.exit_code, 1) << other.describe();
    EXPECT_TRUE(contains(other.err, "error: Source download returned a different worker or workspace.\n"
                                    "  hint: Check the selected workspace and try again."))
        << other.describe();
    EXPECT_FALSE(fs::exists(cwd() / "b"));
    EXPECT_EQ(blobs.requests_to("GET", kArchive).size(), 1u);  // only the first run downloaded
}

TEST_F(WorkersDownload, CraftedSourceLeavesNothingBehind) {
    // A file beside the working directory. From cwd()/p the path "../../outside/evil" leads into
    // this directory, so a stray write would show in the listing below.
    write_file(home.root() / "outside/keep.txt", "keep");
    struct Case {
        std::vector<TarEntry> entries;
        std::string error;
    };
    // In the first case a good entry precedes the bad one, so files already unpacked must
    // disappear too. In the case with control characters, ESC and BEL each become U+FFFD while
    // "[2J" stays. Its literals are split because "\x07" followed directly by "e" would be read as
    // one longer hex escape.
    std::vector<Case> cases = {
        {{tar_file("a", "a"), tar_file("../../outside/evil", "x")},
         "error: Unsafe path in source archive: ../../outside/evil"},
        {{tar_file("/tmp/evil", "x")}, "error: Unsafe path in source archive: /tmp/evil"},
        // An entry name reaches the report with its controls replaced.
        {{tar_file("../\x1b[2J\x07"
                   "evil",
                   "x")},
         "error: Unsafe path in source archive: ../\xef\xbf\xbd[2J\xef\xbf\xbd"
         "evil"},
        {{tar_symlink("l", "../outside/keep.txt")},
         "error: Unsafe link target in source archive: l -> ../outside/keep.txt"},
        {{tar_hardlink("h", "../outside/keep.txt")},
         "error: Unsafe link target in source archive: h -> ../outside/keep.txt"},
    };
    for (const Case& c : cases) {
        serve_source(c.entries);
        auto r = download({"--dir", "p"});
        EXPECT_EQ(r.exit_code, 1) << r.describe();
        EXPECT_TRUE(contains(r.err, c.error)) << r.describe();
        EXPECT_FALSE(fs::exists(cwd() / "p"));
        // Checks the whole working directory, not just the destination, so a forgotten staging
        // directory with files in it is noticed as well.
        EXPECT_TRUE(list_files(cwd()).empty());
        EXPECT_EQ(list_files(home.root() / "outside"), std::vector<std::string>{"keep.txt"});
    }
}

}  // namespace
}  // namespace vlx::test
