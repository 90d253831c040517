// The command tree of vlx: what each command line reads as, and what the
// parser refuses before any command runs.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/complete.h"
#include "cli/help.h"
#include "cli/parser.h"
#include "commands/tree.h"
#include "scoped_env.h"
#include "support/temp_home.h"
#include "tree_parse.h"

namespace vlx {
namespace {

using test::clear_fallbacks;
using test::must_pick;
using test::parse_words;
using test::Parsed;
using test::pick;

template <class T>
T command_as(const Parsed& p) {
    EXPECT_TRUE(p.cli.has_value()) << p.error();
    return must_pick<T>(p.cli->command);
}

TEST(CliTree, GlobalOptions) {
    test::ScopedEnv env;
    clear_fallbacks(env);
    struct Case {
        std::vector<std::string> words;
        std::optional<std::string> vellix_env;
        std::optional<Environment> expected;
    };
    std::vector<Case> cases = {
        {{"--env", "production", "whoami"}, std::nullopt, Environment::Prod},
        {{"whoami", "--env=staging"}, std::nullopt, Environment::Stg},
        {{"whoami"}, "development", Environment::Dev},
        {{"--env", "local", "whoami"}, "development", Environment::Local},
        {{"whoami"}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        test::ScopedEnv scoped;
        if (c.vellix_env) scoped.set("VELLIX_ENV", *c.vellix_env);
        auto p = parse_words(c.words);
        ASSERT_TRUE(p.cli) << p.error();
        EXPECT_EQ(p.cli->env.has_value(), c.expected.has_value());
        if (c.expected && p.cli->env) {
            EXPECT_EQ(p.cli->env->value(), c.expected->value());
        }
    }

    auto both = parse_words({"workers", "list", "-v", "--unsafe-verbose", "--workers-config-file", "./workers.json"});
    ASSERT_TRUE(both.cli) << both.error();
    EXPECT_TRUE(both.cli->verbose);
    EXPECT_TRUE(both.cli->unsafe_verbose);
    EXPECT_EQ(both.cli->workers_config_file, std::filesystem::path("./workers.json"));
    EXPECT_FALSE(both.cli->apps_config_file);

    auto neither = parse_words({"doctor"});
    ASSERT_TRUE(neither.cli);
    EXPECT_FALSE(neither.cli->verbose);
    EXPECT_FALSE(neither.cli->unsafe_verbose);
}

TEST(CliTree, UsageErrorsOfTheTopLevel) {
    test::ScopedEnv env;
    clear_fallbacks(env);
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    std::vector<Case> cases = {
        {{"--env", "Prod", "whoami"}, "invalid value 'Prod' for '--env <ENV>'"},
        {{"whoami", "--unsafe-verbose"}, "the following required arguments were not provided:"},
        {{"-v"}, "'vlx' requires a subcommand but one was not provided"},
        {{"completions"}, "the following required arguments were not provided:"},
        {{"completions", "Bash"}, "invalid value 'Bash' for '<SHELL>'"},
        {{"completions", "PowerShell"}, "invalid value 'PowerShell' for '<SHELL>'"},
        {{"auth", "token", "--json", "--plain"}, "the argument '--json' cannot be used with '--plain'"},
        {{"whoami", "--plain", "--json"}, "the argument '--plain' cannot be used with '--json'"},
        {{"update", "--json", "--plain"}, "the argument '--json' cannot be used with '--plain'"},
        {{"auth", "login"}, "unrecognized subcommand 'login'"},
        {{"experiments", "enable"}, "the following required arguments were not provided:"},
        {{"experiments", "enable", "a", "b"}, "unexpected argument 'b' found"},
        {{"tokens", "rotate", "--client-id"}, "a value is required for '--client-id <ID>' but none was supplied"},
    };
    for (const auto& c : cases) {
        auto p = parse_words(c.words);
        EXPECT_EQ(p.outcome.kind, cli::Outcome::Kind::UsageError) << c.words[0];
        EXPECT_EQ(p.error(), c.message);
        EXPECT_EQ(p.outcome.exit_code(), 2);
    }

    auto env_list = parse_words({"--env", "qa", "whoami"});
    ASSERT_TRUE(env_list.outcome.error);
    EXPECT_EQ(env_list.outcome.error->context, std::vector<std::string>{"[possible values: local, dev, stg, prod]"});

    test::ScopedEnv bad_env;
    bad_env.set("VELLIX_ENV", "qa");
    auto from_env = parse_words({"whoami"});
    EXPECT_EQ(from_env.error(), "invalid value 'qa' for '--env <ENV>'");
}

TEST(CliTree, RotateUsageLineAndEnvironmentFallbacks) {
    test::ScopedEnv env;
    clear_fallbacks(env);
    auto usage = parse_words({"tokens", "rotate", "--json", "--plain"});
    EXPECT_NE(usage.outcome.rendered(false).find("Usage: vlx tokens rotate --client-id <ID> --private-key <PATH> "
                                                 "[OPTIONS]\n"),
              std::string::npos)
        << usage.outcome.rendered(false);

    auto bare = parse_words({"tokens", "rotate"});
    auto none = must_pick<tokens::RotateArgs>(command_as<tokens::Args>(bare).command);
    EXPECT_FALSE(none.client_id || none.private_key || none.key_id || none.token_file);

    env.set("VELLIX_CLIENT_ID", "env-client").set("VELLIX_PRIVATE_KEY_PATH", "/keys/k.pem").set("VELLIX_KEY_ID", "k1");
    auto filled = parse_words({"tokens", "rotate", "--client-id", "typed"});
    auto args = must_pick<tokens::RotateArgs>(command_as<tokens::Args>(filled).command);
    EXPECT_EQ(args.client_id, "typed");
    EXPECT_EQ(args.private_key, std::filesystem::path("/keys/k.pem"));
    EXPECT_EQ(args.key_id, "k1");
}

TEST(CliTree, AccountCommands) {
    test::ScopedEnv env;
    clear_fallbacks(env);
    auto login = command_as<account::LoginArgs>(parse_words({"login"}));
    EXPECT_FALSE(login.no_browser);
    EXPECT_FALSE(login.command);
    EXPECT_TRUE(command_as<account::LoginArgs>(parse_words({"login", "--no-browser"})).no_browser);
    EXPECT_TRUE(command_as<account::LoginArgs>(parse_words({"login", "poll"})).command.has_value());

    EXPECT_TRUE(command_as<diagnostics::NukeArgs>(parse_words({"nuke", "--yes"})).yes);
    EXPECT_FALSE(command_as<diagnostics::NukeArgs>(parse_words({"nuke"})).yes);
    EXPECT_TRUE(command_as<account::LogoutArgs>(parse_words({"logout", "--all-environments"})).all_environments);

    auto enable = command_as<experiments::Args>(parse_words({"experiments", "enable", "anything"}));
    EXPECT_EQ(must_pick<experiments::EnableArgs>(enable.command).name, "anything");

    env.set("VELLIX_API_VERSION", "2025-01-01");
    EXPECT_EQ(command_as<account::WhoamiArgs>(parse_words({"whoami"})).vellix_version, "2025-01-01");
    EXPECT_EQ(command_as<account::WhoamiArgs>(parse_words({"whoami", "--vellix-version", "x"})).vellix_version, "x");

    auto token = must_pick<account::AuthTokenArgs>(
        command_as<account::AuthArgs>(parse_words({"auth", "token", "--json"})).command);
    EXPECT_TRUE(token.output.json);
    EXPECT_FALSE(token.output.plain);

    auto shell = command_as<diagnostics::CompletionsArgs>(parse_words({"completions", "zsh"}));
    EXPECT_EQ(shell.shell, shared::arguments::CompletionShell::Zsh);
    EXPECT_TRUE((pick<diagnostics::DebugArgs>(parse_words({"debug"}).cli->command) != nullptr));
}

TEST(CliTree, ApiArguments) {
    test::ScopedEnv env;
    clear_fallbacks(env);
    auto plain = command_as<api::Args>(parse_words({"api", "/v1/users/me"}));
    EXPECT_EQ(plain.path, "/v1/users/me");
    EXPECT_TRUE(plain.inputs.empty());
    EXPECT_FALSE(plain.spec || plain.docs || plain.help || plain.command);

    auto items = command_as<api::Args>(parse_words({"api", "/v1/pages", "page_size==5", "archived:=true", "A:b"}));
    EXPECT_EQ(items.inputs, (std::vector<std::string>{"page_size==5", "archived:=true", "A:b"}));

    auto ls = command_as<api::Args>(parse_words({"api", "ls", "--plain"}));
    ASSERT_TRUE(ls.command);
    EXPECT_TRUE(must_pick<api::ListArgs>(*ls.command).output.plain);
    EXPECT_FALSE(ls.path);

    EXPECT_TRUE(command_as<api::Args>(parse_words({"api", "/v1/x", "-h"})).help);
    auto passes = parse_words({"api", "/v1/x", "--data", "@-", "--file", "f.bin", "a=1"});
    EXPECT_TRUE(passes.cli) << passes.error();

    EXPECT_EQ(parse_words({"api", "/v1/x", "--spec", "--docs"}).error(),
              "the argument '--spec' cannot be used with '--docs'");
    EXPECT_EQ(parse_words({"api", "--data", "{}"}).error(), "the following required arguments were not provided:");
    EXPECT_EQ(parse_words({"api", "ls", "--json", "--plain"}).error(),
              "the argument '--json' cannot be used with '--plain'");
    EXPECT_EQ(parse_words({"api"}).outcome.kind, cli::Outcome::Kind::HelpOnEmpty);

    env.set("VELLIX_API_VERSION", "v9");
    EXPECT_TRUE(parse_words({"api", "ls"}).cli);
    EXPECT_EQ(command_as<api::Args>(parse_words({"api", "/v1/x"})).vellix_version, "v9");
}

TEST(CliTree, ToolsArguments) {
    test::ScopedEnv env;
    clear_fallbacks(env);
    const shared::experiments::Enabled tools{"agent-tools"};
    EXPECT_TRUE(
        (pick<tools::ListArgs>(command_as<tools::Args>(parse_words({"tools", "ls"}, tools)).command) != nullptr));
    auto call = must_pick<tools::CallArgs>(
        command_as<tools::Args>(parse_words({"tools", "call", "fn", "--help", "--json"}, tools)).command);
    EXPECT_EQ(call.name, "fn");
    EXPECT_TRUE(call.help && call.json);
    EXPECT_TRUE(
        must_pick<tools::CallArgs>(command_as<tools::Args>(parse_words({"tools", "call", "-h"}, tools)).command).help);

    EXPECT_EQ(parse_words({"tools", "call", "fn", "--json"}, tools).error(),
              "the following required arguments were not provided:");
    EXPECT_EQ(parse_words({"tools", "call", "fn", "-d", "{}", "--help"}, tools).error(),
              "the argument '--data <DATA>' cannot be used with '--help'");
    EXPECT_EQ(parse_words({"tools", "call"}, tools).outcome.kind, cli::Outcome::Kind::HelpOnEmpty);
    auto usage = parse_words({"tools", "call", "fn", "--json"}, tools).outcome.rendered(false);
    EXPECT_NE(
        usage.find("Usage: vlx tools call <NAME> [--data <DATA>]\n       vlx tools call <NAME> --help [--json]\n"),
        std::string::npos)
        << usage;
}

TEST(CliTree, PaginationAndValueSets) {
    test::ScopedEnv env;
    clear_fallbacks(env);
    auto runs_p = parse_words({"workers", "runs", "list"});
    auto runs = must_pick<workers::runs::ListArgs>(
        must_pick<workers::runs::Args>(command_as<workers::Args>(runs_p).command).command);
    EXPECT_EQ(runs.pagination.page_size, 100u);
    EXPECT_FALSE(runs.pagination.cursor);

    auto p = parse_words(
        {"apps", "workflows", "runs", "ls", "--status", "cancelled", "--page-size", "50", "--cursor", "abc"}, {"apps"});
    auto workflows = must_pick<apps::workflows::Args>(command_as<apps::Args>(p).command);
    auto list =
        must_pick<apps::workflows::runs::ListArgs>(must_pick<apps::workflows::runs::Args>(workflows.command).command);
    EXPECT_EQ(list.status, shared::arguments::WorkflowRunStatus::Cancelled);
    EXPECT_EQ(list.pagination.page_size, 50u);
    EXPECT_EQ(list.pagination.cursor, "abc");

    EXPECT_EQ(parse_words({"workers", "runs", "list", "--page-size", "101"}).error(),
              "invalid value '101' for '--page-size <PAGE_SIZE>': page size must be between 1 and 100");
    EXPECT_EQ(parse_words({"workers", "runs", "list", "--page-size", "ten"}).error(),
              "invalid value 'ten' for '--page-size <PAGE_SIZE>': page size must be a positive integer");
    EXPECT_EQ(parse_words({"apps", "workflows", "runs", "list", "--status", "canceled"}).error(),
              "invalid value 'canceled' for '--status <STATUS>'");
    EXPECT_EQ(parse_words({"apps", "workflows", "runs", "list", "--status", "Running"}).error(),
              "invalid value 'Running' for '--status <STATUS>'");

    auto help = parse_words({"workers", "runs", "list", "--help"});
    EXPECT_EQ(help.outcome.text.rfind("List runs for a worker\n", 0), 0u) << help.outcome.text;
}

TEST(CliTree, EnvironmentVariableSubcommands) {
    test::ScopedEnv env;
    clear_fallbacks(env);
    auto set = parse_words({"workers", "env", "set", "A=1", "B=2"});
    auto env_cmd = must_pick<workers::env::Args>(command_as<workers::Args>(set).command);
    EXPECT_EQ(must_pick<workers::env::SetArgs>(env_cmd.command).vars, (std::vector<std::string>{"A=1", "B=2"}));

    auto rm = parse_words({"workers", "env", "rm", "KEY"});
    EXPECT_EQ(
        must_pick<workers::env::UnsetArgs>(must_pick<workers::env::Args>(command_as<workers::Args>(rm).command).command)
            .key,
        "KEY");

    auto pull = parse_words({"workers", "env", "pull"});
    EXPECT_EQ(must_pick<workers::env::PullArgs>(
                  must_pick<workers::env::Args>(command_as<workers::Args>(pull).command).command)
                  .file,
              std::filesystem::path(".env"));

    EXPECT_EQ(parse_words({"workers", "env", "list", "--worker-id", "x"}).error(),
              "unexpected argument '--worker-id' found");
    EXPECT_EQ(parse_words({"workers", "env", "list", "my-worker"}).error(),
              "invalid value 'my-worker' for '<WORKER_ID>': Invalid worker ID `my-worker`. Expected a UUID. Hint: "
              "Pass the worker ID, not the worker name. Run `vlx workers list` to look up the correct ID.");
    EXPECT_EQ(parse_words({"workers", "env", "set"}).error(), "the following required arguments were not provided:");
}

TEST(CliTree, AppsWordingOnlyUnderApps) {
    test::ScopedEnv env;
    clear_fallbacks(env);
    cli::Command tree = build_cli_command({"apps"});
    const cli::Command* apps_list = tree.find_path({"apps", "env", "list"});
    const cli::Command* workers_list = tree.find_path({"workers", "env", "list"});
    ASSERT_TRUE(apps_list && workers_list);
    EXPECT_EQ(apps_list->get_about(), "List environment variables for an app");
    EXPECT_EQ(apps_list->find_arg("worker_id")->help, "The ID of the app's worker (reads from app.json if omitted)");
    EXPECT_NE(apps_list->get_after_long_help().find("VELLIX_APPS_CONFIG_FILE"), std::string::npos);
    EXPECT_EQ(workers_list->get_about(), "List environment variables for a worker");
    EXPECT_EQ(workers_list->find_arg("worker_id")->help, "The ID of the worker (reads from workers.json if omitted)");
    EXPECT_EQ(tree.find_path({"apps", "env", "pull"})->get_about(),
              "Pull remote environment variables into a local .env file");
    EXPECT_FALSE(tree.find_arg("apps_config_file")->hidden);
    EXPECT_TRUE(build_cli_command({}).find_arg("apps_config_file")->hidden);
}

// Completion walks the tree the start-up accepts: a group whose experiment is
// off offers nothing below it, even when its name is typed in full.
TEST(CliTree, CompletionFollowsTheExperiments) {
    test::ScopedEnv env;
    clear_fallbacks(env);
    struct Case {
        std::string experiment;
        std::vector<std::string> words;
        std::string offered;
    };
    const std::vector<Case> cases = {
        {"kelt", {"vlx", "kelt", "ta"}, "tables"},       {"kelt", {"vlx", "help", "kelt", "ta"}, "tables"},
        {"apps", {"vlx", "apps", "wo"}, "workflows"},    {"skills", {"vlx", "skills", "up"}, "upload"},
        {"agent-tools", {"vlx", "tools", "li"}, "list"},
    };
    for (const Case& c : cases) {
        auto offered = [&](const shared::experiments::Enabled& experiments) {
            std::vector<std::string> values;
            cli::Command tree = build_completion_tree(experiments);
            for (const auto& candidate : cli::complete(tree, c.words, c.words.size() - 1, std::nullopt))
                values.push_back(candidate.value);
            return values;
        };
        EXPECT_EQ(offered({c.experiment}), std::vector<std::string>{c.offered}) << c.words[2];
        EXPECT_EQ(offered({"agent-tools", "apps", "kelt", "skills"}), std::vector<std::string>{c.offered});
        EXPECT_EQ(offered({}), std::vector<std::string>{}) << c.words[2];
    }
}

TEST(CliTree, HelpListings) {
    test::ScopedEnv env;
    clear_fallbacks(env);
    auto listing = [](const shared::experiments::Enabled& experiments) {
        cli::Command tree = build_cli_command(experiments);
        std::vector<std::string> names;
        for (const auto& sub : tree.subcommands()) {
            if (!sub->is_hidden()) names.push_back(sub->name());
        }
        return names;
    };
    EXPECT_EQ(listing({}),
              (std::vector<std::string>{"api", "auth", "datasources", "files", "pages", "vellix-as-code", "login",
                                        "tokens", "logout", "whoami", "doctor", "update", "workers"}));
    EXPECT_EQ(listing({"agent-tools", "apps", "kelt", "skills"}),
              (std::vector<std::string>{"api", "auth", "datasources", "files", "pages", "vellix-as-code", "tools",
                                        "login", "tokens", "logout", "whoami", "doctor", "update", "skills", "apps",
                                        "workers", "kelt"}));

    cli::Command plain = build_cli_command({});
    std::string root_help = cli::render_help(plain, cli::HelpKind::Long);
    EXPECT_NE(root_help.find("--workers-config-file"), std::string::npos);
    EXPECT_EQ(root_help.find("--env <ENV>"), std::string::npos);
    EXPECT_EQ(root_help.find("--unsafe-verbose"), std::string::npos);
    EXPECT_EQ(root_help.find("--apps-config-file"), std::string::npos);
    EXPECT_EQ(root_help.find("completions"), std::string::npos);

    std::string datasources = cli::render_help(*plain.find_path({"datasources"}), cli::HelpKind::Long);
    EXPECT_EQ(datasources.find("create-from-kelt"), std::string::npos);
    cli::Command kelt = build_cli_command({"kelt"});
    std::string with_kelt = cli::render_help(*kelt.find_path({"datasources"}), cli::HelpKind::Long);
    EXPECT_NE(with_kelt.find("create-from-kelt"), std::string::npos);
    std::string long_about =
        cli::render_help(*kelt.find_path({"datasources", "create-from-kelt"}), cli::HelpKind::Long);
    EXPECT_NE(long_about.find("Accepts a table or SQL view UUID or workspace name."), std::string::npos);
    std::string short_about =
        cli::render_help(*kelt.find_path({"datasources", "create-from-kelt"}), cli::HelpKind::Short);
    EXPECT_EQ(short_about.find("Accepts a table"), std::string::npos);

    std::string logout = cli::render_help(*plain.find_path({"logout"}), cli::HelpKind::Long);
    EXPECT_EQ(logout.find("--all-environments"), std::string::npos);
}

// `--json`/`--plain` come from one piece: the usual texts unless a command gives its own, and
// the two exclude each other in either order.
TEST(CliTree, OutputFlags) {
    test::ScopedEnv env;
    clear_fallbacks(env);
    const std::string json = "Output as JSON";
    const std::string plain = "Output as tab-separated values with no headers";
    const shared::experiments::Enabled all = {"agent-tools", "apps", "kelt", "skills"};
    struct Case {
        std::vector<std::string> path;
        std::string json_help;
        std::string plain_help;
    };
    const std::vector<Case> cases = {
        {{"workers", "get"}, json, plain},
        {{"kelt", "tables", "list"}, json, plain},
        {{"datasources", "query"}, json, plain},
        {{"vellix-as-code", "state", "list"}, "", "Output as tab-separated values"},
        {{"vellix-as-code", "state", "show"}, "Output the full state file as JSON", "Output as tab-separated values"},
        {{"auth", "token"}, json, "Output as plain text for piping"},
        {{"whoami"}, "Output the raw /v1/users/me response as JSON", plain},
        {{"apps", "workflows", "runs", "logs"}, json, "Output raw logs without the attempt header"},
        {{"workers", "download"},
         "Output the local path and worker identity as JSON",
         "Output tab-separated values without headers"},
        {{"workers", "customblocks", "quickstart"},
         "Output the local path and worker identity as JSON",
         "Output tab-separated values without headers"},
    };
    cli::Command tree = build_cli_command(all);
    for (const auto& c : cases) {
        const cli::Command* cmd = &tree;
        for (const auto& name : c.path) cmd = cmd->find_subcommand(name);
        ASSERT_NE(cmd, nullptr) << c.path.back();
        ASSERT_NE(cmd->find_arg("json"), nullptr) << c.path.back();
        EXPECT_EQ(cmd->find_arg("json")->help, c.json_help) << c.path.back();
        EXPECT_EQ(cmd->find_arg("plain")->help, c.plain_help) << c.path.back();
        for (auto [first, second] : {std::pair{"--json", "--plain"}, std::pair{"--plain", "--json"}}) {
            std::vector<std::string> words = c.path;
            words.insert(words.end(), {first, second});
            Parsed p = parse_words(words, all);
            EXPECT_EQ(p.error(), "the argument '" + std::string(first) + "' cannot be used with '" + second + "'");
        }
    }
}

TEST(CliTree, HelpBlocksByteForByte) {
    test::ScopedEnv env;
    clear_fallbacks(env);
    cli::Command tree = build_cli_command({});
    EXPECT_EQ(tree.find_path({"nuke"})->get_after_long_help(),
              "\x1b[1;4mEnvironment Variables:\x1b[0m\n"
              "  VELLIX_HOME            Override config directory path\n"
              "  VELLIX_KEYRING         Set to 0 to store auth in ~/.config/vellix/auth.json (owner-only) instead of "
              "the OS keychain\n"
              "  XDG_CONFIG_HOME        XDG base directory for config (fallback)");
    const std::string& kelt = tree.find_path({"kelt"})->get_after_long_help();
    EXPECT_NE(kelt.find("\n\n    vlx experiments enable kelt\n\n  Agent environments"), std::string::npos) << kelt;
    std::string skills = tree.find_path({"skills"})->get_after_long_help();
    auto at = skills.find("  vlx skills create <database-url-or-id>  ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(skills.find("# skill directory defaults to .", at) - at, 77u);
    EXPECT_NE(skills.back(), '\n');
    EXPECT_EQ(tree.find_path({"debug"})->get_after_long_help(), tree.find_path({"doctor"})->get_after_long_help());
}

}  // namespace
}  // namespace vlx
