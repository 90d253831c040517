// What a deploy prints: the summary of the deploy and the install URL of an app.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_ids.h"
#include "commands/shared/deploy/summary.h"
#include "scoped_env.h"
#include "styled_capture.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using Capture = test::StyledCapture;

// Sets the tag and the key only; the other fields keep their defaults, and a test that needs a
// config or webhook URLs adds them to the returned value.
Capability cap(std::string tag, std::string key) {
    Capability c;
    c.tag = std::move(tag);
    c.key = std::move(key);
    return c;
}

// The command is stored as raw JSON at manifest.slashCommand inside config, and the summary is
// expected to find it there: chart_1 put in here is printed as /chart_1 beside the block's key.
Capability custom_block(std::string key, std::string slash) {
    Capability c = cap("custom_block", std::move(key));
    c.config = json::RawValue(nlohmann::json{{"manifest", {{"slashCommand", slash}}}});
    return c;
}

class DeploySummary : public ::testing::Test {
protected:
    // Set before each test body, so that the expected texts can hold bare URLs with no terminal
    // link sequences around them.
    void SetUp() override { env.set("NO_HYPERLINK", "1"); }
    // A member and not a local of SetUp, because it has to outlive SetUp and last for the whole
    // test body.
    test::ScopedEnv env;
};

TEST_F(DeploySummary, FirstDeploySummaryShowsEverythingAddedAndTheNextSteps) {
    shared::deploy::DeployResult r;
    r.worker_id = "w-1";
    r.base_url = "https://example.test";
    Capability hook = cap("webhook", "hook");
    hook.webhook_urls = test::raw_list<std::string>({"https://h/1", "https://h/2"});
    Capability quiet_hook = cap("webhook", "quiet");
    // Tools go in as b, a and come out as a, b. The tag mystery belongs to no section and leaves
    // no trace in the text, and the block named bad is listed without its command because Chart
    // has an upper-case letter.
    r.capabilities =
        test::raw_list<Capability>({cap("tool", "b"), cap("tool", "a"), cap("sync", "s1"), cap("mystery", "m"),
                                    custom_block("cb", "chart_1"), custom_block("bad", "Chart"), hook, quiet_hook});
    // Both syncs point at one URL, so the text has a single Databases entry, with the plural "Used
    // by syncs: s1, s2".
    r.database_links = {{"s1", "https://example.test/ds/c1"}, {"s2", "https://example.test/ds/c1"}};
    Capture out;
    shared::deploy::print_deploy_summary_text(out.stream, r);
    // Comparing the whole text fixes the order of the sections, the blank lines and the hints, so
    // a change to any of them in the printer has to be made here too.
    EXPECT_EQ(out.text(), "✔ Worker created\n"
                          "  → https://example.test/developers/workers/w-1\n"
                          "\n  Syncs:\n    + s1\n"
                          "\n  Tools:\n    + a\n    + b\n"
                          "\n  Webhooks:\n    + hook\n    + quiet\n"
                          "\n  Databases:\n    + https://example.test/ds/c1\n        Used by syncs: s1, s2\n"
                          "\n  Custom blocks:\n    + bad\n    + cb  /chart_1\n"
                          "\n  To connect this worker to an agent, open a custom agent's\n"
                          "  configuration and use \"Add connection\" in \"Tools and access\".\n"
                          "\n  To check sync status, run: vlx workers sync status\n"
                          "\n  To add a custom block to Vellix, use /custom or the slash command above.\n"
                          "\n  Webhook URLs:\n    → https://h/1  (hook)\n"
                          "\n  To list webhook URLs later, run: vlx workers webhooks list\n");
}

TEST_F(DeploySummary, UpdateSummaryMarksKeptAddedAndRemoved) {
    shared::deploy::DeployResult r;
    r.worker_id = "w-1";
    r.base_url = "https://x";
    r.is_update = true;
    // The key moved was a sync and is now a tool. Capabilities are matched by tag and key
    // together, so it must show as removed under Syncs and as added under Tools.
    r.previous_capabilities =
        test::raw_list<Capability>({cap("sync", "moved"), cap("sync", "kept"), custom_block("old", "gone")});
    r.capabilities = test::raw_list<Capability>({cap("tool", "moved"), cap("sync", "kept")});
    r.previous_database_links = {{"kept", "https://x/ds/a"}, {"old", "https://x/ds/b"}};
    r.database_links = {{"kept", "https://x/ds/a"}};
    // The expected texts below contain colour codes: a green plus for added, a red minus for
    // removed, and dim text without a mark for kept.
    Capture out(true);
    shared::deploy::print_deploy_summary_text(out.stream, r);
    std::string text = out.text();
    EXPECT_NE(text.find("\n  Syncs:\n    \x1b[2m  kept\x1b[0m\n    \x1b[31m-\x1b[0m moved\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\n  Tools:\n    \x1b[32m+\x1b[0m moved\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    \x1b[31m-\x1b[0m old\n"), std::string::npos) << text;  // no slash command when removed
    EXPECT_NE(text.find("        \x1b[2mUsed by sync: kept\x1b[0m\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    \x1b[31m-\x1b[0m https://x/ds/b\n        Used by sync: old\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Sync re-deployed. You may want to reset sync state:"), std::string::npos) << text;
    // The hints on connecting the worker and on sync status belong to a first deploy; an update
    // that keeps a sync prints the advice on resetting its state instead.
    EXPECT_EQ(text.find("To connect this worker"), std::string::npos) << text;
    EXPECT_EQ(text.find("To check sync status"), std::string::npos) << text;
}

