// The completion registration scripts in the real shells, with vlx and with a
// small program on the command-line layer (the toy tree of the tests).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "support/installed.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace vlx::test {
namespace {

// A program whose completion is tried: the toy program, or the built vlx.
struct Target {
    std::string program;
    bool toy;
};

void PrintTo(const Target& t, std::ostream* os) { *os << (t.toy ? "toy program" : "vlx"); }

// The registration script of `shell`, saved to a file: the toy prints it for
// `COMPLETE=<shell>`, vlx for `vlx completions <shell>`.
std::string save_script(const Target& t, const TempDir& dir, const std::string& shell) {
    RunOptions o;
    o.program = t.program;
    o.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", dir.path().string()}};
    if (t.toy) o.env["COMPLETE"] = shell;
    else o.args = {"completions", shell};
    RunResult r = run(o);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_NE(r.out.find(t.program), std::string::npos) << r.out;
    std::filesystem::path p = dir.path() / ("vlx." + shell);
    write_file(p, r.out);
    return p.string();
}

RunResult interactive(const std::string& program, std::vector<std::string> args, const TempDir& dir,
                      std::vector<TerminalStep> script) {
    RunOptions o;
    o.program = program;
    o.args = std::move(args);
    o.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", dir.path().string()}, {"TERM", "xterm"}};
    o.cwd = dir.path().string();
    o.pty_stdin = o.pty_stdout = o.pty_stderr = true;
    o.rows = 40;
    o.cols = 200;
    o.script = std::move(script);
    o.timeout = std::chrono::seconds(60);
    return run(o);
}

// The prompt is set as two quoted halves so that the echo of the command does
// not show it.
constexpr const char* PROMPT = "PS1='RE''ADY> '";
constexpr const char* READY = "READY> ";

// Hidden options of both trees; none may be offered.
void expect_nothing_hidden(const std::string& text) {
    for (const char* hidden : {"--env", "--unsafe-verbose", "--apps-config-file"})
        EXPECT_EQ(text.find(hidden), std::string::npos) << hidden << " in " << text;
}

// bash's completion package, loaded as a user's shell has it.
constexpr const char* kBashCompletion = "/usr/share/bash-completion/bash_completion";

class ShellCompletion : public testing::TestWithParam<Target> {};

TEST_P(ShellCompletion, Bash) {
    VLX_SKIP_UNLESS_INSTALLED("bash", kBashCompletion);
    TempDir dir;
    std::string script = save_script(GetParam(), dir, "bash");
    std::string init = std::string(PROMPT) + "; bind 'set show-all-if-ambiguous on'; ";
    init += std::string("source ") + kBashCompletion + "; source " + script + "\n";
    std::vector<TerminalStep> steps = {type_after(std::chrono::milliseconds(200), init), type_when(READY, "vlx wor\t"),
                                       type_when("vlx workers ", "\x15vlx --\t"),
                                       type_when("--verbose", "\x15vlx --e\t", std::chrono::milliseconds(100))};
    if (GetParam().toy) {
        // Words broken at "=" and ":" by bash are completed as typed.
        steps.push_back(type_after(std::chrono::milliseconds(500), "\x15vlx --env=d\t"));
        steps.push_back(type_when("--env=dev ", "\x15vlx api /p Accept:app\t", std::chrono::milliseconds(100)));
        steps.push_back(type_when("Accept:application/json ", "", std::chrono::milliseconds(100)));
    } else {
        steps.push_back(type_after(std::chrono::milliseconds(500), ""));
    }
    steps.push_back(type_after(std::chrono::milliseconds(300), "\x15"
                                                               "exit\n"));
    RunResult r = interactive("/usr/bin/bash", {"--norc", "--noprofile", "-i"}, dir, steps);
    EXPECT_EQ(r.steps_done, static_cast<int>(steps.size())) << r.describe();
    EXPECT_FALSE(r.timed_out) << r.describe();
    EXPECT_NE(r.terminal.find("--workers-config-file"), std::string::npos) << r.terminal;
    std::string options = r.terminal.substr(0, r.terminal.find(GetParam().toy ? "--env=d" : "vlx --e"));
    expect_nothing_hidden(options);
    // `--e` offered nothing: the line stays as typed.
    EXPECT_EQ(r.terminal.find("vlx --e\x07"), r.terminal.find("vlx --e")) << r.terminal;
}

TEST_P(ShellCompletion, Zsh) {
    VLX_SKIP_UNLESS_INSTALLED("zsh");
    TempDir dir;
    std::string script = save_script(GetParam(), dir, "zsh");
    std::string init = std::string(PROMPT) + "; autoload -U compinit; compinit -u; source " + script + "\n";
    RunResult r = interactive("/usr/bin/zsh", {"-f", "-i"}, dir,
                              {type_after(std::chrono::milliseconds(200), init), type_when(READY, "vlx wor\t"),
                               type_when("vlx workers", "\x15vlx --\t"), type_when("--verbose", "\x15vlx --e\t"),
                               type_after(std::chrono::milliseconds(500), "\x15vlx workers delete rm\t"),
                               type_after(std::chrono::milliseconds(500), "\x15"
                                                                          "exit\n")});
    EXPECT_EQ(r.steps_done, 6) << r.describe();
    EXPECT_FALSE(r.timed_out) << r.describe();
    EXPECT_NE(r.terminal.find("Show full error details"), std::string::npos) << r.terminal;
    expect_nothing_hidden(r.terminal);
}

TEST_P(ShellCompletion, Fish) {
    VLX_SKIP_UNLESS_INSTALLED("fish");
    TempDir dir;
    std::string script = save_script(GetParam(), dir, "fish");
    RunOptions o;
    o.program = "/usr/bin/fish";
    o.args = {"--no-config", "-c",
              "source " + script +
                  "; complete -C 'vlx wor'; echo ===; complete -C 'vlx --e'; echo ===; complete -C 'vlx --'; "
                  "echo ===; complete -C 'vlx --env=pr'"};
    o.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", dir.path().string()}};
    RunResult r = run(o);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out.substr(0, r.out.find("===\n")), "workers\tManage workers (Beta)\n") << r.out;
    std::string after_e = r.out.substr(r.out.find("===\n") + 4);
    EXPECT_EQ(after_e.substr(0, 4), "===\n") << r.out;  // nothing for `--e`
    EXPECT_NE(r.out.find("--verbose\tShow full error details"), std::string::npos) << r.out;
    expect_nothing_hidden(r.out.substr(0, r.out.rfind("===\n")));
    // A hidden option typed in full still gets its values.
    EXPECT_NE(r.out.find("--env=prod\n"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Programs, ShellCompletion,
                         testing::Values(Target{VLX_TOY_CLI_PATH, true}, Target{VLX_BINARY_PATH, false}),
                         [](const testing::TestParamInfo<Target>& info) {
                             return std::string(info.param.toy ? "Toy" : "Vlx");
                         });

}  // namespace
}  // namespace vlx::test

