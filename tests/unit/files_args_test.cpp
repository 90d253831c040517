// What the command lines of `vlx files` and the small workflow, availability, worker-get and
// apps-setup structures read as, and what their parser refuses.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/parser.h"
#include "commands/files/args.h"
#include "commands/tree.h"
#include "scoped_env.h"
#include "tree_parse.h"

namespace vlx {
namespace {

using test::must_pick;
using test::parse_words_with_apps;
using test::Parsed;
using test::pick;

// Feeds word lists to the command-line parser and checks either the typed structures that come out
// or the usage error that refuses them. A good parse nests two choices: the outer one is a command
// group and its command member holds the leaf, so leaf_of and files_of unwrap both levels.
// Refusals are read from the parse outcome instead, by kind and by a fragment of the rendered
// text. Tests of the version setting hold a ScopedEnv and clear VELLIX_API_VERSION before parsing,
// because the parser falls back to that variable. Help texts are read from a command tree built
// separately, without parsing.
template <class Group, class Leaf>
Leaf leaf_of(const Parsed& p) {
    // ASSERT_TRUE cannot stand in a function that returns a value, so the failure is recorded here
    // and the next line returns an empty leaf instead of reading a parse that has no result.
    EXPECT_TRUE(p.cli.has_value()) << p.error();
    if (!p.cli) return {};
    // The leaf is returned by value, so a caller may pass a temporary Parsed, as the resume case
    // does; a reference would outlive the parse result it points into.
    return must_pick<Leaf>(must_pick<Group>(p.cli->command).command);
}

// Returns a reference into p, so p has to be a named variable that lives as long as the result is
// used. There is no check of p.cli here; each caller asserts it first.
const files::Command& files_of(const Parsed& p) { return must_pick<files::Args>(p.cli->command).command; }

TEST(FilesArgs, CommandLinesReadAs) {
    test::ScopedEnv env;
    // A version set in the developer's shell would otherwise fill vellix_version and break the
    // nullopt check for `files ls`.
    env.unset("VELLIX_API_VERSION");

    // An empty word after --filename is a value like any other, unlike the missing value that
    // UsageErrors expects to be refused.
    auto create = parse_words_with_apps({"files", "create", "--filename", "", "--content-type", "image/png",
                                         "--external-url", "u", "--json", "--vellix-version", "2026-01-01"});
    ASSERT_TRUE(create.cli) << create.error();
    const auto& c = must_pick<files::CreateArgs>(files_of(create));
    EXPECT_EQ(c.filename, "");
    EXPECT_EQ(c.content_type, "image/png");
    EXPECT_EQ(c.external_url, "u");
    EXPECT_TRUE(c.output.json);
    EXPECT_FALSE(c.output.plain);
    EXPECT_EQ(c.vellix_version, "2026-01-01");

    // The upload ID is taken as it is, spaces included; there is no UUID check as there is for
    // worker IDs.
    auto get = parse_words_with_apps({"files", "get", "any id at all", "--plain"});
    ASSERT_TRUE(get.cli) << get.error();
    EXPECT_EQ(must_pick<files::GetArgs>(files_of(get)).upload_id, "any id at all");
    EXPECT_TRUE(must_pick<files::GetArgs>(files_of(get)).output.plain);

    // The short name `ls` must yield the same ListArgs that `list` does.
    auto ls = parse_words_with_apps({"files", "ls", "--json"});
    ASSERT_TRUE(ls.cli) << ls.error();
    EXPECT_TRUE(must_pick<files::ListArgs>(files_of(ls)).output.json);
    EXPECT_EQ(must_pick<files::ListArgs>(files_of(ls)).vellix_version, std::nullopt);

    // The environment fills the version; the option wins over it.
    env.set("VELLIX_API_VERSION", "2025-09-03");
    auto from_env = parse_words_with_apps({"files", "list"});
    ASSERT_TRUE(from_env.cli) << from_env.error();
    EXPECT_EQ(must_pick<files::ListArgs>(files_of(from_env)).vellix_version, "2025-09-03");
    // The variable is still set here, so reading back "x" proves the precedence. It also shows
    // that the version's form is not checked by the parser.
    auto option = parse_words_with_apps({"files", "list", "--vellix-version", "x"});
    ASSERT_TRUE(option.cli) << option.error();
    EXPECT_EQ(must_pick<files::ListArgs>(files_of(option)).vellix_version, "x");
}

TEST(FilesArgs, UsageErrors) {
    test::ScopedEnv env;
    env.unset("VELLIX_API_VERSION");
    // The first two rows give --json and --plain in opposite orders, since the message names the
    // flags in the order they were typed.
    struct Case {
        std::vector<std::string> words;
        // A fragment searched for in the rendered message, so "<UPLOAD_ID>" is enough to show
        // which argument was missing.
        std::string error;
    } cases[] = {
        {{"files", "create", "--json", "--plain"}, "the argument '--json' cannot be used with '--plain'"},
        {{"files", "get", "--plain", "--json", "x"}, "the argument '--plain' cannot be used with '--json'"},
        {{"files", "get"}, "<UPLOAD_ID>"},
        {{"files", "get", "a", "b"}, "unexpected argument 'b' found"},
        {{"files", "list", "--cursor", "x"}, "unexpected argument '--cursor' found"},
        {{"files", "create", "--filename"}, "a value is required for '--filename <NAME>' but none was supplied"},
        {{"files", "upload"}, "unrecognized subcommand 'upload'"},
    };
    for (const auto& c : cases) {
        auto p = parse_words_with_apps(c.words);
        EXPECT_EQ(p.outcome.kind, cli::Outcome::Kind::UsageError) << c.words.back();
        EXPECT_NE(p.outcome.rendered(false).find(c.error), std::string::npos) << p.outcome.rendered(false);
    }
}

TEST(FilesArgs, AfterHelpShared) {
    test::ScopedEnv env;
    cli::Command tree = build_cli_command({});
    const std::string& files = tree.find_path({"files"})->get_after_long_help();
    EXPECT_EQ(tree.find_path({"files", "create"})->get_after_long_help(), files);
    EXPECT_EQ(tree.find_path({"files", "get"})->get_after_long_help(), files);
    // An empty string has no last character, so this line relies on the group having help text of
    // its own.
    EXPECT_NE(files.back(), '\n');
    // The whole text is compared, so a new variable or a changed alignment has to be repeated
    // here. The escape sequences switch bold underline on for a heading and off after it.
    EXPECT_EQ(tree.find_path({"files", "list"})->get_after_long_help(),
              "\x1b[1;4mPagination:\x1b[0m\n"
              "  `vlx files list` currently returns only the first page of results.\n"
              "  Follow-up pagination flags and auto-pagination are not implemented yet.\n"
              "\n"
              "\x1b[1;4mEnvironment Variables:\x1b[0m\n"
              "  VELLIX_API_BASE_URL         Base URL for public API requests (default varies by --env)\n"
              "  VELLIX_API_DOCS_BASE_URL    Base URL for OpenAPI lookups used to resolve the latest version\n"
              "  VELLIX_API_TOKEN            Override the token used for authentication\n"
              "  VELLIX_API_VERSION          Vellix-Version header to send (same as --vellix-version)\n"
              "  VELLIX_HOME                 Override the CLI state root for cache and config");
    EXPECT_EQ(tree.find_path({"files", "list"})->get_about(), "List file uploads");
}

// Upper case on purpose: a parser that rewrote the UUID in lower case would fail the comparison
// below.
constexpr const char* kUuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";

TEST(SmallArgumentStructures, WorkflowsAvailabilityGetAndSetup) {
    auto parsed_get = parse_words_with_apps({"apps", "workflows", "get", "nightly", "--worker-id", kUuid, "--json"});
    ASSERT_TRUE(parsed_get.cli) << parsed_get.error();
    auto get = leaf_of<apps::Args, apps::workflows::Args>(parsed_get);
    // Stops the test when another subcommand was picked, before its fields are read as GetArgs.
    ASSERT_NE(pick<apps::workflows::GetArgs>(get.command), nullptr);
    const auto& g = must_pick<apps::workflows::GetArgs>(get.command);
    EXPECT_EQ(g.workflow_key, "nightly");
    EXPECT_EQ(g.worker_id, kUuid);  // upper case kept
    EXPECT_TRUE(g.output.json);

    auto resume = leaf_of<apps::Args, apps::workflows::Args>(
        parse_words_with_apps({"apps", "workflows", "resume", "k", "--plain"}));
    // ResumeArgs keeps its fields one level down in args, while GetArgs holds them directly.
    const auto& r = must_pick<apps::workflows::ResumeArgs>(resume.command).args;
    EXPECT_EQ(r.workflow_key, "k");
    EXPECT_EQ(r.worker_id, std::nullopt);
    EXPECT_TRUE(r.output.plain);

    auto availability =
        leaf_of<workers::Args, workers::AvailabilityArgs>(parse_words_with_apps({"workers", "availability", "--json"}));
    EXPECT_TRUE(availability.output.json);
    // The worker ID may be left out, unlike the upload ID of `files get`.
    auto worker = leaf_of<workers::Args, workers::GetArgs>(parse_words_with_apps({"workers", "get"}));
    EXPECT_EQ(worker.worker_id, std::nullopt);
    auto setup = leaf_of<apps::Args, apps::SetupArgs>(parse_words_with_apps({"apps", "setup", "--plain"}));
    EXPECT_TRUE(setup.output.plain);

    // The two bad worker IDs are refused as usage errors, so the UUID check belongs to parsing and
    // a command does not start with a malformed ID.
    struct Case {
        std::vector<std::string> words;
        std::string error;
    } refused[] = {
        {{"apps", "workflows", "get"}, "<WORKFLOW_KEY>"},
        {{"apps", "workflows", "pause", "k", "--worker-id", "my-worker"},
         "Invalid worker ID `my-worker`. Expected a UUID."},
        {{"workers", "availability", "--json", "--plain"}, "cannot be used with"},
        {{"apps", "setup", "--json", "--plain"}, "cannot be used with"},
        {{"workers", "get", "not-a-uuid"}, "Invalid worker ID `not-a-uuid`."},
    };
    for (const auto& c : refused) {
        auto p = parse_words_with_apps(c.words);
        EXPECT_EQ(p.outcome.kind, cli::Outcome::Kind::UsageError) << c.words.back();
        EXPECT_NE(p.outcome.rendered(false).find(c.error), std::string::npos) << p.outcome.rendered(false);
    }

    cli::Command tree = build_cli_command({"apps"});
    const cli::Command* pause = tree.find_path({"apps", "workflows", "pause"});
    const cli::Command* resume_cmd = tree.find_path({"apps", "workflows", "resume"});
    // Both pointers are dereferenced below, so a path that is not found must end the test here.
    ASSERT_TRUE(pause && resume_cmd);
    EXPECT_EQ(pause->get_after_long_help(), resume_cmd->get_after_long_help());
    EXPECT_TRUE(pause->get_after_long_help().starts_with("Pausing blocks new runs, including manual triggers;"));
    EXPECT_TRUE(tree.find_path({"apps", "workflows", "get"})
                    ->get_after_long_help()
                    .starts_with("Human output lists the manual input fields; use --json for the raw JSON Schema.\n\n"
                                 "\x1b[1;4mEnvironment Variables:\x1b[0m\n"));
    EXPECT_NE(tree.find_path({"workers", "availability"})->get_after_long_help().find("VELLIX_WORKERS_CONFIG_FILE"),
              std::string::npos);
}

}  // namespace
}  // namespace vlx
