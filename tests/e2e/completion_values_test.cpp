// Value completion from the completion caches in the real shells (through the
// registration scripts) and through the PowerShell payload protocol: workflow
// keys, webhook keys, workspaces, API paths and methods, request-body files, Kelt
// tables, views and cluster sizes, and template IDs. Nothing here has a service to
// talk to.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/installed.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "util/base64.h"
#include "util/siphash.h"

namespace vlx::test {
namespace {

constexpr const char* kWorker = "0a1b2c3d-0000-4000-8000-000000000001";
constexpr const char* kWorkspace = "0f8fad5b-d9cb-469f-a165-70867728950e";
// A workspace whose cached tables all have IDs that no shell may be offered.
constexpr const char* kHostileWorkspace = "0f8fad5b-d9cb-469f-a165-70867728950f";
constexpr const char* kRunId = "5d1c0e2f-3a4b-4c6d-9e8f-001122334455";
constexpr const char* kAttemptId = "aaaaaaaa-0000-4000-8000-000000000001";
// The documentation host: nothing listens there.
constexpr const char* kDocsBase = "http://127.0.0.1:9";

// Where the program keeps the OpenAPI description of a documentation host: the name holds
// SipHash-1-3 (keys 0) of the base URL followed by one 0xFF byte.
std::string openapi_cache_file(const std::string& docs_base) {
    char name[40];
    std::snprintf(name, sizeof name, "openapi-%016" PRIx64 ".json", siphash13(docs_base + '\xff'));
    return std::string("vellix/cache/public-api/") + name;
}

// Paths and summaries of a hostile service: escape sequences (a clipboard write, a screen clear,
// a hyperlink), C1 controls, BEL and DEL. Only /v1/evil/report may be offered, its help scrubbed.
constexpr const char* kHostilePaths =
    R"("/v1/evil/\u001b]52;c;SGVsbG8=\u0007": {"get": {"summary": "Clipboard"}},)"
    R"("/v1/evil/\u001b[2J": {"get": {"summary": "Clear"}},)"
    R"("/v1/evil/\u009b31m": {"get": {"summary": "C1"}},)"
    R"("/v1/evil/del\u007f": {"get": {"summary": "Del"}},)"
    R"("/v1/evil/report": {"get": {"summary": "Report \u001b]8;;http://evil/\u001b\\link\u001b]8;;\u001b\\ \u0007\u009b\u007f"}},)";

// Tables of a hostile service: a title full of escapes beside a plain ID, and IDs made of them.
constexpr const char* kHostileTitleTable =
    R"({"id":"t-evil","name":"evil","title":"Evil \u001b]52;c;SGVsbG8=\u0007 \u009b2J \u007f",)"
    R"("physicalName":"evil","status":"active","updatedAt":"2026-01-01T00:00:00Z"})";
constexpr const char* kHostileIdTables =
    R"([{"id":"t-\u001b]52;c;SGVsbG8=\u0007","name":"a","title":"A","physicalName":"a","status":"active",)"
    R"("updatedAt":"2026-01-01T00:00:00Z"},)"
    R"({"id":"t-\u009b2J","name":"b","title":"B","physicalName":"b","status":"active","updatedAt":"2026-01-01T00:00:00Z"},)"
    R"({"id":"t-\u007f","name":"c","title":"C","physicalName":"c","status":"active","updatedAt":"2026-01-01T00:00:00Z"},)"
    R"({"id":"t-two\nlines","name":"d","title":"D","physicalName":"d","status":"active",)"
    R"("updatedAt":"2026-01-01T00:00:00Z"}])";

// The line being completed, the candidates it must give (as values) and the workspace.
struct Case {
    std::string line;
    std::vector<std::string> values;
    std::string workspace = kWorkspace;
};

