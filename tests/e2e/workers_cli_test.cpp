// `vlx workers` as a user meets it before any command body runs: bash
// completion through the registration script, help on both streams, and
// usage errors with status 2.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "support/installed.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace vlx::test {
namespace {

// Matches a literal substring anywhere in `text`, and an empty `part` always matches. Callers that
// need a whole completion candidate add the trailing newline to `part` themselves.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Generates the completion script once, then feeds partly typed command lines to its function in a
// fresh bash each time. Full-string comparisons also pin the order of the candidates, so adding,
// hiding or moving a subcommand means editing the lists here.
TEST(WorkersCli, BashCompletesTheTreeWithoutHiddenNames) {
    VLX_SKIP_UNLESS_INSTALLED("bash");
    TempHome home;
    RunResult script = run_vlx({"completions", "bash"}, home.env());
    // Fatal, because every later check sources this output.
    ASSERT_EQ(script.exit_code, 0) << script.describe();
    write_file(home.root() / "vlx.bash", script.out);
    // Completes the last word of `line` as bash would, one candidate a line.
    auto complete = [&](const std::string& line) {
        RunOptions o;
        o.program = "/usr/bin/bash";
        // Sets by hand what bash supplies on a Tab press: the line, a cursor at its end, the
        // command name and the word being completed. That word is whatever follows the last space,
        // so `vlx workers sync d` passes `d` and `vlx workers ` passes an empty word. `line` sits
        // inside single quotes and must not contain one.
        o.args = {"--norc", "--noprofile", "-c",
                  "source " + (home.root() / "vlx.bash").string() + "; COMP_LINE='" + line +
                      "'; COMP_POINT=${#COMP_LINE}; _vlx_complete vlx '" + line.substr(line.rfind(' ') + 1) +
                      "'; printf '%s\\n' \"${COMPREPLY[@]}\""};
        o.env = home.env();
        RunResult r = run(o);
        EXPECT_EQ(r.exit_code, 0) << r.describe();
        // The exit status is that of the final printf, so an error while sourcing or completing
        // may show up only on stderr.
        EXPECT_EQ(r.err, "") << r.describe();
        return r.out;
    };
    EXPECT_EQ(complete("vlx workers "),
              "availability\ncustomblocks\ncapabilities\ncreate\ndatabases\ndelete\ndeploy\ndownload\nnew\nenv\nexec\n"
              "get\noauth\nrename\nlist\nruns\nsync\nusage\nwebhooks\ntui\nhelp\n");
    EXPECT_EQ(complete("vlx workers sync "), "pause\nresume\ntrigger\nstate\nstatus\nhelp\n");
    // With an empty COMPREPLY, printf still runs its format once, so a lone newline means no
    // candidates.
    EXPECT_EQ(complete("vlx workers sync d"), "\n");  // dry-run is hidden
    EXPECT_EQ(complete("vlx workers u"), "usage\n");  // the alias `ui` is hidden
    EXPECT_EQ(complete("vlx workers i"), "\n");       // and so is `init`
    EXPECT_EQ(complete("vlx workers webhooks verification "), "enable\ndisable\nhelp\n");
    std::string trigger = complete("vlx workers sync trigger key --");
    // The newline ties the match to the end of a candidate: `--env-file` would not count as
    // `--env` below.
    for (const char* option :
         {"--worker-id", "--preview", "--context", "--local", "--dotenv", "--no-dotenv", "--json", "--plain"})
        EXPECT_TRUE(contains(trigger, std::string(option) + "\n")) << option << " in " << trigger;
    EXPECT_FALSE(contains(trigger, "--env\n")) << trigger;
    EXPECT_EQ(complete("vlx workers env pull --n"), "--no-file\n");
}

// The bare groups, bad arguments and help requests here need no worker to exist.
TEST(WorkersCli, HelpAndUsageErrorsOnTheirStreams) {
    TempHome home;
    RunResult bare = run_vlx({"workers"}, home.env());
    EXPECT_EQ(bare.exit_code, 2) << bare.describe();
    EXPECT_EQ(bare.out, "");
    EXPECT_TRUE(contains(bare.err, "Usage: vlx workers [OPTIONS] <COMMAND>")) << bare.err;

    RunResult bare_group = run_vlx({"workers", "webhooks", "verification"}, home.env());
    EXPECT_EQ(bare_group.exit_code, 2) << bare_group.describe();
    EXPECT_TRUE(contains(bare_group.err, "enable")) << bare_group.err;

    RunResult get_help = run_vlx({"workers", "get", "--help"}, home.env());
    EXPECT_EQ(get_help.exit_code, 0) << get_help.describe();
    EXPECT_EQ(get_help.err, "");
    // Compared with the very end of the output, so the column spacing counts and nothing may
    // follow the last variable.
    const std::string tail =
        "Environment Variables:\n"
        "  VELLIX_API_TOKEN            API token for authentication (overrides keychain)\n"
        "  VELLIX_BASE_URL             Base URL for workers requests (default varies by --env)\n"
        "  VELLIX_ENV                  Environment to target: local, dev, stg, prod (same as --env)\n"
        "  VELLIX_KEYRING              Set to 0 to store auth in ~/.config/vellix/auth.json (owner-only) instead of "
        "the OS keychain\n"
        "  VELLIX_WORKERS_CONFIG_FILE  Path to workers.json config file (same as --workers-config-file)\n"
        "  VELLIX_WORKSPACE_ID         Workspace ID to operate on (overrides config default)\n";
    // Guards the unsigned subtraction below, which would wrap on shorter output and make substr
    // throw.
    ASSERT_GE(get_help.out.size(), tail.size());
    EXPECT_EQ(get_help.out.substr(get_help.out.size() - tail.size()), tail) << get_help.out;
    // `-h` is the short form and leaves out the section that `--help` ends with.
    RunResult get_short = run_vlx({"workers", "get", "-h"}, home.env());
    EXPECT_FALSE(contains(get_short.out, "Environment Variables:")) << get_short.out;

    RunResult name = run_vlx({"workers", "get", "my-worker"}, home.env());
    EXPECT_EQ(name.exit_code, 2) << name.describe();
    EXPECT_TRUE(contains(name.err, "Invalid worker ID `my-worker`. Expected a UUID.")) << name.err;

    RunResult conflict = run_vlx({"workers", "sync", "trigger", "k", "--local"}, home.env());
    EXPECT_EQ(conflict.exit_code, 2) << conflict.describe();
    // The message has to name `--preview`, an option this command line did not pass.
    EXPECT_TRUE(contains(conflict.err, "--preview")) << conflict.err;

    // The hidden subcommands parse.
    RunResult dry_run = run_vlx({"workers", "sync", "dry-run", "--help"}, home.env());
    EXPECT_EQ(dry_run.exit_code, 0) << dry_run.describe();
    EXPECT_TRUE(contains(dry_run.out, "The syncable capability key to dry-run")) << dry_run.out;
}

}  // namespace
}  // namespace vlx::test
