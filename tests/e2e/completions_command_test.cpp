// `vlx completions <shell>` and the completion protocols answered by the real
// program before anything is parsed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/installed.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace vlx::test {
namespace {

// Runs the vlx program as a child process and checks what shells get from it when they ask for
// completions. Each test works in its own temporary home and passes that home's environment to
// every run. The bash and fish tests save the generated script there, source it in the real shell
// and compare the candidates printed, so script and program are tested together. The last test
// needs no script: it sends the request in an environment variable.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The expectations here are non-fatal, so after a failed run the caller still gets whatever was
// printed.
std::string script_for(const TempHome& home, const std::string& shell) {
    RunResult r = run_vlx({"completions", shell}, home.env());
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.err, "") << r.describe();
    return r.out;
}

TEST(CompletionsCommand, ScriptsNameTheProgram) {
    TempHome home;
    // The element type is spelled out because `"COMPLETE=" + shell` needs a std::string; two char
    // pointers cannot be added.
    for (std::string shell : {"bash", "elvish", "fish", "zsh"}) {
        std::string script = script_for(home, shell);
        EXPECT_TRUE(contains(script, VLX_BINARY_PATH)) << shell;
        EXPECT_TRUE(contains(script, "COMPLETE=" + shell)) << shell << script;
    }
    std::string powershell = script_for(home, "powershell");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // script has this prefix.
    EXPECT_EQ(powershell.rfind("\nRegister-ArgumentCompleter -Native -CommandName 'vlx'", 0), 0u) << powershell;
    EXPECT_TRUE(contains(powershell, std::string("'") + VLX_BINARY_PATH + "'"));
    EXPECT_EQ(powershell.back(), '\n');

    // Shell names are case-sensitive.
    RunResult bad = run_vlx({"completions", "Bash"}, home.env());
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_TRUE(contains(bad.err, "[possible values: bash, elvish, fish, powershell, zsh]")) << bad.err;
}

TEST(CompletionsCommand, BashScriptOffersVisibleNamesOnly) {
    VLX_SKIP_UNLESS_INSTALLED("bash");
    TempHome home;
    write_file(home.root() / "vlx.bash", script_for(home, "bash"));
    // `replaced`: the end of the word that readline replaces, passed as $2.
    auto complete = [&](const std::string& line, const std::string& replaced) {
        RunOptions o;
        o.program = "/usr/bin/bash";
        // The completion function is called directly, with the cursor at the end of the line: `vlx
        // wor` gives COMP_POINT 7. Both arguments land inside single quotes, so they must not
        // contain one.
        o.args = {"--norc", "--noprofile", "-c",
                  "source " + (home.root() / "vlx.bash").string() + "; COMP_LINE='" + line +
                      "'; COMP_POINT=${#COMP_LINE}; _vlx_complete vlx '" + replaced +
                      "'; printf '%s\\n' \"${COMPREPLY[@]}\""};
        o.env = home.env();
        return run(o);
    };
    RunResult wor = complete("vlx wor", "wor");
    EXPECT_EQ(wor.out, "workers\n") << wor.describe();
    // With an empty COMPREPLY, printf still applies its format once, which leaves a lone newline.
    RunResult hidden = complete("vlx --e", "--e");
    EXPECT_EQ(hidden.out, "\n") << hidden.describe();  // no candidate
    // readline replaces `--env=d` from the "=" on: the candidate is what follows it.
    RunResult env_value = complete("vlx --env=d", "d");
    EXPECT_EQ(env_value.out, "dev\n") << env_value.describe();
}

TEST(CompletionsCommand, FishScriptOffersVisibleNamesOnly) {
    VLX_SKIP_UNLESS_INSTALLED("fish");
    TempHome home;
    write_file(home.root() / "vlx.fish", script_for(home, "fish"));
    RunOptions o;
    o.program = "/usr/bin/fish";
    o.args = {"--no-config", "-c",
              "source " + (home.root() / "vlx.fish").string() +
                  "; complete -C 'vlx wor'; echo ===; complete -C 'vlx --e'; echo ===; complete -C 'vlx to'"};
    o.env = home.env();
    RunResult r = run(o);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    // Nothing stands between the two separators because `--e` has no visible match.
    EXPECT_EQ(r.out, "workers\tManage workers (Beta)\n===\n===\ntokens\tManage internal connection API tokens\n")
        << r.describe();

    o.env["VELLIX_CLI_EXPERIMENTS"] = "agent-tools";
    RunResult with_tools = run(o);
    EXPECT_TRUE(contains(with_tools.out, "tools\tQuibo 2.0 tools\n")) << with_tools.describe();
}

TEST(CompletionsCommand, PayloadRequestIsAnsweredBeforeParsing) {
    TempHome home;
    auto env = home.env();
    // {"version":1,"args":["vlx","wor"]}
    env["VLX_COMPLETE_PAYLOAD"] = "eyJ2ZXJzaW9uIjoxLCJhcmdzIjpbInZseCIsIndvciJdfQ==";
    // Parsing would stumble over the unknown option, so exit code 0 and an empty stderr show that
    // the payload was answered first.
    RunResult r = run_vlx({"--bogus"}, env);
    EXPECT_EQ(r.exit_code, 0) << r.describe();
    EXPECT_EQ(r.out, "workers\tManage workers (Beta)\n");
    EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace vlx::test