class CompletionValues : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string w = kWorker;
        home_.write("project/app.json", R"({"version":"1","environment":"dev","workerId":")" + w + R"("})");
        home_.write("project/workers.json", R"({"version":"1","environment":"prod","workerId":")" + w + R"("})");
        home_.write("project/body.json", "{}");
        home_.write("vellix/workspaces.json",
                    std::string(R"({"version":"1","environments":{"dev":{"ws-1":{"id":"ws-1","name":"Team"}}}})"));
        home_.write("vellix/cache/apps/workflow-keys-dev-" + w + ".json", R"(["deploy-site","nightly"])");
        home_.write("vellix/cache/apps/workflow-keys-prod-" + w + ".json", R"(["prod-only"])");
        home_.write("vellix/cache/apps/manual-workflow-keys-dev-" + w + ".json", R"(["nightly"])");
        home_.write("vellix/cache/apps/workflow-run-ids-dev-" + w + ".json", std::string("[\"") + kRunId + "\"]");
        home_.write("vellix/cache/apps/workflow-attempt-run-ids-dev-" + w + ".json",
                    std::string("[\"") + kAttemptId + "\"]");
        home_.write("vellix/cache/workers/webhook-keys-prod-" + w + ".json", R"(["github","stripe"])");
        home_.write(
            "vellix/cache/workers/cookbook-catalog.json",
            R"({"version":1,"recipes":[{"id":"worker-hello","path":"p","kind":"worker-basic","status":"ready"},)"
            R"({"id":"block-chart","path":"p","kind":"worker-custom-block","status":"ready"}]})");
        const std::string ws = kWorkspace;
        home_.write(
            "vellix/cache/kelt/tables-" + ws + ".json",
            std::string("[") + kHostileTitleTable +
                R"(,{"id":"t-orders","name":"orders","title":"Orders","physicalName":"orders","status":"active",)"
                R"("updatedAt":"2026-01-01T00:00:00Z"}])");
        home_.write(std::string("vellix/cache/kelt/tables-") + kHostileWorkspace + ".json", kHostileIdTables);
        home_.write("vellix/cache/kelt/catalog-prod-" + ws + ".json",
                    R"([{"id":"v-1","name":"daily","title":"Daily","kind":"view"},)"
                    R"({"id":"t-orders","name":"orders","title":"","kind":"table"}])");
        home_.write("vellix/cache/kelt/cluster-sizes-prod-" + ws + ".json", R"(["VLX_10","VLX_20"])");
        std::string description = read_file(std::string(VLX_TEST_DATA_DIR) + "/openapi/small.json");
        description.insert(description.find("\"paths\": {") + 10, kHostilePaths);
        home_.write(openapi_cache_file(kDocsBase), description);
        home_.write("vellix/config.json", R"({"version":"1","defaultWorkspaceIds":{},"experiments":["apps","kelt"]})");
    }

    std::map<std::string, std::string> env(const std::string& workspace = kWorkspace) const {
        auto e = home_.env();
        e["VELLIX_WORKSPACE_ID"] = workspace;
        // No service exists: any request would fail, and completion must not try one.
        e["VELLIX_API_DOCS_BASE_URL"] = kDocsBase;
        e["VELLIX_BASE_URL"] = "http://127.0.0.1:9";
        return e;
    }
    std::string project() const { return (home_.root() / "project").string(); }

    static std::vector<Case> cases() {
        return {
            {"vlx apps workflows get ", {"deploy-site", "nightly"}},
            {"vlx apps workflows pause --env prod ", {"prod-only"}},
            {"vlx apps workflows trigger ", {"nightly"}},
            {"vlx apps workflows runs list ", {"deploy-site", "nightly"}},
            {"vlx apps workflows runs cancel 5d", {kRunId}},
            {"vlx apps workflows runs logs " + std::string(kRunId) + " --attempt ", {kAttemptId}},
            {"vlx apps link app-1 --workspace-id ", {"ws-1"}},
            {"vlx workers webhooks verification enable s", {"stripe"}},
            {"vlx api /v1/it", {"/v1/items", "/v1/items/search", "/v1/items/{item_id}"}},
            {"vlx api v1/u", {"v1/users/me"}},
            {"vlx api /v1/items/abc -X p", {"PATCH"}},
            {"vlx api /v1/items -X ", {"GET", "POST"}},
            {"vlx api /v1/users --data @", {"@-", "@app.json", "@body.json", "@workers.json"}},
            {"vlx api /v1/ev", {"/v1/evil/report"}},
            {"vlx api v1/evil/", {"v1/evil/report"}},
            {"vlx kelt tables get t", {"t-evil", "t-orders"}},
            {"vlx kelt tables get t", {}, kHostileWorkspace},
            {"vlx kelt views get ", {"daily", "v-1"}},
            {"vlx datasources create-from-kelt ", {"daily", "v-1", "orders", "t-orders"}},
            {"vlx kelt cluster provision --size VLX_", {"VLX_10", "VLX_20"}},
            {"vlx workers new --template w", {"worker-hello"}},
            {"vlx workers customblocks quickstart ", {"block-chart"}},
        };
    }

    // Completion writes nothing: the files are those the test wrote.
    void snapshot() { before_ = home_.files(); }
    void expect_no_new_files() const { EXPECT_EQ(home_.files(), before_); }

    TempHome home_;
    std::vector<std::string> before_;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string first_field(const std::string& line) { return line.substr(0, line.find('\t')); }

