/*
 * Checks the ID lists that shell completion keeps on disk, then the completers that turn such
 * lists, catalogues and directory entries into candidates. CompletionCache points VELLIX_HOME at a
 * temporary home, and ValueCompleters builds on it with an app.json and one seeded key list per
 * environment, so that the keys returned tell which environment was chosen. Completers that depend
 * on options read the whole command line from a RawWordsScope, which has to be alive while they
 * run. The environment variables are shared state for the whole process, so each fixture sets or
 * clears the ones its tests depend on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/complete.h"
#include "cli/powershell.h"
#include "commands/shared/completion/completers.h"
#include "commands/shared/completion/completion_cache.h"
#include "commands/shared/kelt/caches.h"
#include "commands/shared/kelt/completers.h"
#include "config/workspaces.h"
#include "support/temp_home.h"
#include "unit/scoped_env.h"

namespace vlx {
namespace {

using shared::completion::Kind;
using Strings = std::vector<std::string>;

// The hex letters are lower case, which lets the same ID in capitals stand for a different worker
// below.
constexpr const char* kWorker = "0a1b2c3d-0000-4000-8000-000000000001";

Capability capability(std::string tag, std::string key) {
    Capability c;
    c.tag = std::move(tag);
    c.key = std::move(key);
    return c;
}

class CompletionCache : public ::testing::Test {
protected:
    // VELLIX_ENV is cleared because a value from the calling shell would otherwise take part in
    // choosing the environment.
    void SetUp() override {
        env_.set("VELLIX_HOME", home_.vellix_home().string());
        env_.unset("VELLIX_ENV");
    }
    std::string apps_file(const std::string& name) const { return home_.read("vellix/cache/apps/" + name); }
    // Declared before env_, so it is built first and destroyed last: the directory outlives the
    // variables that point into it.
    test::TempHome home_;
    test::ScopedEnv env_;
};

// New IDs go in front, known ones are not repeated, and the list keeps at most 200.
TEST_F(CompletionCache, RunIdsAreFrontMergedAndCapped) {
    Strings first;
    for (int i = 0; i < 150; ++i) first.push_back("r" + std::to_string(i));
    shared::completion::add_ids(Kind::WorkflowRunIds, Environment::Dev, kWorker, first);
    // Adding the same 150 again must change neither the size nor the order.
    shared::completion::add_ids(Kind::WorkflowRunIds, Environment::Dev, kWorker, first);
    Strings ids = shared::completion::read_ids(Kind::WorkflowRunIds, Environment::Dev, kWorker);
    ASSERT_EQ(ids.size(), 150u);
    EXPECT_EQ(ids.front(), "r0");
    EXPECT_EQ(ids.back(), "r149");

    Strings fresh, fresh_attempts;
    for (int i = 0; i < 100; ++i) {
        fresh.push_back("n" + std::to_string(i));
        fresh_attempts.push_back("b" + std::to_string(i));
    }
    shared::completion::add_ids(Kind::WorkflowRunIds, Environment::Dev, kWorker, fresh);
    ids = shared::completion::read_ids(Kind::WorkflowRunIds, Environment::Dev, kWorker);
    // 100 new IDs in front of 150 old ones make 250, so the cap drops the 50 at the back: n0 to
    // n99 stay, then r0 to r99, and r100 to r149 are gone.
    ASSERT_EQ(ids.size(), 200u);
    EXPECT_EQ(ids[0], "n0");
    EXPECT_EQ(ids[99], "n99");
    EXPECT_EQ(ids[100], "r0");
    EXPECT_EQ(ids[199], "r99");
    // Other environments and worker IDs differing in case have files of their own.
    EXPECT_TRUE(shared::completion::read_ids(Kind::WorkflowRunIds, Environment::Prod, kWorker).empty());
    // Where the file system ignores case, file names differing only in case would open one file,
    // so the two IDs need names that differ in more than that.
    EXPECT_TRUE(
        shared::completion::read_ids(Kind::WorkflowRunIds, Environment::Dev, "0A1B2C3D-0000-4000-8000-000000000001")
            .empty());

    // Attempt IDs are a list of their own: the front is b0, not n0 from the run IDs stored just
    // before.
    shared::completion::add_ids(Kind::WorkflowAttemptRunIds, Environment::Dev, kWorker, fresh_attempts);
    EXPECT_EQ(shared::completion::read_ids(Kind::WorkflowAttemptRunIds, Environment::Dev, kWorker).front(), "b0");
}

// The optional ID goes in front of the other one, and equal IDs are stored once. The list grows
// from x to y, x and then to z, y, x.
TEST_F(CompletionCache, AttemptIdsOfOneRun) {
    shared::completion::record_run_attempt_id(Environment::Prod, kWorker, std::string("x"), "x");
    EXPECT_EQ(apps_file(std::string("workflow-attempt-run-ids-prod-") + kWorker + ".json"), R"(["x"])");
    shared::completion::record_run_attempt_id(Environment::Prod, kWorker, std::nullopt, "y");
    shared::completion::record_run_attempt_id(Environment::Prod, kWorker, std::string("z"), "y");
    EXPECT_EQ(shared::completion::read_ids(Kind::WorkflowAttemptRunIds, Environment::Prod, kWorker),
              (Strings{"z", "y", "x"}));

    // A list recorded this way ends up reversed at the front: the last ID given, "second", becomes
    // the first one read.
    shared::completion::record_attempt_run_ids(Environment::Prod, kWorker, Strings{"first", "second"});
    EXPECT_EQ(shared::completion::read_ids(Kind::WorkflowAttemptRunIds, Environment::Prod, kWorker),
              (Strings{"second", "first", "z", "y", "x"}));
    // x is already stored at the back; adding it again moves it to the front instead of leaving it
    // in place.
    shared::completion::add_ids(Kind::WorkflowAttemptRunIds, Environment::Prod, kWorker, "x");
    EXPECT_EQ(shared::completion::read_ids(Kind::WorkflowAttemptRunIds, Environment::Prod, kWorker).front(), "x");
}

// Unlike run IDs, workflow keys are a full snapshot: each call sorts the keys, drops duplicates
// and replaces what was stored. The second list goes to the file of manual keys.
TEST_F(CompletionCache, WorkflowKeysAreSortedAndReplaced) {
    shared::completion::record_workflow_keys(Environment::Stg, kWorker, {"b", "a", "b"}, {"b", "b"});
    EXPECT_EQ(apps_file(std::string("workflow-keys-stg-") + kWorker + ".json"), R"(["a","b"])");
    EXPECT_EQ(apps_file(std::string("manual-workflow-keys-stg-") + kWorker + ".json"), R"(["b"])");

    // Empty lists must overwrite the old keys with an empty array; a merge would go on offering
    // workflows that are gone.
    shared::completion::record_workflow_keys(Environment::Stg, kWorker, {}, {});
    EXPECT_EQ(apps_file(std::string("workflow-keys-stg-") + kWorker + ".json"), "[]");
    EXPECT_EQ(apps_file(std::string("manual-workflow-keys-stg-") + kWorker + ".json"), "[]");
}

TEST_F(CompletionCache, WebhookKeys) {
    // Only capabilities tagged "webhook" count, so s is left out, and m and c are stored in sorted
    // order.
    std::vector<Capability> caps{capability("webhook", "m"), capability("sync", "s"), capability("webhook", "c")};
    shared::completion::record_webhook_keys(Environment::Prod, kWorker, caps);
    shared::completion::add_webhook_key(Environment::Prod, kWorker, "a");
    const std::string name = std::string("vellix/cache/workers/webhook-keys-prod-") + kWorker + ".json";
    EXPECT_EQ(home_.read(name), R"(["a","c","m"])");
    // A known key changes nothing. It does not move to the front as a run ID would, because this
    // list stays sorted.
    shared::completion::add_webhook_key(Environment::Prod, kWorker, "c");
    EXPECT_EQ(home_.read(name), R"(["a","c","m"])");
}

TEST_F(CompletionCache, DamagedFilesReadEmptyAndUnsafeIdsHaveNoFile) {
    const std::string name = std::string("vellix/cache/apps/workflow-run-ids-prod-") + kWorker + ".json";
    // An object, plain text, an array holding a number and an array cut short: each reads as an
    // empty list, and even the readable "a" in the last one is not salvaged.
    for (const char* damaged : {"{}", "not json", "[1]", "[\"a\""}) {
        home_.write(name, damaged);
        EXPECT_TRUE(shared::completion::read_ids(Kind::WorkflowRunIds, Environment::Prod, kWorker).empty()) << damaged;
    }
    // The file still holds the array cut short from the loop. Adding an ID replaces it with a good
    // list, so a damaged cache mends itself on the next write.
    shared::completion::add_ids(Kind::WorkflowRunIds, Environment::Prod, kWorker, "r1");
    EXPECT_EQ(home_.read(name), R"(["r1"])");
    // Whitespace is fine for the reader.
    home_.write(name, " [ \"r2\" ,\n\"r1\" ] ");
    EXPECT_EQ(shared::completion::read_ids(Kind::WorkflowRunIds, Environment::Prod, kWorker), (Strings{"r2", "r1"}));

    // The worker ID becomes part of a file name, so separators, dots and whitespace are refused:
    // "../x" would otherwise lead out of the cache folder. Both path functions give no path, and
    // adding a key under such an ID writes nothing.
    for (const char* unsafe : {"", "../x", "a/b", "a.b", "a b", "a\nb"}) {
        EXPECT_EQ(shared::completion::path(Kind::WorkflowKeys, Environment::Prod, unsafe), std::nullopt) << unsafe;
        EXPECT_EQ(shared::completion::webhook_keys_path(Environment::Prod, unsafe), std::nullopt) << unsafe;
        shared::completion::add_webhook_key(Environment::Prod, unsafe, "k");
    }
    // The cache beside the lock of its folder, nothing for the unsafe IDs.
    EXPECT_EQ(home_.files(), (Strings{"vellix/cache/apps/.lock", name.substr(0)}));
}

// The cache is optional: without its home directory, adding does nothing and reading gives an
// empty list. The directory must not be created as a side effect, which is why the whole temporary
// home is checked for files.
TEST_F(CompletionCache, NoCacheDirectoryDoesNothing) {
    env_.set("VELLIX_HOME", (home_.root() / "missing").string());
    shared::completion::add_ids(Kind::WorkflowRunIds, Environment::Prod, kWorker, "r1");
    shared::completion::add_webhook_key(Environment::Prod, kWorker, "k");
    EXPECT_TRUE(shared::completion::read_ids(Kind::WorkflowRunIds, Environment::Prod, kWorker).empty());
    EXPECT_TRUE(home_.files().empty());
}

// -- completers -------------------------------------------------------------------------

std::vector<std::string> values(const std::vector<cli::Candidate>& candidates) {
    std::vector<std::string> out;
    for (const auto& c : candidates) out.push_back(c.value);
    return out;
}

// The file names dev and kWorker, the answers expected when neither the words nor the environment
// variables say otherwise.
class ValueCompleters : public CompletionCache {
protected:
    void SetUp() override {
        // Has to run first: the key lists written below are stored under the VELLIX_HOME it sets.
        CompletionCache::SetUp();
        env_.unset("VELLIX_APPS_CONFIG_FILE");
        env_.unset("VELLIX_WORKERS_CONFIG_FILE");
        project_ = home_.root() / "project";
        home_.write("project/app.json",
                    std::string(R"({"version":"1","environment":"dev","workerId":")") + kWorker + R"("})");
        env_.set("VELLIX_APPS_CONFIG_FILE", (project_ / "app.json").string());
        for (Environment e : {Environment::Dev, Environment::Prod, Environment::Stg}) {
            // The two keys differ only in case, so a prefix such as "stg-K" shows whether matching
            // respects case.
            Strings keys{std::string(e.as_str()) + "-Key", std::string(e.as_str()) + "-key"};
            shared::completion::write_ids(Kind::WorkflowKeys, e, kWorker, keys);
        }
    }
    // Completes with the given command line in scope. The candidates are filtered by word, not by
    // the last of words: a line ending in "s" with the word "stg-K" gives stg-Key alone.
    Strings keys(Strings words, std::string_view word = "") {
        words.insert(words.begin(), "vlx");
        completions::RawWordsScope scope(std::move(words));
        return values(shared::completion::complete_apps_config_ids(Kind::WorkflowKeys)(word, {}));
    }
    std::filesystem::path project_;
};

TEST(RawOptionValue, FindsSeparatedThenJoinedForms) {
    struct Case {
        std::vector<std::string> words;
        std::optional<std::string> value;
    };
    // The first two rows show that the separate form wins wherever it stands. An option at the
    // very end has no value, while "--env=" has an empty one. The next word is taken even if it
    // looks like an option, and a longer option name is no match.
    std::vector<Case> cases = {
        {{"vlx", "--env", "dev", "--env=stg"}, "dev"},
        {{"vlx", "--env=stg", "--env", "dev"}, "dev"},
        {{"vlx", "--env"}, std::nullopt},
        {{"vlx", "--env="}, ""},
        {{"vlx", "--environment", "dev"}, std::nullopt},
        {{"vlx", "--env", "--json"}, "--json"},
    };
    for (const Case& c : cases) EXPECT_EQ(shared::completion::raw_option_value(c.words, "--env"), c.value);
}

TEST_F(ValueCompleters, AppsEnvironmentRule) {
    EXPECT_EQ(keys({"apps", "workflows", "get", ""}), (Strings{"dev-Key", "dev-key"}));  // from app.json
    EXPECT_EQ(keys({"apps", "--env", "stg", "workflows", "get", ""}), (Strings{"stg-Key", "stg-key"}));
    // Long names are accepted in any case, so PRODUCTION selects the prod keys.
    EXPECT_EQ(keys({"apps", "workflows", "get", "--env=PRODUCTION", ""}), (Strings{"prod-Key", "prod-key"}));
    // The separate-word form wins over the "=" form.
    EXPECT_EQ(keys({"--env=stg", "apps", "--env", "prod", ""}), (Strings{"prod-Key", "prod-key"}));
    // An --env naming no environment: not VELLIX_ENV, the file's environment.
    env_.set("VELLIX_ENV", "stg");
    EXPECT_EQ(keys({"apps", "--env", "nowhere", ""}), (Strings{"dev-Key", "dev-key"}));
    // With no --env at all, VELLIX_ENV does outrank the file: stg, although app.json says dev.
    EXPECT_EQ(keys({"apps", "workflows", "get", ""}), (Strings{"stg-Key", "stg-key"}));
    // --env as the last word is not found.
    EXPECT_EQ(keys({"apps", "workflows", "get", "--env"}), (Strings{"stg-Key", "stg-key"}));
    // Case matters in the prefix.
    EXPECT_EQ(keys({"apps", "workflows", "get", "s"}, "stg-K"), (Strings{"stg-Key"}));
}

// The worker ID selects the cache file, so without a usable one there are no candidates.
TEST_F(ValueCompleters, WorkerFromOptionOrNone) {
    const std::string other = "0a1b2c3d-0000-4000-8000-000000000002";
    shared::completion::write_ids(Kind::WorkflowKeys, Environment::Dev, other, Strings{"o"});
    EXPECT_EQ(keys({"apps", "--worker-id", other, ""}), (Strings{"o"}));
    // A malformed --worker-id does not fall back to the worker in app.json, whose dev keys would
    // show up here.
    EXPECT_TRUE(keys({"apps", "--worker-id", "../../x", ""}).empty());
    env_.set("VELLIX_APPS_CONFIG_FILE", (project_ / "missing.json").string());
    EXPECT_TRUE(keys({"apps", "workflows", "get", ""}).empty());
}

TEST_F(ValueCompleters, WebhookKeysIgnoreTheAppFile) {
    home_.write("project/workers.json",
                std::string(R"({"version":"1","environment":"dev","workerId":")") + kWorker + R"("})");
    // Keys are stored for prod only, while both config files say dev. Finding them shows that
    // neither file's environment was used. "other" is dropped by the prefix.
    shared::completion::write_webhook_keys(Environment::Prod, kWorker, Strings{"hook-a", "hook-b", "other"});
    std::vector<std::string> words{"vlx",
                                   "workers",
                                   "webhooks",
                                   "verification",
                                   "enable",
                                   "--workers-config-file",
                                   (project_ / "workers.json").string(),
                                   "hook"};
    completions::RawWordsScope scope(words);
    EXPECT_EQ(values(shared::completion::complete_webhook_keys("hook", {})), (Strings{"hook-a", "hook-b"}));
}

TEST_F(ValueCompleters, AtPaths) {
    home_.write("project/body.json", "{}");
    // Relative names are looked up in this directory, which by now holds app.json and body.json.
    cli::CompletionContext ctx{project_};
    auto data = shared::completion::complete_at_paths("@", ctx, true);
    // Stops the test here if the list is empty, as its first element is read next.
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(data[0].value, "@-");
    EXPECT_EQ(data[0].help, std::optional<std::string>("stdio"));
    EXPECT_EQ(data[0].id, std::optional<std::string>("api-data-stdio"));
    EXPECT_EQ(values(data), (Strings{"@-", "@app.json", "@body.json"}));
    EXPECT_EQ(values(shared::completion::complete_at_paths("@b", ctx, true)), (Strings{"@body.json"}));
    EXPECT_EQ(values(shared::completion::complete_at_paths("@-", ctx, true)), (Strings{"@-"}));
    // "@-" is a whole word, not a prefix: with more text after it, neither it nor a file matches.
    EXPECT_TRUE(shared::completion::complete_at_paths("@-x", ctx, true).empty());
    EXPECT_TRUE(shared::completion::complete_at_paths("body", ctx, true).empty());
    EXPECT_TRUE(shared::completion::complete_at_paths("", ctx, true).empty());
    // The byte 0xff cannot occur in valid UTF-8; such a word gives no candidates.
    EXPECT_TRUE(shared::completion::complete_at_paths("@\xff", ctx, true).empty());
    // This variant offers files only, without "@-", and the plain one neither needs nor adds the
    // "@".
    EXPECT_EQ(values(shared::completion::complete_at_path_arg("@", ctx)), (Strings{"@app.json", "@body.json"}));
    EXPECT_EQ(values(shared::completion::complete_plain_path("b", ctx)), (Strings{"body.json"}));
}

TEST_F(ValueCompleters, TemplateCatalogue) {
    // One ready entry of each accepted kind, one draft and one of a foreign kind, so each rule for
    // leaving an entry out has its own case.
    const std::string catalogue =
        R"({"version":VERSION,"recipes":[{"id":"worker-a","path":"p","kind":"worker-basic","status":"ready"},)"
        R"({"id":"block","path":"p","kind":"worker-custom-block","status":"ready"},)"
        R"({"id":"worker-wip","path":"p","kind":"worker-basic","status":"draft"},)"
        R"({"id":"worker-other","path":"p","kind":"agent","status":"ready"}]})";
    EXPECT_TRUE(shared::completion::complete_worker_templates("", {}).empty());
    auto write = [&](const char* version) {
        std::string text = catalogue;
        // The search respects case, so it finds the placeholder and not the "version" key before
        // it; 7 is the placeholder's length.
        text.replace(text.find("VERSION"), 7, version);
        home_.write("vellix/cache/workers/cookbook-catalog.json", text);
    };
    write("1");
    auto workers = shared::completion::complete_worker_templates("", {});
    // Ready entries of both worker kinds appear in catalogue order, not sorted; the draft and the
    // agent are left out.
    EXPECT_EQ(values(workers), (Strings{"worker-a", "block"}));
    EXPECT_EQ(workers[0].help, std::optional<std::string>("vellix-cookbook Worker template"));
    EXPECT_EQ(values(shared::completion::complete_worker_templates("w", {})), (Strings{"worker-a"}));
    EXPECT_TRUE(shared::completion::complete_worker_templates("https://", {}).empty());
    // The block is offered by both completers, but here alone and with a help text of its own.
    auto blocks = shared::completion::complete_custom_block_templates("", {});
    EXPECT_EQ(values(blocks), (Strings{"block"}));
    EXPECT_EQ(blocks[0].help, std::optional<std::string>("vellix-cookbook Custom Block template"));
    // The entries are unchanged, so only the version number makes both completers reject the whole
    // catalogue.
    write("2");
    EXPECT_TRUE(shared::completion::complete_worker_templates("", {}).empty());
    EXPECT_TRUE(shared::completion::complete_custom_block_templates("", {}).empty());
}

TEST_F(ValueCompleters, WorkspaceIds) {
    // The name carries a terminal colour sequence, to be removed when the candidates are
    // formatted.
    ASSERT_TRUE(remember_workspace(Environment::Dev, "ws-b", "Alpha\x1b[31m").ok());
    ASSERT_TRUE(remember_workspace(Environment::Dev, "ws-a", "Beta").ok());
    ASSERT_TRUE(remember_workspace(Environment::Prod, "ws-p", "Prod").ok());
    std::vector<std::string> words{"vlx", "apps", "link", "x", "--workspace-id", ""};
    completions::RawWordsScope scope(words);
    auto found = shared::completion::complete_workspace_ids("ws-", {});  // dev, from app.json; sorted by name
    // Alpha sorts before Beta, so ws-b comes before ws-a. ws-p has the right prefix but belongs to
    // prod.
    EXPECT_EQ(values(found), (Strings{"ws-b", "ws-a"}));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].help, std::optional<std::string>("Beta"));
    // The name is shown without its escape where every answer is written.
    EXPECT_EQ(cli::format_candidates(cli::Shell::Fish, found), "ws-b\tAlpha\nws-a\tBeta\n");
    EXPECT_TRUE(shared::completion::complete_workspace_ids("x", {}).empty());
}

TEST_F(ValueCompleters, KeltClusterSizes) {
    const std::string ws = "0f8fad5b-d9cb-469f-a165-70867728950e";
    auto sizes = [&](std::vector<std::string> words, std::string_view word = "") {
        words.insert(words.begin(), "vlx");
        completions::RawWordsScope scope(std::move(words));
        return values(shared::kelt::complete_cluster_sizes(word, {}));
    };
    // The answer whenever no cached sizes can be used.
    const Strings fallback{"VLX_10"};
    env_.unset("VELLIX_WORKSPACE_ID");
    // With a config file that does not exist and the variable cleared, no workspace can be found.
    env_.set("VELLIX_WORKERS_CONFIG_FILE", (project_ / "none.json").string());
    EXPECT_EQ(sizes({"kelt", "cluster", "provision", "--size", ""}), fallback);  // no workspace
    env_.set("VELLIX_WORKSPACE_ID", ws);
    EXPECT_EQ(sizes({"kelt", "cluster", "provision", "--size", ""}), fallback);  // no cache
    home_.write("vellix/cache/kelt/cluster-sizes-prod-" + ws + ".json", "[]");
    // An empty cached list counts as no cache, so the fallback is still offered.
    EXPECT_EQ(sizes({"kelt", "cluster", "provision", "--size", ""}), fallback);
    home_.write("vellix/cache/kelt/cluster-sizes-prod-" + ws + ".json", R"(["VLX_10","VLX_20","XL"])");
    home_.write("vellix/cache/kelt/cluster-sizes-dev-" + ws + ".json", R"(["DEV_1"])");
    // Without --env the prod file is read, although app.json says dev. The prefix drops XL.
    EXPECT_EQ(sizes({"kelt", "cluster", "provision", "--size", "V"}, "V"), (Strings{"VLX_10", "VLX_20"}));
    // An environment in capitals or by its long name is found; an unknown one means prod.
    EXPECT_EQ(sizes({"--env", "DEV", "kelt", "cluster", "provision", "--size", ""}), (Strings{"DEV_1"}));
    EXPECT_EQ(sizes({"--env=development", "kelt", "cluster", "provision", "--size", ""}), (Strings{"DEV_1"}));
    env_.set("VELLIX_ENV", "dev");
    // The unknown name leads to prod even though VELLIX_ENV says dev: XL is stored only in the
    // prod file.
    EXPECT_EQ(sizes({"--env", "moon", "kelt", "cluster", "provision", "--size", "X"}, "X"), (Strings{"XL"}));
}

}  // namespace
}  // namespace vlx
