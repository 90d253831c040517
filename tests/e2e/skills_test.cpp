// `vlx skills` against the fake service: create, upload (with the page in SKILL.md or given by
// --page), download into a new and an existing directory, crafted attachment archives, the
// round trip of the front matter, and the errors with their exit statuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fake_service.h"
#include "support/installed.h"
#include "support/process.h"
#include "support/tar_writer.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using vlx::test::FakeService;
using vlx::test::RecordedRequest;
using vlx::test::Reply;
using vlx::test::RunOptions;
using vlx::test::RunResult;
using Json = nlohmann::json;

constexpr const char* kDatabase = "11111111-1111-4111-8111-111111111111";
constexpr const char* kDataSource = "22222222-2222-4222-8222-222222222222";
constexpr const char* kPage = "33333333-3333-4333-8333-333333333333";
constexpr const char* kSkillMd =
    "---\nname: pdf-tools\ndescription: Fill in PDF forms.\nlicense: MIT\n---\n\n# PDF tools\n\nUse it.\n";

constexpr const char* kDataSourceBody = R"({"object":"data_source","title":[{"plain_text":"Team skills"}],
  "properties":{"Name":{"id":"title","type":"title"},"Description":{"id":"desc","type":"rich_text"},
  "Files":{"id":"files","type":"files"}}})";

Reply zip_reply(std::string bytes) {
    Reply reply;
    reply.headers = {{"Content-Type", "application/zip"}};
    reply.body = std::move(bytes);
    return reply;
}