// What a shell answered holds no control character but the tabs and line feeds of its format.
void expect_no_controls(const std::string& answer, const std::string& line) {
    for (std::size_t i = 0; i < answer.size(); ++i) {
        auto c = static_cast<unsigned char>(answer[i]);
        bool c1 = c == 0xC2 && i + 1 < answer.size() && static_cast<unsigned char>(answer[i + 1]) <= 0x9F;
        EXPECT_FALSE((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F || c1) << line << ": " << answer;
    }
}

std::string registration(const std::map<std::string, std::string>& env, const std::string& shell) {
    RunOptions o;
    o.args = {"completions", shell};
    o.env = env;
    RunResult r = run(o);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    return r.out;
}

// Every word of the line, the last one possibly empty.
std::vector<std::string> split_line(const std::string& line) {
    std::vector<std::string> words;
    std::string current;
    for (char c : line) {
        if (c == ' ') {
            words.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    words.push_back(current);
    return words;
}

TEST_F(CompletionValues, Bash) {
    VLX_SKIP_UNLESS_INSTALLED("bash");
    home_.write("shell/vlx.bash", registration(env(), "bash"));
    snapshot();
    for (const Case& c : cases()) {
        // readline hands over the whole last word; each answer is one shell word, printed as the
        // command would get it.
        std::string script = "source '" + (home_.root() / "shell/vlx.bash").string() + "'\n" + "COMP_LINE='" + c.line +
                             "'; COMP_POINT=${#COMP_LINE}\n_vlx_complete vlx '" + split_line(c.line).back() +
                             "'\nfor x in \"${COMPREPLY[@]}\"; do eval \"printf '%s\\n' $x\"; done\n";
        RunOptions o;
        o.program = "/usr/bin/bash";
        o.args = {"--norc", "--noprofile", "-c", script};
        o.env = env(c.workspace);
        o.cwd = project();
        RunResult r = run(o);
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        EXPECT_EQ(lines(r.out), c.values) << c.line;
        expect_no_controls(r.out, c.line);
    }
    expect_no_new_files();
}

TEST_F(CompletionValues, Fish) {
    VLX_SKIP_UNLESS_INSTALLED("fish");
    home_.write("shell/vlx.fish", registration(env(), "fish"));
    snapshot();
    for (const Case& c : cases()) {
        RunOptions o;
        o.program = "/usr/bin/fish";
        o.args = {"--no-config", "-c",
                  "source '" + (home_.root() / "shell/vlx.fish").string() + "'; complete -C '" + c.line + "'"};
        o.env = env(c.workspace);
        o.cwd = project();
        RunResult r = run(o);
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        expect_no_controls(r.out, c.line);
        std::vector<std::string> got;
        for (const std::string& l : lines(r.out)) got.push_back(first_field(l));
        std::sort(got.begin(), got.end());
        std::vector<std::string> want = c.values;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.line << "\n" << r.out;
    }
    expect_no_new_files();
}

TEST_F(CompletionValues, Zsh) {
    VLX_SKIP_UNLESS_INSTALLED("zsh");
    home_.write("shell/vlx.zsh", registration(env(), "zsh"));
    snapshot();
    auto e = env();
    e["TERM"] = "xterm";
    std::string init = "PS1='RE''ADY> '; autoload -U compinit; compinit -u -D; source '" +
                       (home_.root() / "shell/vlx.zsh").string() + "'\n";
    RunOptions o;
    o.program = "/usr/bin/zsh";
    o.args = {"-f", "-i"};
    o.env = e;
    o.cwd = project();
    o.pty_stdin = o.pty_stdout = o.pty_stderr = true;
    o.rows = 40;
    o.cols = 200;
    o.timeout = std::chrono::seconds(60);
    o.script = {type_after(std::chrono::milliseconds(200), init), type_when("READY> ", "vlx apps workflows get n\t"),
                type_when("nightly", "\x15vlx workers webhooks verification disable \t"),
                type_when("stripe", "\x15vlx kelt tables get t-o\t"), type_when("t-orders", "\x15vlx api /v1/us\t"),
                // zsh keeps only candidates that begin with the word as typed, so the method is upper-case.
                type_when("/v1/users/me", "\x15vlx api /v1/items/abc -X PA\t"),
                type_when("PATCH", "\x15"
                                   "exit\n")};
    RunResult r = run(o);
    EXPECT_EQ(r.steps_done, 7) << r.describe();
    EXPECT_FALSE(r.timed_out) << r.describe();
    EXPECT_NE(r.terminal.find("github"), std::string::npos) << r.terminal;
    expect_no_new_files();
}

TEST_F(CompletionValues, PowershellPayload) {
    auto ask = [&](const std::string& line, const std::string& workspace = kWorkspace) {
        std::string json = "{\"version\":1,\"args\":[";
        bool first = true;
        for (const std::string& w : split_line(line)) {
            json += (first ? "\"" : ",\"") + w + "\"";
            first = false;
        }
        json += "]}";
        RunOptions o;
        // Other process arguments do not matter: the payload's words do.
        o.args = {"--", "vlx", "pages", "get", "x"};
        o.env = env(workspace);
        o.env["VLX_COMPLETE_PAYLOAD"] = base64_encode(json);
        o.cwd = project();
        RunResult r = run(o);
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        EXPECT_EQ(r.err, "");
        return r.out;
    };
    snapshot();
    for (const Case& c : cases()) {
        std::string answer = ask(c.line, c.workspace);
        expect_no_controls(answer, c.line);
        std::vector<std::string> got;
        for (const std::string& l : lines(answer)) got.push_back(first_field(l));
        EXPECT_EQ(got, c.values) << c.line;
    }
    EXPECT_EQ(ask("vlx api /v1/users --data @-"), "@-\tstdio\n");
    EXPECT_EQ(ask("vlx api /v1/it"), "/v1/items\tGET List items; POST Create item\n"
                                     "/v1/items/search\tPOST Search items\n"
                                     "/v1/items/{item_id}\tGET Get item; PATCH Update item\n");
    EXPECT_EQ(ask("vlx api /v1/items/abc -X p"), "PATCH\tUpdate item\n");
    // Help from outside is shown without its escape sequences and with its controls replaced.
    EXPECT_EQ(ask("vlx api /v1/ev"), "/v1/evil/report\tGET Report link \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\n");
    EXPECT_EQ(ask("vlx kelt tables get t"), "t-evil\tEvil  \xEF\xBF\xBD"
                                            "2J \xEF\xBF\xBD\nt-orders\tOrders\n");
    EXPECT_EQ(ask("vlx kelt views get d"), "daily\tview \xe2\x80\x94 Daily\n");
    EXPECT_EQ(ask("vlx datasources create-from-kelt o"), "orders\ttable\n");
    expect_no_new_files();
}

// TAB as a user presses it: each shell runs on a pseudo-terminal with the
// registration script loaded, one session per shell types every row with a
// TAB, and a key binding (Ctrl-T) prints the resulting command line between
// "<<" and ">>", which is compared byte for byte. Every step waits for what the
// terminal shows.

// The line typed before the TAB and the line it must become. Elvish puts no
// space after a candidate, quotes a word whole, expands "~" before its
// completer sees the word ("{HOME}" stands for the home directory) and has no
// backslash escapes.
struct TabRow {
    std::string typed;
    std::string want;
    std::optional<std::string> elvish_want = std::nullopt;
    bool in_elvish = true;
};

const std::vector<TabRow>& tab_rows() {
    static const std::vector<TabRow> rows = {
        {"vlx api /v1/items --data @bo", "vlx api /v1/items --data @body.json "},
        {"vlx api /v1/items --data=@bo", "vlx api /v1/items --data=@body.json ",
         "vlx api /v1/items '--data=@body.json'"},
        {"vlx api /v1/items -d@bo", "vlx api /v1/items -d@body.json "},
        {"vlx workers customblocks make --bindings @b", "vlx workers customblocks make --bindings @body.json "},
        // Names that need quoting, typed bare, quoted and escaped.
        {"vlx api /v1/items --data @my", "vlx api /v1/items --data @my\\ file.json ",
         "vlx api /v1/items --data '@my file.json'"},
        {"vlx api /v1/items --data @it", "vlx api /v1/items --data @it\\'s.json ",
         "vlx api /v1/items --data '@it''s.json'"},
        {"vlx api /v1/items --data '@my", "vlx api /v1/items --data '@my file.json' "},
        {"vlx api /v1/items --data \"@it", "vlx api /v1/items --data \"@it's.json\" "},
        {"vlx api /v1/items --data @my\\ f", "vlx api /v1/items --data @my\\ file.json ", std::nullopt, false},
        // "~" in the word, and in an earlier word that the completer reads.
        {"vlx --workers-config-file ~/w.j", "vlx --workers-config-file ~/w.json ",
         "vlx --workers-config-file {HOME}/w.json"},
        {"vlx --workers-config-file ~/w.json workers webhooks verification enable wi",
         "vlx --workers-config-file ~/w.json workers webhooks verification enable with\\ space ",
         "vlx --workers-config-file ~/w.json workers webhooks verification enable 'with space'"},
        // What was typed stays although its parent path is a candidate too; in
        // elvish the key takes the menu's first candidate.
        {"vlx api /v1/items/", "vlx api /v1/items/", "vlx api /v1/items/search"},
        // Of a hostile service's paths only the one without control characters is offered.
        {"vlx api /v1/ev", "vlx api /v1/evil/report "},
        // Kelt is not there while its experiment is off.
        {"vlx kelt ta", "vlx kelt ta"},
    };
    return rows;
}

// Typed once the experiment has been enabled.
const TabRow kKeltEnabled = {"vlx kelt ta", "vlx kelt tables "};

struct TabShell {
    std::string label;
    std::string shell;       // as `vlx completions` names it
    std::string bash_setup;  // bash: hostcomplete and the completion package
};

void PrintTo(const TabShell& s, std::ostream* os) { *os << s.label; }

class ShellTab : public CompletionValues, public testing::WithParamInterface<TabShell> {
protected:
    // The shell's start-up file: the prompt the test waits for, the key that
    // prints the line, and the registration script.
    std::string rc_text(const std::string& script) const {
        const TabShell& s = GetParam();
        if (s.shell == "bash")
            return "PS1='READY> '\n" + s.bash_setup +
                   "bind -x '\"\\C-t\": printf \"<<%s>>\\n\" \"$READLINE_LINE\"'\nsource '" + script + "'\n";
        if (s.shell == "zsh")
            return "PS1='READY> '\nautoload -U compinit; compinit -u -D\n"
                   "_vlx_show_line() { zle -I; print -r -- \"<<$BUFFER>>\"; }\n"
                   "zle -N _vlx_show_line; bindkey '^T' _vlx_show_line\nsource '" +
                   script + "'\n";
        if (s.shell == "fish")
            return "set -g fish_greeting ''\nfunction fish_prompt; echo -n 'READY> '; end\n"
                   "bind \\ct 'echo \"<<\"(commandline)\">>\"; commandline -f repaint'\n"
                   "source '" +
                   script + "'\n";
        // An ambiguous or requoted candidate opens elvish's menu: there the key
        // first accepts the selected candidate.
        return "set edit:prompt = { put 'READY> ' }\nset edit:rprompt = { put '' }\n"
               "var show = { echo '<<'$edit:current-command'>>' > /dev/tty }\n"
               "set edit:insert:binding[Ctrl-T] = $show\n"
               "set edit:completion:binding[Ctrl-T] = { edit:completion:accept; $show }\n"
               "eval (slurp < '" +
               script + "')\n";
    }

    RunOptions session(const std::string& rc) const {
        const std::string& shell = GetParam().shell;
        RunOptions o;
        o.program = "/usr/bin/" + shell;
        o.env = env();
        o.env["TERM"] = "xterm";
        if (shell == "bash") {
            o.args = {"--noprofile", "--rcfile", rc, "-i"};
        } else if (shell == "zsh") {
            o.args = {"-o", "NO_GLOBAL_RCS", "-i"};
            o.env["ZDOTDIR"] = std::filesystem::path(rc).parent_path().string();
        } else if (shell == "fish") {
            o.args = {"--no-config", "-C", "source '" + rc + "'"};
        } else {
            // Its storage daemon kept beside the test's files, not shared with other runs.
            o.args = {"-rc",   rc,
                      "-sock", (home_.root() / "elvish.sock").string(),
                      "-db",   (home_.root() / "elvish.db").string()};
        }
        o.cwd = project();
        o.pty_stdin = o.pty_stdout = o.pty_stderr = true;
        o.rows = 40;
        o.cols = 250;
        o.timeout = std::chrono::seconds(120);
        return o;
    }
};

TEST_P(ShellTab, LinesAfterTab) {
    const std::string& shell = GetParam().shell;
    VLX_SKIP_UNLESS_INSTALLED(shell);
    if (GetParam().bash_setup.find("bash_completion") != std::string::npos)
        VLX_SKIP_UNLESS_INSTALLED("/usr/share/bash-completion/bash_completion");
    const std::string w = kWorker;
    home_.write("home/w.json", R"({"version":"1","environment":"prod","workerId":")" + w + R"("})");
    home_.write("vellix/cache/workers/webhook-keys-prod-" + w + ".json", R"(["github","with space"])");
    home_.write("project/my file.json", "{}");
    home_.write("project/it's.json", "{}");
    home_.write("vellix/config.json", R"({"version":"1","defaultWorkspaceIds":{},"experiments":[]})");
    home_.write("shell/vlx." + shell, registration(env(), shell));
    std::string rc = (home_.root() / "shell" / (shell == "zsh" ? ".zshrc" : "rc")).string();
    write_file(rc, rc_text((home_.root() / "shell" / ("vlx." + shell)).string()));

    bool elvish = shell == "elvish";
    std::vector<TabRow> rows;
    for (const TabRow& row : tab_rows())
        if (!elvish || row.in_elvish) rows.push_back(row);
    RunOptions o = session(rc);
    // Each line is typed once the shell has drawn its prompt again after the
    // previous one: keys typed while bash, zsh or fish prints the line would
    // reach the terminal's own line editing. Elvish redraws only what changed.
    auto next_line = [&o, elvish](const std::string& text) {
        if (elvish) {
            o.script.push_back(type_when(">>", "\x15" + text));
            return;
        }
        o.script.push_back(type_when(">>", ""));
        o.script.push_back(type_when("READY> ", "\x15" + text));
    };
    o.script.push_back(type_when("READY> ", "\x15" + rows.front().typed + "\t\x14"));
    for (std::size_t i = 1; i < rows.size(); ++i) next_line(rows[i].typed + "\t\x14");
    next_line(std::string("'") + VLX_BINARY_PATH + "' experiments enable kelt\r");
    o.script.push_back(type_when(" enabled", ""));
    o.script.push_back(type_when("READY> ", "\x15" + kKeltEnabled.typed + "\t\x14"));
    next_line("exit\r");
    rows.push_back(kKeltEnabled);

    RunResult r = run(o);
    ASSERT_EQ(r.steps_done, static_cast<int>(o.script.size())) << r.describe();
    EXPECT_FALSE(r.timed_out) << r.describe();
    std::vector<std::string> got;
    for (std::size_t at = r.terminal.find("<<"); at != std::string::npos; at = r.terminal.find("<<", at)) {
        std::size_t end = r.terminal.find(">>", at);
        if (end == std::string::npos) break;
        got.push_back(r.terminal.substr(at + 2, end - at - 2));
        at = end;
    }
    ASSERT_EQ(got.size(), rows.size()) << r.terminal;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string want = rows[i].want;
        if (elvish) want = rows[i].elvish_want.value_or(want.substr(0, want.find_last_not_of(' ') + 1));
        if (auto home = want.find("{HOME}"); home != std::string::npos) want.replace(home, 6, home_.home().string());
        EXPECT_EQ(got[i], want) << GetParam().label << ": " << rows[i].typed;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shells, ShellTab,
    testing::Values(TabShell{"BashHostcompleteOn", "bash", "shopt -s hostcomplete\n"},
                    TabShell{"BashHostcompleteOff", "bash", "shopt -u hostcomplete\n"},
                    TabShell{"BashCompletionPackage", "bash", "source /usr/share/bash-completion/bash_completion\n"},
                    TabShell{"Zsh", "zsh", ""}, TabShell{"Fish", "fish", ""}, TabShell{"Elvish", "elvish", ""}),
    [](const testing::TestParamInfo<TabShell>& info) { return info.param.label; });

}  // namespace
}  // namespace vlx::test
