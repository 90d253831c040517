// `vlx pages` against the fake service: get (front matter and Markdown, JSON), create under
// each parent kind, edit from --content, standard input and an editor, trash with and without
// --yes, and the errors with their exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fake_service.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace {

using vlx::test::FakeService;
using vlx::test::Reply;
using vlx::test::RunOptions;
using vlx::test::RunResult;
using vlx::test::TempHome;
using Json = nlohmann::json;

// Each test registers canned replies by method and path on the fixture's service, runs the real
// program with an environment that points at it, and then checks the exit status, the output
// streams and the requests the service recorded. Replies must be registered before the run that
// needs them. Recorded requests pile up across runs within a test, so loops clear them before
// counting again. There are two ways to start the program: plainly, optionally with piped input,
// or with standard error on a terminal for editors and prompts. GoogleTest builds a new fixture
// for every test, so the home directory, service and temporary directory are not carried from one
// test to the next.
constexpr const char* kMarkdownPath = "/v1/pages/p1/markdown";
constexpr const char* kPagePath = "/v1/pages/p1";

constexpr const char* kPage = R"({"object":"page","id":"p1","properties":{
  "Name":{"id":"title","type":"title","title":[{"plain_text":"Launch plan"}]},
  "Estimate":{"type":"number","number":3},
  "Tags":{"type":"multi_select","multi_select":[{"name":"a"},{"name":"true"}]},
  "When":{"type":"date","date":{"start":"2024-01-02","end":null}},
  "Notes":{"type":"rich_text","rich_text":[{"plain_text":"two\nlines\u001b"}]},
  "Links":{"type":"relation","relation":[{"id":"r1"}],"has_more":true},
  "Stage":{"type":"select","select":null}}})";

class PagesCommand : public ::testing::Test {
protected:
    // The program is told to use this directory through TMPDIR, and the leftover check lists it,
    // so it has to exist before the first run.
    void SetUp() override { std::filesystem::create_directories(tmp()); }

    std::filesystem::path tmp() const { return home.root() / "tmp"; }

    // A new map is built on each call, so a test can add an editor, change the version or erase
    // the token in its own copy without affecting later runs. Pointing TMPDIR into the temporary
    // home keeps the program's temporary files where the leftover check can see them.
    std::map<std::string, std::string> env() const {
        auto e = home.env();
        e["VELLIX_API_BASE_URL"] = svc.base_url();
        e["VELLIX_API_TOKEN"] = "tok-pages";
        e["VELLIX_API_VERSION"] = "2026-03-11";
        e["TMPDIR"] = tmp().string();
        return e;
    }
    // No value and a blank value for `stdin_data` are different cases: for an edit without
    // `--content`, the first ends in "No Markdown content provided" and a lone newline in
    // "Markdown content cannot be empty".
    RunResult run(std::vector<std::string> args, std::optional<std::string> stdin_data = std::nullopt) {
        return vlx::test::run_vlx(std::move(args), env(), std::move(stdin_data));
    }
    // Standard error (and standard input when asked) on a terminal, as at an interactive shell.
    RunResult run_at_terminal(std::vector<std::string> args, std::map<std::string, std::string> e, bool tty_stdin,
                              std::vector<vlx::test::TerminalStep> script = {}) {
        RunOptions o;
        o.args = std::move(args);
        o.env = std::move(e);
        // Set after the caller's map is moved in, so it wins over any value there. The editor
        // tests compare messages from their first character, and colour sequences would break that
        // match.
        o.env["NO_COLOR"] = "1";
        o.pty_stderr = true;
        o.pty_stdin = tty_stdin;
        o.script = std::move(script);
        return vlx::test::run(o);
    }