class SkillsCommand : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tmp());
        svc.on("GET", std::string("/v1/databases/") + kDatabase,
               Reply::json(200, std::string(R"({"data_sources":[{"id":")") + kDataSource + R"(","name":"Skills"}]})"));
        svc.on("GET", std::string("/v1/data_sources/") + kDataSource, Reply::json(200, kDataSourceBody));
        svc.on("POST", "/v1/file_uploads", Reply::json(200, R"({"id":"fu-1","status":"pending"})"));
        svc.on("POST", "/v1/file_uploads/fu-1/send", [this](const RecordedRequest& r) {
            auto file = r.form_parts.find("file");
            std::lock_guard<std::mutex> lock(mutex_);
            if (file != r.form_parts.end()) uploaded_.push_back(file->second.content);
            return Reply::json(200, R"({"id":"fu-1"})");
        });
        svc.on("POST", "/v1/file_uploads/fu-1/complete", Reply::text(200, "not json, never read"));
        svc.on("POST", "/v1/pages", Reply::json(200, std::string(R"({"object":"page","id":")") + kPage + "\"}"));
        svc.on("PATCH", page_path("/markdown"), Reply::json(200, R"({"object":"page_markdown"})"));
        svc.on("PATCH", page_path(), Reply::json(200, std::string(R"({"object":"page","id":")") + kPage + "\"}"));
        serve_page(R"([{"type":"file","name":"skill-files.zip","file":{"url":")" + svc.url("/files/archive") +
                   R"("}},{"type":"file","name":"docs\\notes.txt","file":{"url":")" + svc.url("/files/notes") +
                   R"("}},{"type":"external","name":"site","external":{"url":"https://example.com"}}])");
        svc.on("GET", "/v1/pages/" + std::string(kPage) + "/markdown",
               Reply::json(200, R"({"markdown":"# PDF tools\n\nUse it.\n","truncated":false})"));
        svc.on("GET", "/files/archive",
               zip_reply(vlx::test::zip_bytes({{"scripts/run.py", "print('hi')\n"}, vlx::test::tar_dir("docs/")})));
        svc.on("GET", "/files/notes", Reply::text(200, "notes\n"));
    }

    static std::string page_path(const std::string& tail = "") { return "/v1/pages/" + std::string(kPage) + tail; }

    void serve_page(const std::string& files, const std::string& title = "PDF Tools",
                    const std::string& description = "Fill in PDF forms.") {
        Json page = {
            {"object", "page"},
            {"id", kPage},
            {"parent", {{"type", "data_source_id"}, {"data_source_id", kDataSource}}},
            {"properties",
             {{"Name", {{"id", "title"}, {"type", "title"}, {"title", {{{"plain_text", title}}}}}},
              {"Description", {{"id", "desc"}, {"type", "rich_text"}, {"rich_text", {{{"plain_text", description}}}}}},
              {"Files", {{"id", "files"}, {"type", "files"}, {"files", Json::parse(files)}}}}}};
        svc.on("GET", page_path(), Reply::json(200, page.dump()));
    }

    fs::path tmp() const { return home.root() / "tmp"; }
    fs::path work() const { return home.root() / "work"; }

    std::map<std::string, std::string> env() const {
        auto e = home.env();
        e["VELLIX_API_BASE_URL"] = svc.base_url();
        e["VELLIX_API_TOKEN"] = "tok-skills";
        e["VELLIX_API_VERSION"] = "2026-03-11";
        e["VELLIX_CLI_EXPERIMENTS"] = "skills";
        e["TMPDIR"] = tmp().string();
        return e;
    }
    RunResult run(std::vector<std::string> args) {
        fs::create_directories(work());
        RunOptions o;
        o.args = std::move(args);
        o.env = env();
        o.cwd = work().string();
        return vlx::test::run(o);
    }

    // A skill directory below work(): SKILL.md and the given further files.
    fs::path make_skill(const std::string& name, const std::string& skill_md,
                        const std::map<std::string, std::string>& files = {}) {
        fs::path dir = work() / name;
        vlx::test::write_file(dir / "SKILL.md", skill_md);
        for (const auto& [path, content] : files) vlx::test::write_file(dir / path, content);
        return dir;
    }

    std::vector<std::string> uploaded() {
        std::lock_guard<std::mutex> lock(mutex_);
        return uploaded_;
    }

    // Entry names of a ZIP archive as the system's unzip lists them (also checking its CRCs).
    std::vector<std::string> unzip_names(const std::string& bytes) {
        fs::path path = home.root() / "uploaded.zip";
        vlx::test::write_file(path, bytes);
        RunOptions test;
        test.program = "/usr/bin/unzip";
        test.args = {"-tq", path.string()};
        test.env = {{"PATH", "/usr/bin:/bin"}};
        RunResult tested = vlx::test::run(test);
        EXPECT_EQ(tested.exit_code, 0) << tested.describe();
        RunOptions list = test;
        list.args = {"-Z1", path.string()};
        RunResult listed = vlx::test::run(list);
        std::vector<std::string> names;
        std::string line;
        for (char c : listed.out) {
            if (c == '\n') {
                names.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return names;
    }

    std::vector<std::string> paths_of(const std::string& method) const {
        std::vector<std::string> out;
        for (const auto& r : svc.requests()) {
            if (method.empty() || r.method == method) out.push_back(r.method + " " + r.path);
        }
        return out;
    }

    vlx::test::TempHome home;
    FakeService svc;
    std::mutex mutex_;
    std::vector<std::string> uploaded_;
};

TEST_F(SkillsCommand, CreateMakesThePageAndRecordsItsId) {
    VLX_SKIP_UNLESS_INSTALLED("unzip");
    fs::path dir = make_skill("pdf-tools", kSkillMd,
                              {{"scripts/run.py", "print('hi')\n"},
                               {"b.txt", "b"},
                               {".env", "SECRET=1"},
                               {"skill-files.zip", "old archive"}});

    auto r = run({"skills", "create", std::string("https://www.vellix.so/team/") + "11111111111141118111111111111111",
                  "pdf-tools"});

    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, std::string(kPage) + "\n");  // not a terminal: the page ID alone
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(vlx::test::read_file(dir / "SKILL.md"),
              std::string("---\nname: pdf-tools\ndescription: Fill in PDF forms.\nlicense: MIT\nvellix_page_id: ") +
                  kPage + "\n---\n\n# PDF tools\n\nUse it.\n");
    EXPECT_EQ(paths_of(""), (std::vector<std::string>{
                                std::string("GET /v1/databases/") + kDatabase,
                                std::string("GET /v1/data_sources/") + kDataSource,
                                "POST /v1/file_uploads",
                                "POST /v1/file_uploads/fu-1/send",
                                "POST /v1/file_uploads/fu-1/complete",
                                "POST /v1/pages",
                            }));
    auto requests = svc.requests();
    for (const auto& request : requests) EXPECT_EQ(request.header("Authorization"), "Bearer tok-skills");
    EXPECT_EQ(Json::parse(requests[2].body),
              Json::parse(R"({"content_type":"application/zip","filename":"skill-files.zip","mode":"multi_part",
                              "number_of_parts":1})"));
    EXPECT_EQ(requests[3].form_parts.find("part_number")->second.content, "1");
    EXPECT_EQ(requests[3].form_parts.find("file")->second.filename, "skill-files.zip");
    ASSERT_EQ(uploaded().size(), 1u);
    EXPECT_EQ(unzip_names(uploaded()[0]), (std::vector<std::string>{"b.txt", "scripts/run.py"}));
    EXPECT_EQ(requests[5].body,
              std::string(R"({"markdown":"# PDF tools\n\nUse it.\n","parent":{"data_source_id":")") + kDataSource +
                  R"("},"properties":{"desc":{"rich_text":[{"text":{"content":"Fill in PDF forms."},"type":"text"}]},)"
                  R"("files":{"files":[{"file_upload":{"id":"fu-1"},"name":"skill-files.zip","type":"file_upload"}]},)"
                  R"("title":{"title":[{"text":{"content":"pdf-tools"},"type":"text"}]}}})");
    EXPECT_EQ(vlx::test::list_files(tmp()), std::vector<std::string>{});  // the archive is gone

    // Created once: a second run is refused before any request.
    svc.clear_requests();
    auto again = run({"skills", "create", kDatabase, "pdf-tools", "--json"});
    EXPECT_EQ(again.exit_code, 1) << again.describe();
    EXPECT_EQ(again.err, std::string("error: SKILL.md is already linked to page `") + kPage +
                             "`.\n  hint: Use `vlx skills upload` to update the existing skill, or remove the "
                             "`vellix_page_id` line from the frontmatter to create a new page.\n");
    EXPECT_EQ(svc.request_count(), 0u);
}

TEST_F(SkillsCommand, CreateChecksTheDirectoryAndTheDatabase) {
    make_skill("pdf-tools", kSkillMd);
    vlx::test::write_file(work() / "plain-file", "x");

    auto not_dir = run({"skills", "create", kDatabase, "plain-file"});
    EXPECT_EQ(not_dir.exit_code, 1);
    EXPECT_EQ(not_dir.err, "error: `plain-file` is not a directory.\n  hint: Pass a skill directory containing a "
                           "SKILL.md file.\n");

    svc.on("GET", std::string("/v1/data_sources/") + kDataSource,
           Reply::json(200, R"({"title":[],"properties":{"Description":{"id":"d","type":"rich_text"}}})"));
    auto not_skills = run({"skills", "create", kDatabase, "pdf-tools"});
    EXPECT_EQ(not_skills.exit_code, 1);
    EXPECT_EQ(not_skills.err, "error: `Untitled` is not a skills database.\n  hint: A skills database has Description "
                              "(text) and Files (file) properties. Pass a link to a skills database.\n");
    EXPECT_EQ(svc.requests_to("POST", "/v1/pages").size(), 0u);

    // A database with the description marker needs no Files property: nothing is uploaded.
    svc.on("GET", std::string("/v1/data_sources/") + kDataSource,
           Reply::json(200, R"({"title":[{"plain_text":"Skills"}],"properties":{
             "Summary":{"id":"vellix://skills/description_property","type":"rich_text"}}})"));
    vlx::test::write_file(work() / "pdf-tools" / "extra.txt", "x");
    auto marker = run({"skills", "create", kDatabase, "pdf-tools", "--json"});
    ASSERT_EQ(marker.exit_code, 0) << marker.describe();
    EXPECT_EQ(marker.err, "warning: Skipping 1 file(s): the skills database has no files property.\n");
    EXPECT_EQ(Json::parse(marker.out)["id"], kPage);
    EXPECT_EQ(svc.requests_to("POST", "/v1/file_uploads").size(), 0u);
    auto body = Json::parse(svc.requests_to("POST", "/v1/pages").at(0).body);
    EXPECT_EQ(body["properties"].size(), 2u);
    EXPECT_TRUE(body["properties"].contains("vellix://skills/description_property"));
}

