// The arguments of the workflow commands.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/parser.h"
#include "commands/apps/workflows/args.h"
#include "commands/apps/workflows/trigger.h"
#include "commands/tree.h"
#include "scoped_env.h"
#include "tree_parse.h"

namespace vlx {
namespace {

using test::must_pick;
using namespace apps::workflows;
using namespace apps::workflows::runs;

// Parses whole command lines of the workflow commands and checks the typed arguments, the refusals
// and the help texts. `workflows_of` and `runs_of` step down through the nested command groups, so
// each check can pick the arguments of the last command directly. A test must first assert that
// `cli` is set, because a refused line leaves nothing to step into. The id is in upper case so
// that a change to lower case can be seen.
constexpr const char* kUuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";

using test::parse_words_with_apps;
using test::Parsed;

// Dereferences `p.cli` unchecked, so callers assert it before. The result refers into `p`, which
// must stay alive while it is used.
const apps::workflows::Args& workflows_of(const Parsed& p) {
    return must_pick<apps::workflows::Args>(must_pick<apps::Args>(p.cli->command).command);
}

const apps::workflows::runs::Args& runs_of(const Parsed& p) {
    return must_pick<apps::workflows::runs::Args>(workflows_of(p).command);
}

TEST(WorkflowsArgs, CommandLinesReadAs) {
    test::ScopedEnv env;
    auto trigger = parse_words_with_apps({"apps", "workflows", "trigger", "nightly", "-d", R"({"a": 1})", "--wait",
                                          "--timeout", "10m", "--worker-id", kUuid});
    ASSERT_TRUE(trigger.cli);
    const auto& t = must_pick<apps::workflows::TriggerArgs>(workflows_of(trigger).command);
    EXPECT_EQ(t.workflow_key, "nightly");
    EXPECT_EQ(t.data, R"({"a": 1})");
    EXPECT_TRUE(t.wait);
    // Durations are read into seconds: 10m is 10 * 60 = 600.
    EXPECT_EQ(t.timeout, 600u);
    EXPECT_EQ(t.worker_id, kUuid);
    // Neither output form is chosen unless its option is given.
    EXPECT_FALSE(t.output.json || t.output.plain);

    auto bare = parse_words_with_apps({"apps", "workflows", "trigger", "k"});
    ASSERT_TRUE(bare.cli);
    const auto& b = must_pick<apps::workflows::TriggerArgs>(workflows_of(bare).command);
    // Options left off the line stay unset, so the command can tell a missing value from a given
    // one.
    EXPECT_FALSE(b.data || b.wait || b.timeout);

    auto logs = parse_words_with_apps({"apps", "workflows", "runs", "logs", kUuid, "--attempt", kUuid, "--plain"});
    ASSERT_TRUE(logs.cli);
    const auto& l = must_pick<apps::workflows::runs::LogsArgs>(runs_of(logs).command);
    EXPECT_EQ(l.run_id, kUuid);  // as typed
    // Unlike the run id, the attempt id is turned to lower case while reading. Code that compares
    // the two forms must allow for this.
    EXPECT_EQ(l.attempt, "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_FALSE(l.follow);

    auto follow = parse_words_with_apps({"apps", "workflows", "runs", "logs", kUuid, "-f", "--plain"});
    ASSERT_TRUE(follow.cli);
    EXPECT_TRUE(must_pick<apps::workflows::runs::LogsArgs>(runs_of(follow).command).follow);

    auto list = parse_words_with_apps({"apps", "workflows", "runs", "ls", "nightly", "--status", "waiting"});
    ASSERT_TRUE(list.cli);
    const auto& rl = must_pick<apps::workflows::runs::ListArgs>(runs_of(list).command);
    EXPECT_EQ(rl.workflow_key, "nightly");
    // The status word is turned into an enum value during reading, so the command does not handle
    // the raw text.
    EXPECT_EQ(rl.status, shared::arguments::WorkflowRunStatus::Waiting);

    auto attempts =
        parse_words_with_apps({"apps", "workflows", "runs", "attempts", kUuid, "--page-size", "5", "--cursor", "c"});
    ASSERT_TRUE(attempts.cli);
    const auto& a = must_pick<apps::workflows::runs::AttemptsArgs>(runs_of(attempts).command);
    EXPECT_EQ(a.pagination.page_size, 5u);
    EXPECT_EQ(a.pagination.cursor, "c");

    auto cancel = parse_words_with_apps({"apps", "workflows", "runs", "cancel", kUuid, "--yes", "--json"});
    ASSERT_TRUE(cancel.cli);
    const auto& c = must_pick<apps::workflows::runs::CancelArgs>(runs_of(cancel).command);
    EXPECT_TRUE(c.yes && c.output.json);

    auto ls = parse_words_with_apps({"apps", "workflows", "ls", "--plain"});
    ASSERT_TRUE(ls.cli);
    EXPECT_TRUE(must_pick<apps::workflows::ListArgs>(workflows_of(ls).command).output.plain);
}

TEST(WorkflowsArgs, Refusals) {
    test::ScopedEnv env;
    // `expected` is only a fragment of the rendered error, which keeps the cases independent of
    // the usage text around it.
    struct Case {
        std::vector<std::string> words;
        std::string expected;
    } cases[] = {
        {{"apps", "workflows", "trigger", "k", "--timeout", "10m"}, "--wait"},
        {{"apps", "workflows", "trigger", "k", "--wait", "--timeout", "721h"},
         "duration '721h' is too long; the maximum is 720h"},
        {{"apps", "workflows", "trigger", "k", "--wait", "--timeout", "0s"}, "invalid duration '0s'"},
        {{"apps", "workflows", "trigger"}, "<WORKFLOW_KEY>"},
        {{"apps", "workflows", "trigger", "k", "--json", "--plain"}, "cannot be used with"},
        {{"apps", "workflows", "runs", "logs", kUuid, "--follow", "--json"}, "cannot be used with"},
        {{"apps", "workflows", "runs", "logs", kUuid, "-f", "--attempt", kUuid}, "cannot be used with"},
        {{"apps", "workflows", "runs", "get", "nope"}, "Invalid workflow run ID `nope`."},
        {{"apps", "workflows", "runs", "get", kUuid, "--attempt", "x"}, "Invalid attempt run ID `x`."},
        {{"apps", "workflows", "runs", "cancel"}, "<RUN_ID>"},
    };
    // The cases cover options that need another one (`--timeout` without `--wait`), pairs that
    // exclude each other, missing arguments and bad values. The longest duration is 720h, so 721h
    // is the first whole hour refused, and zero is refused as invalid. Ids are checked while
    // parsing, before any request could be made.
    for (const Case& c : cases) {
        Parsed p = parse_words_with_apps(c.words);
        EXPECT_EQ(p.outcome.kind, cli::Outcome::Kind::UsageError) << c.words.back();
        EXPECT_NE(p.outcome.rendered(false).find(c.expected), std::string::npos) << p.outcome.rendered(false);
    }
    // Alone, both groups show their help and fail.
    for (auto words :
         {std::vector<std::string>{"apps", "workflows"}, std::vector<std::string>{"apps", "workflows", "runs"}}) {
        Parsed p = parse_words_with_apps(words);
        // Only the failure and its exit code are fixed here, not which kind of outcome carries the
        // help.
        EXPECT_NE(p.outcome.kind, cli::Outcome::Kind::Parsed);
        EXPECT_EQ(p.outcome.exit_code(), 2);
    }
}

// `-h` and `--help` give different texts: the paragraph on exit codes must be in the long one and
// absent from the short one.
TEST(WorkflowsArgs, TriggerHelpShowsExitCodesOnlyInLongHelp) {
    test::ScopedEnv env;
    Parsed long_help = parse_words_with_apps({"apps", "workflows", "trigger", "--help"});
    Parsed short_help = parse_words_with_apps({"apps", "workflows", "trigger", "-h"});
    const std::string paragraph = "With --wait, the command exits 0 when the run succeeds, 6 when";
    EXPECT_NE(long_help.outcome.text.find(paragraph), std::string::npos) << long_help.outcome.text;
    EXPECT_NE(long_help.outcome.text.find("VELLIX_APPS_CONFIG_FILE"), std::string::npos);
    EXPECT_EQ(short_help.outcome.text.find(paragraph), std::string::npos);
}

}  // namespace
}  // namespace vlx
