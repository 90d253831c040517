// The `vlx kelt` command line in the built program: hidden and refused until
// the kelt experiment is on, then parsed, helped and completed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

using test::run_vlx;

// Drives the built vlx program through its kelt command group and compares exit statuses and both
// output streams with fixed text. env() extends the environment of a temporary home with the
// experiment switch, so one test can run a command with the group on and off. The tests set up no
// service: a command that parses ends with status 4 for want of a workspace or token, which tells
// it apart from a usage error with status 2. The completion test builds its own run options,
// because it passes the words behind `--` and sets COMPLETE.
class KeltCli : public ::testing::Test {
protected:
    // With kelt false the switch is not added at all, rather than set to an empty value. NO_COLOR
    // keeps escape codes out of the compared text.
    std::map<std::string, std::string> env(bool kelt = true) const {
        auto e = home_.env();
        if (kelt) e["VELLIX_CLI_EXPERIMENTS"] = "kelt";
        e["NO_COLOR"] = "1";
        return e;
    }
    test::TempHome home_;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(KeltCli, HiddenAndRefusedUntilTheExperimentIsOn) {
    auto help = run_vlx({"--help"}, env(false));
    EXPECT_EQ(help.exit_code, 0);
    // The line break and indent in the pattern match an entry of the command list, not the word
    // somewhere in a sentence.
    EXPECT_FALSE(contains(help.out, "\n  kelt ")) << help.out;
    auto refused = run_vlx({"kelt", "tables", "list"}, env(false));
    EXPECT_EQ(refused.exit_code, 2) << refused.describe();
    // The group is reported like any unknown word, with no hint that a switch would enable it.
    EXPECT_TRUE(refused.err.starts_with("error: unrecognized subcommand 'kelt'\n")) << refused.err;

    auto listed = run_vlx({"--help"}, env());
    EXPECT_TRUE(contains(listed.out, "\n  kelt ")) << listed.out;
}

TEST_F(KeltCli, ParsedCommandsReachTheDispatcher) {
    // The version option stands between the group and its subcommand, and --json after the
    // arguments. Status 4 instead of 2 shows that the parser took both places.
    auto r = run_vlx({"kelt", "rows", "--vellix-version", "2026-03-11", "get", "t1", "r1", "--json"}, env());
    EXPECT_EQ(r.exit_code, 4) << r.describe();
    EXPECT_EQ(r.out, "");
    auto jobs = run_vlx({"kelt", "jobs", "list", "--status", "queued"}, env());
    EXPECT_EQ(jobs.exit_code, 4) << jobs.describe();
    // The commands run: without a workspace or token they stop there.
    auto tables = run_vlx({"kelt", "tables", "list"}, env());
    EXPECT_EQ(tables.exit_code, 4) << tables.describe();

    // Usage errors are the parser's, before any command runs.
    auto conflict = run_vlx({"kelt", "catalog", "--kind", "table", "list"}, env());
    // --kind belongs to the bare `catalog` form, so naming a subcommand after it is a conflict.
    // The usage text lists the two forms separately.
    EXPECT_EQ(conflict.exit_code, 2);
    EXPECT_TRUE(conflict.err.starts_with("error: the subcommand 'list' cannot be used with '--kind <KINDS>'\n\n"
                                         "Usage: vlx kelt catalog [OPTIONS]\n       vlx kelt catalog <COMMAND>\n"))
        << conflict.err;
    // The spelling matters: `cancelled` is refused, while `canceled` is among the listed values.
    auto unknown_status = run_vlx({"kelt", "jobs", "list", "--status", "cancelled"}, env());
    EXPECT_EQ(unknown_status.exit_code, 2);
    EXPECT_TRUE(contains(unknown_status.err, "[possible values: queued, running, succeeded, failed, canceled]"))
        << unknown_status.err;
}

TEST_F(KeltCli, HelpGoesWhereItBelongs) {
    // A group given nothing: its short help on standard error, status 2.
    auto empty = run_vlx({"kelt", "views"}, env());
    EXPECT_EQ(empty.exit_code, 2);
    EXPECT_EQ(empty.out, "");
    EXPECT_TRUE(
        empty.err.starts_with("List, inspect, plan, apply, and delete Kelt SQL views\n\nUsage: vlx kelt views "))
        << empty.err;

    // --help prints the long form with its extra sections, and -h below leaves them out. The
    // ends_with check also pins the environment list as the last part.
    auto long_help = run_vlx({"kelt", "cluster", "status", "--help"}, env());
    EXPECT_EQ(long_help.exit_code, 0);
    EXPECT_TRUE(contains(long_help.out, "\nStatuses:\n  not_provisioned  Kelt storage")) << long_help.out;
    EXPECT_TRUE(long_help.out.ends_with(
        "  VELLIX_WORKSPACE_ID         Workspace ID to operate on (overrides config default)\n"))
        << long_help.out;
    auto short_help = run_vlx({"kelt", "cluster", "status", "-h"}, env());
    EXPECT_EQ(short_help.exit_code, 0);
    EXPECT_FALSE(contains(short_help.out, "Statuses:"));
    // The help subcommand takes a path of words and gives the long form, as the Jobs section
    // shows.
    auto help_subcommand = run_vlx({"kelt", "help", "jobs", "wait"}, env());
    EXPECT_EQ(help_subcommand.exit_code, 0);
    EXPECT_TRUE(contains(help_subcommand.out, "\nJobs:\n  Lists and inspects background jobs")) << help_subcommand.out;
    // -V works this deep in the command tree and answers for the whole program, without asking for
    // the arguments of `query`.
    auto version = run_vlx({"kelt", "rows", "query", "-V"}, env());
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_TRUE(version.out.starts_with("vlx ")) << version.out;
}

TEST_F(KeltCli, CompletesOnlyWhenEnabled) {
    // The words after `--` are the command line typed so far, and the last one is the word to
    // complete. COMPLETE names the shell, which for fish gives one candidate a line, with a tab
    // before its description.
    auto complete = [&](std::vector<std::string> words, bool kelt) {
        test::RunOptions o;
        o.args = {"--", "vlx"};
        o.args.insert(o.args.end(), words.begin(), words.end());
        o.env = env(kelt);
        o.env["COMPLETE"] = "fish";
        return test::run(o);
    };
    auto groups = complete({"kelt", "c"}, true);
    EXPECT_EQ(groups.exit_code, 0) << groups.describe();
    // The order is not alphabetical: cluster comes before catalog, so the comparison fixes the
    // order as well as the candidates.
    EXPECT_EQ(groups.out, "cluster\tProvision and inspect the workspace's Kelt Postgres cluster\n"
                          "catalog\tBrowse the unified Kelt catalog (tables, SQL views, matviews)\n"
                          "columns\tCreate, update, delete, and optimize Kelt table columns\n");
    // An option's value is completed too. This candidate has no description, so no tab follows it.
    EXPECT_EQ(complete({"kelt", "columns", "create", "T", "--type", "multi"}, true).out, "multi-select\n");
    EXPECT_EQ(complete({"ke"}, false).out, "");
}

}  // namespace
}  // namespace vlx