TEST_F(SkillsCommand, UploadToThePageOfTheFrontMatter) {
    const std::string skill_md =
        std::string("---\nname: pdf-tools\ndescription: New words.\nvellix_page_id: ") + kPage + "\n---\n\nNew body\n";
    fs::path dir = make_skill("pdf-tools", skill_md, {{"a.txt", "a"}});

    auto r = run({"skills", "upload", "pdf-tools", "--json"});

    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(Json::parse(r.out), Json::parse(std::string(R"({"object":"page","id":")") + kPage + "\"}"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(vlx::test::read_file(dir / "SKILL.md"), skill_md);  // untouched
    EXPECT_EQ(paths_of(""), (std::vector<std::string>{
                                "GET " + page_path(),
                                std::string("GET /v1/data_sources/") + kDataSource,
                                "POST /v1/file_uploads",
                                "POST /v1/file_uploads/fu-1/send",
                                "POST /v1/file_uploads/fu-1/complete",
                                "PATCH " + page_path("/markdown"),
                                "PATCH " + page_path(),
                            }));
    EXPECT_EQ(
        svc.requests_to("PATCH", page_path("/markdown")).at(0).body,
        R"({"replace_content":{"allow_deleting_content":false,"new_str":"New body\n"},"type":"replace_content"})");
    EXPECT_EQ(svc.requests_to("PATCH", page_path()).at(0).body,
              R"({"properties":{"desc":{"rich_text":[{"text":{"content":"New words."},"type":"text"}]},)"
              R"("files":{"files":[{"file_upload":{"id":"fu-1"},"name":"skill-files.zip","type":"file_upload"}]}}})");
}

TEST_F(SkillsCommand, UploadWithPageRecordsItAndClearsFiles) {
    fs::path dir = make_skill("other-name", "---\nname: other-name\ndescription: d\n---\nBody\n");

    auto r = run({"skills", "upload", "other-name", "--page",
                  "https://www.vellix.so/PDF-Tools-33333333333343338333333333333333", "--allow-deleting-content"});

    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, std::string(kPage) + "\n");
    EXPECT_EQ(r.err, "warning: Local skill name `other-name` does not match the page title `PDF Tools`. Upload does "
                     "not rename pages; rename the page in Vellix to change the skill name.\n");
    EXPECT_EQ(vlx::test::read_file(dir / "SKILL.md"),
              std::string("---\nname: other-name\ndescription: d\nvellix_page_id: ") + kPage + "\n---\nBody\n");
    EXPECT_EQ(svc.requests_to("POST", "/v1/file_uploads").size(), 0u);
    EXPECT_EQ(Json::parse(svc.requests_to("PATCH", page_path()).at(0).body)["properties"]["files"],
              Json::parse(R"({"files":[]})"));
    EXPECT_TRUE(
        Json::parse(
            svc.requests_to("PATCH", page_path("/markdown")).at(0).body)["replace_content"]["allow_deleting_content"]
            .get<bool>());
}

TEST_F(SkillsCommand, UploadErrors) {
    make_skill("no-id", "---\nname: no-id\ndescription: d\n---\nBody\n");
    auto no_page = run({"skills", "upload", "no-id"});
    EXPECT_EQ(no_page.exit_code, 1);
    EXPECT_EQ(no_page.err, "error: SKILL.md has no `vellix_page_id` and no --page was given.\n  hint: Pass --page "
                           "<page-id-or-url>, or download the skill with `vlx skills download` first (it records "
                           "the page ID in the frontmatter).\n");

    make_skill("bad-id", "---\nname: bad-id\ndescription: d\nvellix_page_id: nope\n---\nBody\n");
    auto bad = run({"skills", "upload", "bad-id"});
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_EQ(bad.err, "error: Invalid `vellix_page_id` in SKILL.md: Invalid page `nope`. Expected a Vellix page ID "
                       "or a link to a Vellix page. Hint: Copy the page link from Vellix with \"Copy link\".\n  hint: "
                       "Fix or remove the `vellix_page_id` frontmatter line, or pass --page explicitly.\n");
    EXPECT_EQ(svc.request_count(), 0u);

    make_skill("pdf-tools",
               std::string("---\nname: pdf-tools\ndescription: d\nvellix_page_id: ") + kPage + "\n---\nBody\n");
    svc.on("PATCH", page_path(), Reply::json(500, R"({"code":"internal_server_error","message":"Boom"})"));
    auto failed = run({"skills", "upload", "pdf-tools"});
    EXPECT_EQ(failed.exit_code, 5) << failed.describe();
    EXPECT_NE(failed.err.find("  hint: The page content was already updated, but the description and files were not. "
                              "Re-run `vlx skills upload` to retry.\n"),
              std::string::npos)
        << failed.err;

    svc.on("GET", page_path(), Reply::json(404, R"({"code":"object_not_found","message":"Could not find it."})"));
    auto missing = run({"skills", "upload", "pdf-tools"});
    EXPECT_EQ(missing.exit_code, 5);
    EXPECT_NE(missing.err.find(std::string("  hint: Could not find page `") + kPage +
                               "`. Check the page ID or URL, and confirm the page is shared with this integration.\n"),
              std::string::npos)
        << missing.err;
}

// A front matter that is a written null is a scalar, not a mapping; one written as nothing
// (after a document start) is a mapping without keys and so lacks the name.
TEST_F(SkillsCommand, NullFrontMatterIsRefusedAsAScalar) {
    const std::string scalar = "error: Failed to parse SKILL.md frontmatter as YAML: invalid type: unit value, "
                               "expected struct FrontmatterIn\n  hint: The frontmatter must be a YAML mapping with "
                               "`name` and `description` keys.\n";
    const std::pair<std::string, std::string> cases[] = {
        {"~", scalar},
        {"null", scalar},
        {"NULL  # nothing here", scalar},
        {"--- # a start and nothing else", "error: SKILL.md frontmatter is missing a `name`.\n"},
    };
    for (const auto& [front, message] : cases) {
        make_skill("pdf-tools", "---\n" + front + "\n---\nBody\n");
        auto r = run({"skills", "upload", "pdf-tools", "--page", kPage});
        EXPECT_EQ(r.exit_code, 1) << front << "\n" << r.describe();
        EXPECT_TRUE(r.err.starts_with(message)) << front << "\n" << r.describe();
    }
    EXPECT_EQ(svc.request_count(), 0u);
}

TEST_F(SkillsCommand, DownloadRebuildsTheSkillDirectory) {
    VLX_SKIP_UNLESS_INSTALLED("unzip");
    auto r = run({"skills", "download", kPage, "skills"});

    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "warning: Skipping external file `site`: only files stored in Vellix are downloaded.\n"
                     "✔ Downloaded skill to skills/pdf-tools\n");
    fs::path skill = work() / "skills" / "pdf-tools";
    EXPECT_EQ(vlx::test::read_file(skill / "SKILL.md"),
              std::string("---\nname: pdf-tools\ndescription: Fill in PDF forms.\nvellix_page_id: ") + kPage +
                  "\n---\n\n# PDF tools\n\nUse it.\n");
    EXPECT_EQ(vlx::test::list_files(work() / "skills"),
              (std::vector<std::string>{"pdf-tools/SKILL.md", "pdf-tools/notes.txt", "pdf-tools/scripts/run.py"}));
    EXPECT_TRUE(fs::is_directory(skill / "docs"));
    const mode_t mask = ::umask(0);  // the child's, inherited
    ::umask(mask);
    EXPECT_EQ(fs::status(skill).permissions(), fs::perms(0777 & ~mask));  // not the staging directory's 0700
    EXPECT_EQ(vlx::test::read_file(skill / "notes.txt"), "notes\n");
    for (const auto& request : svc.requests()) {
        if (request.path.starts_with("/files/")) {
            EXPECT_FALSE(request.has_header("Authorization"));
            EXPECT_FALSE(request.has_header("Vellix-Version"));
        }
    }
    EXPECT_EQ(vlx::test::list_files(tmp()), std::vector<std::string>{});

    // The round trip: uploading the downloaded skill sends the page's own text back.
    auto upload = run({"skills", "upload", "skills/pdf-tools"});
    ASSERT_EQ(upload.exit_code, 0) << upload.describe();
    EXPECT_EQ(upload.err, "");
    EXPECT_EQ(Json::parse(svc.requests_to("PATCH", page_path("/markdown")).at(0).body)["replace_content"]["new_str"],
              "# PDF tools\n\nUse it.\n");
    EXPECT_EQ(Json::parse(svc.requests_to("PATCH", page_path()).at(0).body)["properties"]["desc"],
              Json::parse(R"({"rich_text":[{"text":{"content":"Fill in PDF forms."},"type":"text"}]})"));
    EXPECT_EQ(unzip_names(uploaded().at(0)), (std::vector<std::string>{"notes.txt", "scripts/run.py"}));

    // Again without --force: refused before anything is written.
    vlx::test::write_file(skill / "local-only.txt", "mine");
    auto again = run({"skills", "download", kPage, "skills"});
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_EQ(again.err, "error: `skills/pdf-tools` already exists.\n  hint: Pass --force to replace the existing "
                         "skill directory.\n");
    EXPECT_EQ(vlx::test::read_file(skill / "local-only.txt"), "mine");

    // With --force the old copy is replaced and no backup stays behind.
    auto forced = run({"skills", "download", kPage, "skills", "--force"});
    ASSERT_EQ(forced.exit_code, 0) << forced.describe();
    EXPECT_EQ(vlx::test::list_files(work() / "skills"),
              (std::vector<std::string>{"pdf-tools/SKILL.md", "pdf-tools/notes.txt", "pdf-tools/scripts/run.py"}));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(work() / "skills")) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"pdf-tools"});

    // A run killed between its two renames: the old copy only in its backup, the new one still
    // staged. The next download puts the old copy back, says so, and clears the staging.
    const fs::path backup = work() / "skills" / ".vlx-skill-backup-Ab12Cd";
    const fs::path staged = work() / "skills" / ".vlx-skill-Zz9Yy8";
    fs::create_directories(backup);
    fs::rename(skill, backup / "pdf-tools");
    vlx::test::write_file(staged / "SKILL.md", "staged");
    for (const fs::path& dir : {backup, staged}) fs::permissions(dir, fs::perms(0700));
    auto after_kill = run({"skills", "download", kPage, "skills"});
    EXPECT_EQ(after_kill.exit_code, 1);
    EXPECT_EQ(after_kill.err, "warning: Restored skills/pdf-tools after an interrupted download.\n"
                              "error: `skills/pdf-tools` already exists.\n  hint: Pass --force to replace the "
                              "existing skill directory.\n");
    EXPECT_EQ(vlx::test::list_files(work() / "skills"),
              (std::vector<std::string>{"pdf-tools/SKILL.md", "pdf-tools/notes.txt", "pdf-tools/scripts/run.py"}));
}