TEST_F(DeploySummary, RepeatedKeysAreEachListedAndKeptWhileEitherListHasThem) {
    shared::deploy::DeployResult r;
    r.worker_id = "w";
    r.base_url = "b";
    r.is_update = true;
    // Here z occurs twice before and once now, which gives one kept line, while gone and new occur
    // twice on one side only and give two lines each. Repeats are not merged, and a key still in
    // the new list is not reported as removed even if it now occurs less often.
    r.previous_capabilities = test::raw_list<Capability>(
        {cap("tool", "z"), cap("tool", "a"), cap("tool", "z"), cap("tool", "gone"), cap("tool", "gone")});
    r.capabilities = test::raw_list<Capability>({cap("tool", "new"), cap("tool", "z"), cap("tool", "new")});
    Capture out;
    shared::deploy::print_deploy_summary_text(out.stream, r);
    // One sort by key runs across all three marks, so removed, added and kept lines can alternate
    // instead of standing in blocks.
    EXPECT_NE(out.text().find("\n  Tools:\n    - a\n    - gone\n    - gone\n    + new\n    + new\n      z\n"),
              std::string::npos)
        << out.text();
}

TEST_F(DeploySummary, SlashCommandRule) {
    struct Case {
        std::string slash;
        bool shown;
    };
    // A command may start with a letter or a digit but not with a hyphen, has no upper-case
    // letters and is 1 to 64 characters long; the 64 and 65 cases sit on either side of that
    // limit.
    for (const Case& c : std::vector<Case>{{"chart", true},
                                           {"0-x_y", true},
                                           {std::string(64, 'a'), true},
                                           {std::string(65, 'a'), false},
                                           {"", false},
                                           {"-x", false},
                                           {"Chart", false}}) {
        shared::deploy::DeployResult r;
        r.worker_id = "w";
        r.base_url = "b";
        r.capabilities = test::raw_list<Capability>({custom_block("k", c.slash)});
        Capture out;
        shared::deploy::print_deploy_summary_text(out.stream, r);
        std::string text = out.text();
        // The line feed makes the needle match the complete command. For the empty one the needle
        // is two spaces, a slash and a line feed, which would catch a lone slash.
        EXPECT_EQ(text.find("  /" + c.slash + "\n") != std::string::npos, c.shown) << c.slash;
        // The closing hint may mention a command above only if one was printed, so both
        // expectations follow the same flag.
        EXPECT_EQ(text.find("/custom or the slash command above.") != std::string::npos, c.shown) << c.slash;
    }
}

TEST_F(DeploySummary, DatabaseGroupsAreSortedByUrlAndKeys) {
    // Each pair is a sync key and its URL. The pair a, u1 is given twice and must stay twice in
    // its group.
    auto groups = shared::deploy::group_database_links_by_url({{"b", "u2"}, {"z", "u1"}, {"a", "u1"}, {"a", "u1"}});
    // An assertion that stops the test, since the lines below index both groups.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].first, "u1");
    EXPECT_EQ(groups[0].second, (std::vector<std::string>{"a", "a", "z"}));
    EXPECT_EQ(groups[1].first, "u2");
}

using test::APP;
using test::WS;

TEST(AppsDeploy, InstallUrlCarriesTheWorkspace) {
    // The workspace ID travels as the spaceId query parameter.
    EXPECT_EQ(shared::deploy::app_install_url("https://h", APP, std::string(WS)),
              std::string("https://h/apps/") + APP + "/install?spaceId=" + WS);
    // The slash in the ID must become %2F, or it would split the ID into two path segments.
    // Without a workspace the query is left out altogether.
    EXPECT_EQ(shared::deploy::app_install_url("https://h", "a/b", std::nullopt), "https://h/apps/a%2Fb/install");
}

}  // namespace
}  // namespace vlx