    // An editor script at a path with a blank in it; `body` runs with the file as "$f".
    std::string make_editor(const std::string& body) {
        // The path is the same on every call, so a test that needs several editors at once has to
        // write the others to paths of their own. The blank in it means callers must put quotes
        // around the path in VISUAL or EDITOR, or it splits into two words.
        auto path = home.root() / "bin dir" / "my editor";
        // The empty `for f` loop leaves `$f` holding the last argument, which is the file to edit.
        // The script then records its arguments one per line, a copy of the file and the file's
        // mode. All of this comes before `body`, because `body` may overwrite the file or exit
        // early. The record paths sit inside single quotes, so the home path must not contain one.
        vlx::test::write_file(path, "#!/bin/sh\nfor f; do :; done\nprintf '%s\\n' \"$@\" > '" +
                                        (home.root() / "editor-args").string() + "'\ncp \"$f\" '" +
                                        (home.root() / "editor-seen").string() + "'\nstat -c %a \"$f\" > '" +
                                        (home.root() / "editor-mode").string() + "'\n" + body + "\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path.string();
    }

    // Anything listed here after a run is a file the program made under TMPDIR and did not remove.
    std::vector<std::string> leftover_temp_files() const { return vlx::test::list_files(tmp()); }

    TempHome home;
    FakeService svc;
};

TEST_F(PagesCommand, GetPrintsFrontMatterThenTheMarkdownExactly) {
    svc.on("GET", kMarkdownPath, Reply::json(200, R"({"markdown":"# Hi\n\nBody \u001b[31m","truncated":false})"));
    svc.on("GET", kPagePath, Reply::json(200, kPage));

    auto r = run({"pages", "get", "p1"});

    EXPECT_EQ(r.exit_code, 0) << r.describe();
    // Properties come out sorted by name, although the reply starts with `Name`. The tag `true` is
    // quoted so that it stays a string, and the control character in `Notes` is written as `\e`
    // inside double quotes. The same character in the Markdown body passes through raw, and no
    // newline is added after the body.
    EXPECT_EQ(r.out, "---\n"
                     "Estimate: 3\n"
                     "Links:\n"
                     "  items:\n"
                     "  - r1\n"
                     "  has_more: true\n"
                     "Name: Launch plan\n"
                     "Notes: \"two\\nlines\\e\"\n"
                     "Stage: null\n"
                     "Tags:\n"
                     "- a\n"
                     "- 'true'\n"
                     "When:\n"
                     "  end: null\n"
                     "  start: 2024-01-02\n"
                     "---\n"
                     "\n"
                     "# Hi\n\nBody \x1b[31m");
    EXPECT_EQ(r.err, "");
    auto requests = svc.requests();
    // An assertion that stops the test, since the lines below index both entries. The order
    // matters too: the Markdown is fetched before the page, which is what the request counts in
    // the failure cases rest on.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, kMarkdownPath);
    EXPECT_EQ(requests[1].path, kPagePath);
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("Authorization"), "Bearer tok-pages");
        EXPECT_EQ(request.header("Vellix-Version"), "2026-03-11");
        EXPECT_EQ(request.query, "");
    }
}

TEST_F(PagesCommand, GetWarnsAboutTruncationExceptWithJson) {
    svc.on("GET", kMarkdownPath,
           Reply::json(200, R"({"truncated":true,"markdown":"text","unknown_block_ids":["b1"]})"));
    svc.on("GET", kPagePath, Reply::json(200, R"({"properties":{},"id":"p1"})"));

    auto human = run({"pages", "get", "p1"});
    EXPECT_EQ(human.exit_code, 0) << human.describe();
    // A page without properties still gets a front matter block, holding an empty map, so the
    // output keeps its shape.
    EXPECT_EQ(human.out, "---\n{}\n---\n\ntext");
    EXPECT_EQ(human.err,
              "warning: Page content was truncated. Re-run `vlx pages get p1 --json` to inspect `unknown_block_ids` "
              "for follow-up fetches.\n");

    // With `--json` the truncation shows in the answer itself, as `truncated` and
    // `unknown_block_ids`, and standard error stays empty. The two replies are nested under
    // `markdown` and `page` with their keys sorted, whatever order the service sent them in.
    auto json = run({"pages", "get", "p1", "--json"});
    EXPECT_EQ(json.exit_code, 0) << json.describe();
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(json.out, "{\n"
                        "  \"markdown\": {\n"
                        "    \"markdown\": \"text\",\n"
                        "    \"truncated\": true,\n"
                        "    \"unknown_block_ids\": [\n"
                        "      \"b1\"\n"
                        "    ]\n"
                        "  },\n"
                        "  \"page\": {\n"
                        "    \"id\": \"p1\",\n"
                        "    \"properties\": {}\n"
                        "  }\n"
                        "}\n");
}

TEST_F(PagesCommand, GetFailures) {
    struct Case {
        std::string name;
        Reply markdown;
        Reply page;
        std::vector<std::string> extra;
        int exit_code;
        std::string err_start;
        // How far the command got before it gave up. A refused or unparseable Markdown answer
        // stops it after 1 request, so the page is not asked for. An answer that parses but lacks
        // `markdown` is reported only after both fetches, hence 2.
        std::size_t requests;
    };
    // The exit statuses fall into three groups here: 4 when the token is refused, 5 when the
    // service refuses otherwise or its answer lacks a needed member, and 1 when the answer is not
    // JSON.
    std::vector<Case> cases = {
        {"not found",
         Reply::json(404, R"({"code":"object_not_found","message":"No such page"})"),
         Reply::json(200, kPage),
         {},
         5,
         "error: Public API request failed (404 Not Found object_not_found): No such page\n",
         1},
        {"unauthorized",
         Reply::json(401, R"({"code":"unauthorized","message":"bad token"})"),
         Reply::json(200, kPage),
         {},
         4,
         "error: Public API request failed: bad token\n  hint: Set VELLIX_API_TOKEN, or run `vlx login`",
         1},
        {"markdown not JSON",
         Reply::text(200, "<html>"),
         Reply::json(200, kPage),
         {},
         1,
         "error: Failed to parse the page markdown response\n",
         1},
        {"no markdown text",
         Reply::json(200, R"({"markdown":5})"),
         Reply::json(200, kPage),
         {},
         5,
         "error: Page markdown response did not include `markdown`.\n",
         2},
        {"no properties",
         Reply::json(200, R"({"markdown":"x"})"),
         Reply::json(200, R"({"properties":[]})"),
         {},
         5,
         "error: Page response did not include `properties`.\n",
         2},
        {"page not JSON",
         Reply::json(200, R"({"markdown":"x"})"),
         Reply::text(200, ""),
         {"--json"},
         1,
         "error: Failed to parse the page response\n",
         2},
    };
    for (const auto& c : cases) {
        svc.clear_requests();
        // The same two routes are registered again for every case, so the loop depends on the
        // newest reply replacing the earlier one.
        svc.on("GET", kMarkdownPath, c.markdown);
        svc.on("GET", kPagePath, c.page);
        std::vector<std::string> args = {"pages", "get", "p1"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto r = run(args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.name << "\n" << r.describe();
        EXPECT_EQ(r.out, "") << c.name;
        // `rfind` with position 0 can match only at the start, so this is a prefix test. It lets a
        // case list just the opening of a message, as the unauthorized one does by stopping
        // partway through its hint.
        EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << c.name << "\n" << r.err;
        EXPECT_EQ(svc.request_count(), c.requests) << c.name;
    }
    // With --json the same answers without `markdown` and `properties` print fine.
    svc.on("GET", kMarkdownPath, Reply::json(200, R"({"truncated":"true"})"));
    svc.on("GET", kPagePath, Reply::json(200, R"({"id":"p1"})"));
    auto json = run({"pages", "get", "p1", "--json"});
    EXPECT_EQ(json.exit_code, 0) << json.describe();
    EXPECT_EQ(Json::parse(json.out), Json::parse(R"({"markdown":{"truncated":"true"},"page":{"id":"p1"}})"));
}

TEST_F(PagesCommand, PageIdsCannotReachOtherPaths) {
    // Every method and path gets a good answer, so a badly built path would not fail by itself;
    // the recorded paths have to be compared.
    svc.on_regex("*", ".*", Reply::json(200, R"({"markdown":"x","properties":{}})"));

    auto encoded = run({"pages", "get", "../databases/d1?x#y"});
    EXPECT_EQ(encoded.exit_code, 0) << encoded.describe();
    auto requests = svc.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The whole ID stays one path segment: `/` becomes `%2F`, `?` becomes `%3F` and `#` becomes
    // `%23`, while the dots are left alone. The query and fragment marks therefore cannot cut the
    // path short.
    EXPECT_EQ(requests[0].path, "/v1/pages/..%2Fdatabases%2Fd1%3Fx%23y/markdown");
    EXPECT_EQ(requests[1].path, "/v1/pages/..%2Fdatabases%2Fd1%3Fx%23y");

    // Percent-encoding leaves these IDs as they are, yet `.` and `..` have a special meaning as
    // path segments and an empty ID names no page. They are refused as usage errors with status 2.
    for (std::string id : {"..", ".", ""}) {
        auto refused = run({"pages", "trash", id, "--yes"});
        EXPECT_EQ(refused.exit_code, 2) << refused.describe();
        EXPECT_EQ(refused.err.rfind("error: Invalid page ID `" + id + "`.\n", 0), 0u) << refused.err;
    }
    // Still the 2 requests of the encoded run above, so the three refusals sent nothing.
    EXPECT_EQ(svc.request_count(), 2u);
}

TEST_F(PagesCommand, CreateUnderEachParentKind) {
    svc.on("POST", "/v1/pages", Reply::json(201, R"({"object":"page","id":"new-1","url":"https://x.test/new-1"})"));
    struct Case {
        std::string parent;
        std::string key;
        std::string id;
    };
    // The kind is matched without regard to case and blanks around the ID are dropped, so
    // `DATABASE: d-1 ` gives `d-1`. Only the first colon separates kind from ID:
    // `data_source:ds:2` gives the ID `ds:2`.
    for (const auto& c : std::vector<Case>{{"page:abc", "page_id", "abc"},
                                           {"DATABASE: d-1 ", "database_id", "d-1"},
                                           {"data_source:ds:2", "data_source_id", "ds:2"}}) {
        svc.clear_requests();
        // Of the front matter, only `title` is sent, as a title property; `other` is dropped. The
        // blank line after the closing `---` goes as well, so the Markdown sent is exactly `#
        // Body\n`.
        auto r = run({"pages", "create", "--parent", c.parent}, "---\ntitle: Launch\nother: x\n---\n\n# Body\n");
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        EXPECT_EQ(r.out, "new-1\n");
        auto requests = svc.requests_to("POST", "/v1/pages");
        ASSERT_EQ(requests.size(), 1u);
        // Both sides are parsed before comparing, so key order and spacing in the request do not
        // matter.
        EXPECT_EQ(Json::parse(requests[0].body),
                  Json::parse(R"({"markdown":"# Body\n","parent":{")" + c.key + R"(":")" + c.id +
                              R"("},"properties":{"title":{"title":[{"text":{"content":"Launch"},"type":"text"}]}}})"));
        EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    }

    // No parent, the content from --content, the whole answer as JSON.
    svc.clear_requests();
    auto json = run({"pages", "create", "--content", "# Only body", "--json"});
    EXPECT_EQ(json.exit_code, 0) << json.describe();
    EXPECT_EQ(json.out, "{\n  \"id\": \"new-1\",\n  \"object\": \"page\",\n  \"url\": \"https://x.test/new-1\"\n}\n");
    EXPECT_EQ(svc.requests().at(0).body, R"({"markdown":"# Only body"})");

    // A title alone makes a page with an empty body.
    svc.clear_requests();
    // The title is what makes the empty body acceptable: front matter without one is refused in
    // the input error cases below.
    auto title_only = run({"pages", "create", "--content=---\ntitle: Just a title\n---\n", "--plain"});
    EXPECT_EQ(title_only.exit_code, 0) << title_only.describe();
    EXPECT_EQ(Json::parse(svc.requests().at(0).body)["markdown"], "");

    // An answer without an ID prints an empty line in plain mode.
    svc.on("POST", "/v1/pages", Reply::json(200, R"({"object":"page"})"));
    EXPECT_EQ(run({"pages", "create", "--content", "x"}).out, "\n");
}

// `pages get` prints front matter first; what it prints goes back in as the value of --content.
TEST_F(PagesCommand, ContentMayBeginWithHyphens) {
    svc.on("POST", "/v1/pages", Reply::json(201, R"({"object":"page","id":"new-1"})"));
    struct Case {
        std::string content;
        std::string body;
    };
    // Each value could be taken for an option, and `--` alone commonly marks the end of options.
    // All of them must reach the page as the content that follows `--content`, the last as the
    // literal text `--`.
    for (const auto& c : std::vector<Case>{
             {"---\ntitle: Hello\n---\n",
              R"({"markdown":"","properties":{"title":{"title":[{"text":{"content":"Hello"},"type":"text"}]}}})"},
             {"- item", R"({"markdown":"- item"})"},
             {"--", R"({"markdown":"--"})"},
         }) {
        svc.clear_requests();
        auto r = run({"pages", "create", "--content", c.content});
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        EXPECT_EQ(r.out, "new-1\n");
        auto requests = svc.requests_to("POST", "/v1/pages");
        ASSERT_EQ(requests.size(), 1u) << c.content;
        EXPECT_EQ(Json::parse(requests[0].body), Json::parse(c.body));
    }
}

TEST_F(PagesCommand, MarkdownInputErrorsSendNothing) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> stdin_data;
        std::string err;
    };
    // The third case is refused although the piped input is just a newline: having two sources is
    // the error, whatever they hold. The two front matter cases differ in their hints because a
    // title can stand in for content when creating a page but not when editing one. The last input
    // is not valid UTF-8.
    std::vector<Case> cases = {
        {{"pages", "create", "--content", " \n\t"},
         std::nullopt,
         "error: Markdown content cannot be empty.\n  hint: Provide non-empty Markdown with `--content` or stdin.\n"},
        {{"pages", "edit", "p1"},
         std::string("\n"),
         "error: Markdown content cannot be empty.\n  hint: Provide non-empty Markdown with `--content` or stdin.\n"},
        {{"pages", "create", "--content", "x"},
         std::string("\n"),
         "error: Markdown content can come from only one source, but got both `--content` and stdin.\n  hint: Use "
         "either `--content '<markdown>'` or redirect stdin, for example: `vlx pages create < page.md`.\n"},
        {{"pages", "edit", "p1"},
         std::nullopt,
         "error: No Markdown content provided.\n  hint: Provide `--content '<markdown>'` or redirect stdin, for "
         "example: `vlx pages edit <page-id> < page.md`.\n"},
        {{"pages", "create"},
         std::string("---\nother: x\n---\n\n"),
         "error: Markdown content is empty after removing the frontmatter block.\n  hint: Add page content below "
         "the closing `---` line, or set a `title` in the frontmatter.\n"},
        {{"pages", "update", "p1"},
         std::string("---\ntitle: T\n---\n"),
         "error: Markdown content is empty after removing the frontmatter block.\n  hint: Add page content below "
         "the closing `---` line.\n"},
        {{"pages", "create"}, std::string("\xff\xfe"), "error: Failed to read Markdown from stdin\n"},
    };
    for (const auto& c : cases) {
        auto r = run(c.args, c.stdin_data);
        // The expected status is derived from the message: input that could not be read gives 1,
        // and every other case gives 5.
        int expected = c.err.find("Failed to read") != std::string::npos ? 1 : 5;
        EXPECT_EQ(r.exit_code, expected) << r.describe();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    // No reply is registered in this test, and the count shows that each input was turned down
    // before the service was contacted.
    EXPECT_EQ(svc.request_count(), 0u);
}

TEST_F(PagesCommand, EditFromContentAndStdinNeverFetches) {
    svc.on("PATCH", kMarkdownPath, Reply::json(200, R"({"object":"page","id":"p1"})"));

    // The flag adds `allow_deleting_content` to the request. Without it the member is left out
    // rather than sent as false, as the second body below shows.
    auto content = run({"pages", "edit", "p1", "--content", "# New\n", "--allow-deleting-content"});
    EXPECT_EQ(content.exit_code, 0) << content.describe();
    EXPECT_EQ(content.out, "p1\n");

    // `update` works as another name for `edit`. The front matter is stripped and its title is not
    // sent, since an edit replaces content only.
    auto piped = run({"pages", "update", "p1", "--json"}, "---\ntitle: ignored\n---\n\nfrom stdin\n");
    EXPECT_EQ(piped.exit_code, 0) << piped.describe();
    EXPECT_EQ(piped.out, "{\n  \"id\": \"p1\",\n  \"object\": \"page\"\n}\n");

    auto requests = svc.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "PATCH");
    EXPECT_EQ(requests[0].body,
              R"({"replace_content":{"allow_deleting_content":true,"new_str":"# New\n"},"type":"replace_content"})");
    EXPECT_EQ(requests[1].body, R"({"replace_content":{"new_str":"from stdin\n"},"type":"replace_content"})");
}

TEST_F(PagesCommand, EditThroughTheEditorSplitLikeAShell) {
    svc.on("GET", kMarkdownPath, Reply::json(200, R"({"markdown":"# Current\n","truncated":false})"));
    svc.on("PATCH", kMarkdownPath, Reply::json(200, R"({"id":"p1"})"));
    // The backslashes are doubled for C++, so the script's own `printf` sees `\n` and makes the
    // line breaks. The `--` is needed because the format starts with hyphens and could otherwise
    // be read as options.
    std::string editor = make_editor("printf -- '---\\ntitle: x\\n---\\n\\n# Edited\\n' > \"$f\"");
    auto e = env();
    // The value exercises shell word splitting: the quoted path with its blank stays one word,
    // `"two words"` arrives as one argument, and `#comment` is dropped.
    e["VISUAL"] = "'" + editor + "' --wait \"two words\" #comment";
    // `false` exits with a failure status, so the run can succeed only if VISUAL is preferred over
    // EDITOR.
    e["EDITOR"] = "false";

    auto r = run_at_terminal({"pages", "edit", "p1", "--plain"}, e, true);

    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, "p1\n");
    auto args = home.read("editor-args");
    // The file to edit comes last, after the editor's own arguments. Its random part cannot be
    // predicted, so the name is checked by prefix, total length and ending: 6 random characters
    // plus the 4 of `.md` and the newline.
    std::string prefix = "--wait\ntwo words\n" + tmp().string() + "/.tmp";
    EXPECT_EQ(args.rfind(prefix, 0), 0u) << args;
    EXPECT_EQ(args.size(), prefix.size() + 6 + 4) << args;  // six random characters, ".md", "\n"
    EXPECT_EQ(args.substr(args.size() - 4), ".md\n");
    EXPECT_EQ(home.read("editor-seen"), "# Current\n");
    // The temporary file holds page content, so it must be readable and writable by its owner
    // alone while the editor is open.
    EXPECT_EQ(home.read("editor-mode"), "600\n");
    EXPECT_TRUE(leftover_temp_files().empty());
    auto patches = svc.requests_to("PATCH", kMarkdownPath);
    ASSERT_EQ(patches.size(), 1u);
    // Front matter typed in the editor is stripped just as it is for piped input, leaving only `#
    // Edited\n`.
    EXPECT_EQ(patches[0].body, R"({"replace_content":{"new_str":"# Edited\n"},"type":"replace_content"})");
    EXPECT_EQ(svc.requests().at(0).method, "GET");
}

TEST_F(PagesCommand, CreateOpensTheEditorWhenNothingIsPiped) {
    svc.on("POST", "/v1/pages", Reply::json(200, R"({"id":"new-2"})"));
    auto e = env();
    e["EDITOR"] = "'" + make_editor("printf 'typed' > \"$f\"") + "'";

    // Standard input is not a terminal here, only standard error is, and the editor still opens.
    // With no page to fetch, it starts on an empty file.
    auto r = run_at_terminal({"pages", "create"}, e, false);

    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, "new-2\n");
    EXPECT_EQ(home.read("editor-seen"), "");
    EXPECT_EQ(svc.requests().at(0).body, R"({"markdown":"typed"})");
    EXPECT_TRUE(leftover_temp_files().empty());
}

TEST_F(PagesCommand, EditorFailuresLeaveNoTemporaryFile) {
    svc.on("GET", kMarkdownPath, Reply::json(200, R"({"markdown":"# Current\n"})"));
    const std::string hint = "\n  hint: Set $VISUAL or $EDITOR to your preferred editor.\n";
    std::string failing = make_editor("exit 3");
    std::string killed_editor = (home.root() / "killed").string();
    // `$$` is the script's own process ID, so the editor dies from a signal and has no exit status
    // to report, which needs a message of its own.
    vlx::test::write_file(killed_editor, "#!/bin/sh\nkill -KILL $$\n");
    std::filesystem::permissions(killed_editor, std::filesystem::perms::owner_all);
    std::string unchanged = (home.root() / "unchanged").string();
    vlx::test::write_file(unchanged, "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(unchanged, std::filesystem::perms::owner_all);
    std::string emptied = (home.root() / "emptied").string();
    // The script leaves a blank and a newline in the file, so the case shows that content made up
    // of whitespace counts as empty.
    vlx::test::write_file(emptied, "#!/bin/sh\nfor f; do :; done\nprintf ' \\n' > \"$f\"\n");
    std::filesystem::permissions(emptied, std::filesystem::perms::owner_all);

    struct Case {
        std::optional<std::string> visual;
        std::optional<std::string> editor;
        int exit_code;
        std::string err_start;
    };
    // An empty VISUAL still takes precedence: with `emptied` in EDITOR the run complains about the
    // empty command instead of falling back. Messages quote the variable as it was set, including
    // its quotes. Failing to launch the editor gives status 1, while the other failures give 5.
    std::vector<Case> cases = {
        {"'" + failing + "'", std::nullopt, 5, "error: Editor `'" + failing + "'` exited with status 3." + hint},
        {killed_editor, std::nullopt, 5, "error: Editor `" + killed_editor + "` exited with a signal." + hint},
        {unchanged, std::nullopt, 5, "error: Aborted — no changes made in editor.\n"},
        {std::nullopt, emptied, 5, "error: Aborted — editor content is empty.\n"},
        {"", emptied, 5,
         "error: Editor command cannot be empty.\n  hint: Set $VISUAL or $EDITOR to your preferred editor, for example "
         "`vim` or `code --wait`.\n"},
        {"'unclosed", std::nullopt, 5,
         "error: Failed to parse editor command `'unclosed`.\n  hint: Set $VISUAL or $EDITOR to a valid shell-style "
         "command, for example `code --wait`.\n"},
        {"vlx-no-such-editor --wait", std::nullopt, 1, "error: Failed to launch editor `vlx-no-such-editor --wait`\n"},
    };
    for (const auto& c : cases) {
        auto e = env();
        if (c.visual) e["VISUAL"] = *c.visual;
        if (c.editor) e["EDITOR"] = *c.editor;
        auto r = run_at_terminal({"pages", "edit", "p1"}, e, true);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.describe();
        std::string err = r.err;
        // A terminal normally turns each newline into a carriage return and a newline. Removing
        // the carriage returns lets the multi-line messages match.
        for (std::size_t at; (at = err.find('\r')) != std::string::npos;) err.erase(at, 1);
        EXPECT_EQ(err.rfind(c.err_start, 0), 0u) << err;
        EXPECT_TRUE(leftover_temp_files().empty());
    }
    // Checked once for all cases: none of the failed edits may have saved anything to the page.
    EXPECT_TRUE(svc.requests_to("PATCH", kMarkdownPath).empty());
}

TEST_F(PagesCommand, TrashWithAndWithoutConfirmation) {
    svc.on("PATCH", kPagePath, Reply::json(200, R"({"id":"p1","in_trash":true})"));

    // With no terminal to ask on and no `--yes`, the command must fail rather than assume an
    // answer, and the page must stay untouched.
    auto scripted = run({"pages", "trash", "p1"});
    EXPECT_EQ(scripted.exit_code, 1) << scripted.describe();
    EXPECT_EQ(scripted.err,
              "error: Cannot confirm in a non-interactive environment.\n  hint: Use --yes to skip the confirmation "
              "prompt.\n");
    EXPECT_EQ(svc.request_count(), 0u);

    auto yes = run({"pages", "trash", "p1", "--yes"});
    EXPECT_EQ(yes.exit_code, 0) << yes.describe();
    EXPECT_EQ(yes.out, "");
    EXPECT_EQ(yes.err, "✔ Page trashed\n");
    auto old_version = env();
    // One day before the version the fixture sets. The request body depends on it: `2026-03-11`
    // sends `in_trash`, and `2026-03-10` sends `archived`.
    old_version["VELLIX_API_VERSION"] = "2026-03-10";
    auto archived = vlx::test::run_vlx({"pages", "trash", "p1", "--yes"}, old_version);
    EXPECT_EQ(archived.exit_code, 0) << archived.describe();
    auto requests = svc.requests_to("PATCH", kPagePath);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, R"({"in_trash":true})");
    EXPECT_EQ(requests[1].body, R"({"archived":true})");

    // Saying no is a normal outcome with status 0. The count stays at the 2 requests made with
    // `--yes`, and the accepted run below brings it to 3.
    auto declined =
        run_at_terminal({"pages", "trash", "p1"}, env(), true, {vlx::test::type_when("Trash page p1?", "n")});
    EXPECT_EQ(declined.exit_code, 0) << declined.describe();
    EXPECT_EQ(declined.out, "");
    EXPECT_EQ(svc.requests_to("PATCH", kPagePath).size(), 2u);

    auto accepted =
        run_at_terminal({"pages", "trash", "p1"}, env(), true, {vlx::test::type_when("Trash page p1?", "y")});
    EXPECT_EQ(accepted.exit_code, 0) << accepted.describe();
    // Standard error is on the terminal in this run, so the message is looked for in the terminal
    // transcript, among the prompt and the typed answer.
    EXPECT_NE(accepted.terminal.find("Page trashed"), std::string::npos) << accepted.terminal;
    EXPECT_EQ(svc.requests_to("PATCH", kPagePath).size(), 3u);
}

TEST_F(PagesCommand, SignInAndConfirmationFailures) {
    auto e = env();
    e.erase("VELLIX_API_TOKEN");
    auto no_token = vlx::test::run_vlx({"pages", "get", "p1"}, e);
    EXPECT_EQ(no_token.exit_code, 4) << no_token.describe();
    EXPECT_EQ(no_token.err.rfind("error: No workspace selected.\n", 0), 0u) << no_token.err;

    // `\x03` is what Ctrl-C types. Unlike an answer of `n`, it counts as a failure to read the
    // confirmation and ends with status 1, but it likewise sends nothing.
    auto interrupted =
        run_at_terminal({"pages", "trash", "p1"}, env(), true, {vlx::test::type_when("Trash page p1?", "\x03")});
    EXPECT_EQ(interrupted.exit_code, 1) << interrupted.describe();
    EXPECT_NE(interrupted.terminal.find("error: Failed to read confirmation"), std::string::npos)
        << interrupted.terminal;
    EXPECT_EQ(svc.request_count(), 0u);
}

TEST_F(PagesCommand, HelpAndUsage) {
    auto help = run({"pages", "get", "--help"});
    EXPECT_EQ(help.exit_code, 0) << help.describe();
    std::string ending = "  XDG_CONFIG_HOME             XDG base directory for config/auth state (fallback)\n";
    // Guards the subtraction below: with a shorter help text the unsigned difference would wrap
    // around and `substr` would throw instead of the test reporting a plain failure.
    ASSERT_GE(help.out.size(), ending.size());
    EXPECT_EQ(help.out.substr(help.out.size() - ending.size()), ending);
    EXPECT_NE(help.out.find("Scope:"), std::string::npos);

    // `update` is accepted as a command, as the edit tests show, but the group's help must not
    // list it.
    auto group = run({"pages", "--help"});
    EXPECT_EQ(group.out.find("update"), std::string::npos);
    EXPECT_NE(group.out.find("Edit a page's content from Markdown"), std::string::npos);

    // Leaving out the subcommand is a usage error with status 2, and the long help sections must
    // not spill onto standard error.
    auto bare = run({"pages"});
    EXPECT_EQ(bare.exit_code, 2);
    EXPECT_EQ(bare.err.find("Scope:"), std::string::npos);

    auto both = run({"pages", "create", "--json", "--plain"});
    EXPECT_EQ(both.exit_code, 2);
    // An unknown parent kind is caught while the arguments are read, so it gives the usage status
    // 2 and lists the accepted forms.
    auto bad_parent = run({"pages", "create", "--parent", "block:1"});
    EXPECT_EQ(bad_parent.exit_code, 2);
    EXPECT_NE(
        bad_parent.err.find("Unsupported parent kind. Use one of: `page:<id>`, `database:<id>`, `data-source:<id>`."),
        std::string::npos)
        << bad_parent.err;
    EXPECT_EQ(svc.request_count(), 0u);
}

}  // namespace