// What a killed run left beside the skill: its backup, whose place the user has taken since, is
// kept under a new name beside it (never over a name already there), and of the directories
// named as staging ones only the download's own leftovers go, whatever their mode.
TEST_F(SkillsCommand, DownloadKeepsWhatAKilledRunLeftThatIsNotItsOwn) {
    const fs::path skills = work() / "skills";
    const fs::path backup = skills / ".vlx-skill-backup-Ab12Cd";
    vlx::test::write_file(backup / "pdf-tools" / "SKILL.md", "old");
    fs::permissions(backup, fs::perms(0700));
    vlx::test::write_file(skills / "pdf-tools" / "SKILL.md", "mine");
    vlx::test::write_file(skills / "pdf-tools.before-download-Ab12Cd" / "notes.txt", "also mine");

    struct Leftover {
        const char* name;
        enum { Dead, Held, Link, OtherUser, NoLockFile } kind;
        bool removed;
    };
    const Leftover leftovers[] = {
        {".vlx-skill-Dead01", Leftover::Dead, true},        {".vlx-skill-Held01", Leftover::Held, false},
        {".vlx-skill-Link01", Leftover::Link, false},       {".vlx-skill-Other1", Leftover::OtherUser, false},
        {".vlx-skill-NoLock", Leftover::NoLockFile, false},
    };
    const fs::path elsewhere = home.root() / "elsewhere";
    std::vector<int> held;
    for (const Leftover& row : leftovers) {
        if (row.kind == Leftover::OtherUser && ::geteuid() != 0) continue;  // only root can hand one over
        const fs::path dir = row.kind == Leftover::Link ? elsewhere : skills / row.name;
        vlx::test::write_file(dir / "SKILL.md", "staged");
        if (row.kind != Leftover::NoLockFile) vlx::test::write_file(dir / ".vlx-download.lock", "");
        fs::permissions(dir, fs::perms(0755));
        if (row.kind == Leftover::Link) fs::create_directory_symlink(elsewhere, skills / row.name);
        if (row.kind == Leftover::OtherUser) {
            for (const fs::path& p : {dir, dir / "SKILL.md", dir / ".vlx-download.lock"}) {
                ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
            }
        }
        if (row.kind == Leftover::Held) {
            held.push_back(::open((dir / ".vlx-download.lock").c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(::flock(held.back(), LOCK_EX | LOCK_NB), 0);
        }
    }

    auto r = run({"skills", "download", kPage, "skills"});
    for (int fd : held) ::close(fd);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "warning: Kept the skill set aside by an interrupted download as "
                     "skills/pdf-tools.before-download-Ab12Cd-2: skills/pdf-tools exists now.\n"
                     "error: `skills/pdf-tools` already exists.\n  hint: Pass --force to replace the existing "
                     "skill directory.\n");
    EXPECT_EQ(vlx::test::read_file(skills / "pdf-tools" / "SKILL.md"), "mine");
    EXPECT_EQ(vlx::test::read_file(skills / "pdf-tools.before-download-Ab12Cd-2" / "SKILL.md"), "old");
    EXPECT_EQ(vlx::test::read_file(skills / "pdf-tools.before-download-Ab12Cd" / "notes.txt"), "also mine");
    EXPECT_FALSE(fs::exists(backup));
    for (const Leftover& row : leftovers) {
        if (row.kind == Leftover::OtherUser && ::geteuid() != 0) continue;
        EXPECT_EQ(!fs::exists(fs::symlink_status(skills / row.name)), row.removed) << row.name;
    }
    EXPECT_EQ(vlx::test::read_file(elsewhere / "SKILL.md"), "staged");
}

// A forced download killed once its copy has taken the skill's place: the next download removes
// the skill it replaced while that copy is still there unchanged (and gives the copy the mode of
// a new directory), and keeps it, named for what happened, when the copy was changed since or
// something else took its place.
TEST_F(SkillsCommand, AForcedDownloadKilledAfterItsRenamesLeavesNoCopyOfItsOwn) {
    VLX_SKIP_UNLESS_INSTALLED("unzip");
    const fs::path skills = work() / "skills";
    const fs::path skill = skills / "pdf-tools";
    const std::string exists = "error: `skills/pdf-tools` already exists.\n  hint: Pass --force to replace the "
                               "existing skill directory.\n";
    const mode_t mask = ::umask(0);  // the child's, inherited
    ::umask(mask);
    struct Case {
        const char* instant;  // where the forced download is killed
        const char* change;   // what is done to its copy before the next download
        std::string warning;  // the next download's warning, before "<tag>"; empty: none
        std::string rest;     // ... and after it
    };
    const std::vector<Case> cases = {
        {"renamed", "none", "", ""},
        {"recorded", "none", "", ""},
        {"recorded", "file added",
         "warning: Kept the skill replaced by an interrupted download as skills/pdf-tools.before-download-",
         ": the downloaded copy at skills/pdf-tools has changed since.\n"},
        {"renamed", "replaced",
         "warning: Kept the skill set aside by an interrupted download as skills/pdf-tools.before-download-",
         ": skills/pdf-tools exists now.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.instant) + ", " + c.change);
        fs::remove_all(skills);
        make_skill("skills/pdf-tools", "old");
        RunOptions o;
        o.args = {"skills", "download", kPage, "skills", "--force"};
        o.env = env();
        o.env["VLX_TEST_SKILL_KILL_AT"] = c.instant;
        o.cwd = work().string();
        RunResult killed = vlx::test::run(o);
        ASSERT_EQ(killed.signal, SIGKILL) << killed.describe();
        std::string backup;
        for (const auto& e : fs::directory_iterator(skills)) {
            if (e.path().filename().string().starts_with(".vlx-skill-backup-")) backup = e.path().filename().string();
        }
        ASSERT_FALSE(backup.empty());
        ASSERT_TRUE(fs::exists(skill / "scripts/run.py"));  // the new copy is in place
        if (std::string(c.change) == "file added") vlx::test::write_file(skill / "mine.txt", "mine");
        if (std::string(c.change) == "replaced") {
            // Made before the copy goes, so that the new directory cannot reuse its inode.
            fs::rename(skill, skills / "gone");
            vlx::test::write_file(skill / "SKILL.md", "mine");
            fs::remove_all(skills / "gone");
        }

        auto next = run({"skills", "download", kPage, "skills"});
        EXPECT_EQ(next.exit_code, 1) << next.describe();
        const std::string tag = backup.substr(std::string(".vlx-skill-backup-").size());
        const std::string kept = "pdf-tools.before-download-" + tag;
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(skills)) left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        if (c.warning.empty()) {
            EXPECT_EQ(next.err, exists);
            EXPECT_EQ(left, std::vector<std::string>{"pdf-tools"});
            EXPECT_EQ(fs::status(skill).permissions(), fs::perms(0777 & ~mask));
        } else {
            EXPECT_EQ(next.err, c.warning + tag + c.rest + exists);
            EXPECT_EQ(left, (std::vector<std::string>{"pdf-tools", kept}));
            EXPECT_EQ(vlx::test::read_file(skills / kept / "SKILL.md"), "old");
        }
    }
}

TEST_F(SkillsCommand, DownloadRefusesWhatACraftedArchiveHolds) {
    svc.on("GET", "/files/archive",
           zip_reply(vlx::test::zip_bytes({{"../escape.txt", "x"},
                                           {"/tmp/vlx-skills-absolute.txt", "x"},
                                           {"SKILL.md", "---\nname: evil\n---\n"},
                                           vlx::test::tar_symlink("link", "/etc/passwd"),
                                           {"notes.txt", "from the archive"},
                                           {"ok/file.txt", "ok"}})));
    serve_page(R"([{"type":"file","name":"skill-files.zip","file":{"url":")" + svc.url("/files/archive") +
                   R"("}},{"type":"file","name":"notes.txt","file":{"url":")" + svc.url("/files/notes") +
                   R"("}},{"type":"file","name":"SKILL.md","file":{"url":")" + svc.url("/files/notes") + R"("}}])",
               "Évian Helper!", std::string(1025, 'd'));

    auto r = run({"skills", "download", kPage});

    ASSERT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.err,
              "warning: The skill description exceeds 1024 characters; `vlx skills upload` will refuse to push it "
              "back until it is shortened.\n"
              "warning: Skipping archive entry `../escape.txt`: its path is unsafe.\n"
              "warning: Skipping archive entry `/tmp/vlx-skills-absolute.txt`: its path is unsafe.\n"
              "warning: Skipping archive entry `SKILL.md`: it would overwrite SKILL.md.\n"
              "warning: Skipping archive entry `link`: it is not a regular file or directory.\n"
              "warning: Skipping attachment `notes.txt`: another attachment already wrote that file.\n"
              "warning: Skipping attachment `SKILL.md`: its name cannot be written next to SKILL.md.\n"
              "✔ Downloaded skill to ./vian-helper\n");
    EXPECT_EQ(vlx::test::list_files(work()),
              (std::vector<std::string>{"vian-helper/SKILL.md", "vian-helper/notes.txt", "vian-helper/ok/file.txt"}));
    EXPECT_EQ(vlx::test::read_file(work() / "vian-helper" / "notes.txt"), "from the archive");
    EXPECT_TRUE(vlx::test::read_file(work() / "vian-helper" / "SKILL.md").starts_with("---\nname: vian-helper\n"));
    EXPECT_FALSE(fs::exists(home.root() / "escape.txt"));
    EXPECT_FALSE(fs::exists("/tmp/vlx-skills-absolute.txt"));
}