namespace vlx::test {
namespace {

RunResult payload_request(std::optional<std::string> payload, std::vector<std::string> args = {}) {
    RunOptions o;
    o.program = VLX_TOY_CLI_PATH;
    o.args = std::move(args);
    o.env = {{"PATH", "/usr/bin:/bin"}};
    if (payload) o.env["VLX_COMPLETE_PAYLOAD"] = *payload;
    return run(o);
}

// Standard Base64 of the JSON texts below (as the registration script sends them).
std::string b64(const std::string& s) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < s.size(); i += 3) {
        unsigned v = (unsigned char)s[i] << 16 | (unsigned char)s[i + 1] << 8 | (unsigned char)s[i + 2];
        out += {a[v >> 18 & 63], a[v >> 12 & 63], a[v >> 6 & 63], a[v & 63]};
    }
    if (s.size() - i == 1) {
        unsigned v = (unsigned char)s[i] << 16;
        out += {a[v >> 18 & 63], a[v >> 12 & 63], '=', '='};
    } else if (s.size() - i == 2) {
        unsigned v = (unsigned char)s[i] << 16 | (unsigned char)s[i + 1] << 8;
        out += {a[v >> 18 & 63], a[v >> 12 & 63], a[v >> 6 & 63], '='};
    }
    return out;
}

TEST(PayloadCompletion, AnswersBeforeParsing) {
    struct Case {
        std::optional<std::string> payload;
        std::vector<std::string> args;
        std::string out;
        int exit_code;
    };
    std::vector<Case> cases = {
        // Present but empty: handled, nothing printed, the invalid command line is not parsed.
        {"", {"--bogus"}, "", 0},
        {b64(R"({"args":["vlx",""],"version":1})"),
         {"--bogus"},
         "api\tCall the public Vellix API (beta)\nworkers\tManage workers (Beta)\ntoken\tPrint the token\n"
         "help\tPrint this message or the help of the given subcommand(s)\n",
         0},
        {b64(R"({"version":1,"args":["vlx","--"]})"),
         {},
         "--verbose\tShow full error details\n--workers-config-file\tPath to workers.json config file\n"
         "--help\tPrint help\n--version\tPrint version\n",
         0},
        // Completers see the payload's words, not the process arguments; help shows its first line.
        {b64(R"({"version":1,"args":["vlx","tools","call",""]})"),
         {"other", "--", "words"},
         "word:vlx\ta word\nword:tools\ta word\nword:call\ta word\nword:\ta word\n",
         0},
        {b64(R"({"version":2,"args":["vlx",""]})"), {}, "", 0},
        {b64(R"({"version":1,"args":[]})"), {}, "", 0},
        {b64(R"({"version":1,"args":["vlx",""]})").insert(4, "\n"), {}, "", 0},
        // Absent: the program parses its arguments as usual.
        {std::nullopt, {"debug"}, "parsed\n", 0},
    };
    for (const auto& c : cases) {
        RunResult r = payload_request(c.payload, c.args);
        EXPECT_EQ(r.out, c.out) << r.describe();
        EXPECT_EQ(r.err, "") << r.describe();
        EXPECT_EQ(r.exit_code, c.exit_code) << r.describe();
    }
}

}  // namespace
}  // namespace vlx::test