TEST_F(SkillsCommand, DownloadFailuresLeaveNothingBehind) {
    svc.on("GET", "/v1/pages/" + std::string(kPage) + "/markdown",
           Reply::json(200, R"({"markdown":"partial","truncated":true})"));
    auto truncated = run({"skills", "download", kPage});
    EXPECT_EQ(truncated.exit_code, 5);
    EXPECT_EQ(truncated.err, std::string("error: Page content was truncated; refusing to write an incomplete "
                                         "SKILL.md.\n  hint: Inspect `unknown_block_ids` with `vlx pages get ") +
                                 kPage + " --json`.\n");

    svc.on("GET", "/v1/pages/" + std::string(kPage) + "/markdown",
           Reply::json(200, R"({"markdown":"# Body\n","truncated":false})"));
    svc.on("GET", "/files/notes", Reply::text(404, "gone"));
    auto failed = run({"skills", "download", kPage, "out"});
    EXPECT_EQ(failed.exit_code, 5);
    // Named where it would have gone (the archive by its attachment name), never by a staging
    // or temporary directory.
    EXPECT_EQ(failed.err, "error: Failed to download out/pdf-tools/notes.txt (HTTP 404).\n");
    svc.on("GET", "/files/notes", Reply::text(200, "notes\n"));
    svc.on("GET", "/files/archive", Reply::text(500, "down"));
    auto archive_failed = run({"skills", "download", kPage, "out"});
    EXPECT_EQ(archive_failed.exit_code, 5);
    EXPECT_EQ(archive_failed.err, "error: Failed to download skill-files.zip (HTTP 500).\n");
    EXPECT_EQ(vlx::test::list_files(work()), std::vector<std::string>{});  // staging removed
    EXPECT_EQ(vlx::test::list_files(tmp()), std::vector<std::string>{});

    svc.on("GET", page_path(), Reply::json(200, R"({"object":"page","parent":{"type":"page_id","page_id":"p"}})"));
    auto not_skill = run({"skills", "download", kPage});
    EXPECT_EQ(not_skill.exit_code, 1);
    EXPECT_EQ(not_skill.err, std::string("error: Page `") + kPage +
                                 "` is not in a database, so it is not a skill.\n  hint: Skills are pages in a skills "
                                 "database (Description and Files properties).\n");
}

// An attachment has a download limit (4 MiB under the test hook): past it the download ends with
// the limit named, leaves no file and holds none of it in memory.
TEST_F(SkillsCommand, AnAttachmentPastItsLimitEndsTheDownload) {
    auto limited_run = [&](std::vector<std::string> args) {
        fs::create_directories(work());
        RunOptions o;
        o.args = std::move(args);
        o.env = env();
        o.env["VLX_TEST_REQUEST_LIMITS"] = "sizes";
        o.cwd = work().string();
        o.measure_peak_memory = true;
        return vlx::test::run(o);
    };
    auto baseline = limited_run({"skills", "download", kPage, "first"});
    ASSERT_EQ(baseline.exit_code, 0) << baseline.describe();

    std::vector<vlx::test::Chunk> large;
    for (int i = 0; i < 32; ++i) large.push_back({std::string(1 << 20, 'n'), std::chrono::milliseconds(0)});
    svc.on("GET", "/files/notes", Reply::stream(200, "text/plain", large));
    auto r = limited_run({"skills", "download", kPage, "second"});
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_NE(r.err.find("/notes.txt: the download is larger than 4 MiB"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(work() / "second"));  // the staging and the directory it made removed
    EXPECT_EQ(vlx::test::list_files(tmp()), std::vector<std::string>{});
    EXPECT_LT(r.peak_rss_kib - baseline.peak_rss_kib, 2 * 1024);
}

// An attachment comes on a connection the page's requests left open: one that goes silent after
// its head is named as a stall (under the test hook's one-second window), not a connect time-out.
TEST_F(SkillsCommand, AnAttachmentThatGoesSilentIsNamedAsAStall) {
    svc.on("GET", "/files/notes",
           Reply::stream(200, "text/plain", {{"no", std::chrono::milliseconds(0)}, {"", std::chrono::seconds(60)}}));
    fs::create_directories(work());
    RunOptions o;
    o.args = {"skills", "download", kPage, "out"};
    o.env = env();
    o.env["VLX_TEST_REQUEST_LIMITS"] = "1";
    o.cwd = work().string();
    o.timeout = std::chrono::seconds(30);
    auto r = vlx::test::run(o);
    EXPECT_FALSE(r.timed_out) << r.describe();
    EXPECT_EQ(r.exit_code, 5) << r.describe();
    EXPECT_NE(r.err.find("notes.txt: the transfer stalled: less than 1 byte/s for 1 s"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(work() / "out"));
    const auto requests = svc.requests();
    const auto notes = std::find_if(requests.begin(), requests.end(),
                                    [](const vlx::test::RecordedRequest& q) { return q.path == "/files/notes"; });
    ASSERT_NE(notes, requests.end());
    EXPECT_TRUE(std::any_of(requests.begin(), notes, [&](const vlx::test::RecordedRequest& q) {
        return q.remote_port == notes->remote_port;
    })) << "the attachment came on a new connection";
}

// A data source ID from an answer goes into the path of the next request only when it names one
// segment: one that is empty (the list), is a dot segment or holds a control character is refused,
// and nothing is sent with it.
TEST_F(SkillsCommand, ReturnedDataSourceIdsAreCheckedBeforeAnyRequestWithThem) {
    const std::string no_id = "error: The service answered a data source without an ID.\n";
    const std::string unparsed = "error: Failed to parse the page response\n";
    struct Case {
        std::string data_source_id;
        int exit_code;
        std::string err;
    };
    const Case parents[] = {
        {"", 5, no_id},
        {"..", 1, unparsed},
        {"d\x1b[2J", 1, unparsed},
    };
    for (const Case& c : parents) {
        svc.clear_requests();
        Json page = {{"object", "page"},
                     {"id", kPage},
                     {"parent", {{"type", "data_source_id"}, {"data_source_id", c.data_source_id}}},
                     {"properties", Json::object()}};
        svc.on("GET", page_path(), Reply::json(200, page.dump()));
        auto r = run({"skills", "download", kPage, "out"});
        EXPECT_EQ(r.exit_code, c.exit_code) << c.data_source_id << "\n" << r.describe();
        EXPECT_EQ(r.err, c.err) << c.data_source_id;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(paths_of(""), std::vector<std::string>{"GET " + page_path()}) << c.data_source_id;
        EXPECT_FALSE(fs::exists(work() / "out")) << c.data_source_id;
    }

    // A database whose only data source is no object, or has no ID, names none.
    make_skill("pdf-tools", kSkillMd);
    for (const char* sources : {"[null]", R"([["22222222-2222-4222-8222-222222222222","Skills"]])", R"([{"id":""}])"}) {
        svc.clear_requests();
        svc.on("GET", std::string("/v1/databases/") + kDatabase,
               Reply::json(200, std::string(R"({"data_sources":)") + sources + "}"));
        auto r = run({"skills", "create", kDatabase, "pdf-tools"});
        EXPECT_EQ(r.exit_code, 5) << sources << "\n" << r.describe();
        EXPECT_EQ(r.err, no_id) << sources;
        EXPECT_EQ(paths_of(""), std::vector<std::string>{std::string("GET /v1/databases/") + kDatabase}) << sources;
        EXPECT_EQ(vlx::test::read_file(work() / "pdf-tools" / "SKILL.md"), kSkillMd);
    }
}

TEST_F(SkillsCommand, TheGroupIsAnExperiment) {
    RunOptions o;
    o.args = {"skills", "download", kPage};
    o.env = env();
    o.env.erase("VELLIX_CLI_EXPERIMENTS");
    auto r = vlx::test::run(o);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("unrecognized subcommand 'skills'"), std::string::npos) << r.err;
    EXPECT_EQ(svc.request_count(), 0u);
}

}  // namespace
