/*
 * Drives the command-line parser, the help renderer and the typed reader, mostly over a toy
 * command tree. Words are parsed into an `Outcome` that carries matches, a help or version text,
 * or a usage error, and `read` turns matches into plain structs from which the chosen subcommand
 * is picked by type. The parser falls back on environment variables, which are shared by the whole
 * process, so a guard must set them before parsing and put them back afterwards. Some tests build
 * small trees or matches by hand, to reach lazy declaration, value parsers and reader errors
 * without the toy tree's full parse.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "cli/help.h"
#include "cli/parser.h"
#include "output.h"
#include "support/cli_toy_tree.h"
#include "support/pick.h"

namespace vlx::cli {
namespace {

using test::must_pick;

// Sets or clears environment variables for one test and restores them after.
class EnvGuard {
public:
    // Clears the four variables first and applies the given ones second. An empty list therefore
    // means that none of the four is set, whatever the surrounding shell exports.
    EnvGuard(std::initializer_list<std::pair<const char*, const char*>> vars) {
        for (const char* name :
             {"VELLIX_ENV", "VELLIX_API_VERSION", "VELLIX_WORKERS_CONFIG_FILE", "VELLIX_APPS_CONFIG_FILE"})
            set(name, nullptr);
        for (const auto& [name, value] : vars) set(name, value);
    }
    // Puts back each touched variable. One that had no value before is removed, since setting it
    // to an empty string would leave it present.
    ~EnvGuard() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

private:
    // Saves the old value only on the first call for a name. With `VELLIX_ENV` the constructor
    // calls this twice, once to clear and once to set `development`; the second call finds the
    // name already saved, so the original value isn't overwritten by the cleared state. A null
    // value removes the variable.
    void set(const char* name, const char* value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            // The text is copied before the variable changes, because the pointer from `getenv`
            // may no longer be valid after `setenv` or `unsetenv`.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    // Maps each touched name to its value before the test. No value means the variable was unset,
    // which is kept apart from set but empty.
    std::map<std::string, std::optional<std::string>> saved_;
};

// Keeps the tree and its outcome together, as matches are tied to the command they were parsed
// against. The tree has to live as long as the outcome is used.
struct Run {
    Command tree;
    Outcome outcome;
};

// Parses the words against a new toy tree. They start after the program name, unlike the words
// given to `complete`. The result lives on the heap so that the tree keeps its address when the
// caller receives it; the tree must be in its final place before `parse` runs.
std::unique_ptr<Run> run(std::vector<std::string> words) {
    auto r = std::make_unique<Run>();
    r->tree = toy::build();
    r->outcome = parse(r->tree, words);
    return r;
}

// Expects the words to be refused with exit code 2 and returns the message without styling. The
// checks are `EXPECT_EQ` because the fatal `ASSERT` forms can't be used in a function that returns
// a value.
std::string usage_error_text(std::vector<std::string> words) {
    auto r = run(std::move(words));
    EXPECT_EQ(r->outcome.kind, Outcome::Kind::UsageError) << r->outcome.rendered(false);
    EXPECT_EQ(r->outcome.exit_code(), 2);
    return r->outcome.rendered(false);
}

TEST(CliParse, UsageErrorMessagesAndLayout) {
    EnvGuard env({});
    struct Case {
        std::vector<std::string> words;
        std::string expected;
    };
    // Each text is compared whole, so blank lines, tips and the usage line count as well. A
    // conflict names the option given first, which is why swapping `--json` and `--plain` swaps
    // the message. The first problem decides: in `whoami --unsafe-verbose` only the unknown
    // subcommand is reported, and a bad `--env` value wins over the missing subcommand of
    // `workers`.
    std::vector<Case> cases = {
        {{"--env", "Prod", "workers"},
         "error: invalid value 'Prod' for '--env <ENV>'\n"
         "  [possible values: local, dev, stg, prod]\n\n"
         "  tip: a similar value exists: 'prod'\n\n"
         "Usage: vlx [OPTIONS] <COMMAND>\n\n"
         "For more information, try '--help'.\n"},
        {{"workers", "list", "--worker-id", "w", "--page-size", "101"},
         "error: invalid value '101' for '--page-size <PAGE_SIZE>': page size must be between 1 and 100\n\n"
         "Usage: vlx workers list [OPTIONS] --worker-id <WORKER_ID>\n\n"
         "For more information, try '--help'.\n"},
        {{"workers", "list", "--worker-id"},
         "error: a value is required for '--worker-id <WORKER_ID>' but none was supplied\n\n"
         "Usage: vlx workers list [OPTIONS] --worker-id <WORKER_ID>\n\n"
         "For more information, try '--help'.\n"},
        {{"workers", "list", "--worker-id", "--json"},
         "error: a value is required for '--worker-id <WORKER_ID>' but none was supplied\n\n"
         "Usage: vlx workers list [OPTIONS] --worker-id <WORKER_ID>\n\n"
         "For more information, try '--help'.\n"},
        {{"workers", "list", "--worker-id", "w", "--jsn"},
         "error: unexpected argument '--jsn' found\n\n"
         "  tip: a similar argument exists: '--json'\n\n"
         "Usage: vlx workers list [OPTIONS] --worker-id <WORKER_ID>\n\n"
         "For more information, try '--help'.\n"},
        {{"workres"},
         "error: unrecognized subcommand 'workres'\n\n"
         "  tip: a similar subcommand exists: 'workers'\n\n"
         "Usage: vlx [OPTIONS] <COMMAND>\n\n"
         "For more information, try '--help'.\n"},
        {{"zzz"},
         "error: unrecognized subcommand 'zzz'\n\n"
         "Usage: vlx [OPTIONS] <COMMAND>\n\n"
         "For more information, try '--help'.\n"},
        {{"workers", "list"},
         "error: the following required arguments were not provided:\n"
         "  --worker-id <WORKER_ID>\n\n"
         "Usage: vlx workers list [OPTIONS] --worker-id <WORKER_ID>\n\n"
         "For more information, try '--help'.\n"},
        {{"-v"},
         "error: 'vlx' requires a subcommand but one was not provided\n"
         "  [subcommands: api, workers, token, help]\n\n"
         "Usage: vlx [OPTIONS] <COMMAND>\n\n"
         "For more information, try '--help'.\n"},
        {{"workers", "list", "--worker-id", "w", "--json", "--plain"},
         "error: the argument '--json' cannot be used with '--plain'\n\n"
         "Usage: vlx workers list [OPTIONS] --worker-id <WORKER_ID>\n\n"
         "For more information, try '--help'.\n"},
        {{"workers", "list", "--worker-id", "w", "--plain", "--json"},
         "error: the argument '--plain' cannot be used with '--json'\n\n"
         "Usage: vlx workers list [OPTIONS] --worker-id <WORKER_ID>\n\n"
         "For more information, try '--help'.\n"},
        {{"workers", "list", "--worker-id", "w", "--json", "--json"},
         "error: the argument '--json' cannot be used multiple times\n\n"
         "Usage: vlx workers list [OPTIONS] --worker-id <WORKER_ID>\n\n"
         "For more information, try '--help'.\n"},
        {{"workers", "list", "--worker-id", "w", "--worker-id", "x"},
         "error: the argument '--worker-id <WORKER_ID>' cannot be used multiple times\n\n"
         "Usage: vlx workers list [OPTIONS] --worker-id <WORKER_ID>\n\n"
         "For more information, try '--help'.\n"},
        {{"workers", "list", "--worker-id", "w", "--json=x"},
         "error: unexpected value 'x' for '--json' found; no more were expected\n\n"
         "Usage: vlx workers list [OPTIONS] --worker-id <WORKER_ID>\n\n"
         "For more information, try '--help'.\n"},
        {{"workers", "delete", "a", "b"},
         "error: unexpected argument 'b' found\n\n"
         "Usage: vlx workers delete [OPTIONS] <NAME>\n\n"
         "For more information, try '--help'.\n"},
        {{"workers", "delete", std::string("n\xff")},
         "error: invalid UTF-8 was detected in one or more arguments\n\n"
         "Usage: vlx workers delete [OPTIONS] <NAME>\n\n"
         "For more information, try '--help'.\n"},
        {{"completions", "Bash"},
         "error: invalid value 'Bash' for '<SHELL>'\n"
         "  [possible values: bash, elvish, fish, powershell, zsh]\n\n"
         "  tip: a similar value exists: 'bash'\n\n"
         "Usage: vlx completions [OPTIONS] <SHELL>\n\n"
         "For more information, try '--help'.\n"},
        {{"whoami", "--unsafe-verbose"},
         "error: unrecognized subcommand 'whoami'\n\n"
         "Usage: vlx [OPTIONS] <COMMAND>\n\n"
         "For more information, try '--help'.\n"},
        {{"workers", "dev", "--port", "0"},
         "error: invalid value '0' for '--port <PORT>': must be between 1 and 65535\n\n"
         "Usage: vlx workers dev [OPTIONS] [-- <PASSTHROUGH>...]\n\n"
         "For more information, try '--help'.\n"},
        {{"tools", "call", "x", "--json"},
         "error: the following required arguments were not provided:\n"
         "  --help\n\n"
         "Usage: vlx tools call <NAME> [--data <DATA>]\n"
         "       vlx tools call <NAME> --help [--json]\n\n"
         "For more information, try '--help'.\n"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& w : c.words) joined += w + " ";
        EXPECT_EQ(usage_error_text(c.words), c.expected) << joined;
    }
}

TEST(CliParse, RelationsOfApi) {
    EnvGuard env({});
    struct Case {
        std::vector<std::string> words;
        std::string message;  // empty: parses
    };
    // Choosing `ls` lifts the need for a path, while `api -d {}` still demands one. Both `api` and
    // `tools call` declare their own help flag, so asking for help there counts as a normal parse
    // and obeys the relations: `--help --json` without a name is refused, and `-d` can't be
    // combined with `--help`.
    std::vector<Case> cases = {
        {{"api", "ls"}, ""},
        {{"api", "ls", "--json", "--plain"}, "the argument '--json' cannot be used with '--plain'"},
        {{"api", "/v1/pages", "--spec", "--docs"}, "the argument '--spec' cannot be used with '--docs'"},
        {{"api", "/v1/pages", "--docs", "-d", "{}"},
         "the argument '--docs' cannot be used with '--data <JSON|@PATH|@->'"},
        {{"api", "-d", "{}"}, "the following required arguments were not provided:"},
        {{"api", "-X"}, "unexpected argument '-X' found"},
        {{"api", "/v1/pages", "--data", "@-", "--file", "f", "a==1"}, ""},
        {{"api", "/v1/pages", "-h"}, ""},
        {{"api", "--help"}, ""},
        {{"tools", "call", "x", "-d", "{}", "--help"}, "the argument '--data <DATA>' cannot be used with '--help'"},
        {{"tools", "call", "--help", "--json"}, "the following required arguments were not provided:"},
        {{"tools", "call", "x", "--help", "--json"}, ""},
        {{"--unsafe-verbose", "debug"}, "the following required arguments were not provided:"},
        {{"debug", "-v", "--unsafe-verbose"}, ""},
    };
    for (const auto& c : cases) {
        auto r = run(c.words);
        if (c.message.empty()) {
            EXPECT_EQ(r->outcome.kind, Outcome::Kind::Parsed) << c.words[1] << r->outcome.rendered(false);
        } else {
            // The test must stop here on another kind of outcome, since the next line reads the
            // error through the pointer-like `error` member.
            ASSERT_EQ(r->outcome.kind, Outcome::Kind::UsageError) << c.words[1];
            EXPECT_EQ(r->outcome.error->message, c.message);
        }
    }
}

TEST(CliParse, ReadsTypedStructures) {
    EnvGuard env({});
    auto r = run({"--env", "staging", "api", "/v1/pages", "q==1", "Accept:x", "-X", "-d", "@-"});
    // "-X" is no option of api: refused.
    EXPECT_EQ(r->outcome.kind, Outcome::Kind::UsageError);

    // Options and positionals are mixed on purpose. The first free word becomes the path and the
    // later ones are collected in order as inputs, even with `-v` and `--data` between them.
    // `production` is an alias and ends up as `Prod`.
    r = run({"api", "--env=production", "/v1/pages", "q==1", "Accept:x", "-v", "--data=@-", "path:=1"});
    ASSERT_EQ(r->outcome.kind, Outcome::Kind::Parsed) << r->outcome.rendered(false);
    auto cli = read<toy::Cli>(r->outcome.matches);
    ASSERT_TRUE(cli.ok());
    EXPECT_EQ(cli->env, toy::Env::Prod);
    EXPECT_TRUE(cli->verbose);
    EXPECT_FALSE(cli->unsafe_verbose);
    auto& api = must_pick<toy::Api>(cli->command);
    EXPECT_EQ(api.path, "/v1/pages");
    EXPECT_EQ(api.inputs, (std::vector<std::string>{"q==1", "Accept:x", "path:=1"}));
    EXPECT_EQ(api.data, "@-");
    EXPECT_FALSE(api.command.has_value());

    // The word `ls` could also be read as the path. It must select the subcommand and leave the
    // path empty.
    r = run({"api", "ls", "--plain"});
    ASSERT_EQ(r->outcome.kind, Outcome::Kind::Parsed);
    auto api_ls = read<toy::Cli>(r->outcome.matches);
    ASSERT_TRUE(api_ls.ok());
    auto& api2 = must_pick<toy::Api>(api_ls->command);
    ASSERT_TRUE(api2.command.has_value());
    EXPECT_FALSE(api2.path.has_value());
    EXPECT_TRUE(must_pick<toy::ApiLs>(*api2.command).plain);

    // Aliases resolve to the canonical name; defaults pass through the value parser.
    r = run({"workers", "ls", "--worker-id", "w1", "--cursor", "c"});
    ASSERT_EQ(r->outcome.kind, Outcome::Kind::Parsed) << r->outcome.rendered(false);
    // Two steps down the matches, the name is `list` although `ls` was typed, so code that looks
    // at the name needs to handle only one spelling.
    EXPECT_EQ(r->outcome.matches.subcommand()->matches.subcommand()->name, "list");
    auto runs_list = read<toy::Cli>(r->outcome.matches);
    ASSERT_TRUE(runs_list.ok());
    auto& list = must_pick<toy::RunsList>(must_pick<toy::Workers>(runs_list->command).command);
    EXPECT_EQ(list.worker_id, "w1");
    // No page size was given, so this is the declared default, delivered as a number and not as
    // text.
    EXPECT_EQ(list.pagination.page_size, 100u);
    EXPECT_EQ(list.pagination.cursor, "c");

    // A global option typed after the subcommand still lands in the top-level struct, and `rm`
    // selects the same command as `delete`.
    r = run({"workers", "rm", "--workers-config-file", "./w.json", "n1", "--yes"});
    ASSERT_EQ(r->outcome.kind, Outcome::Kind::Parsed) << r->outcome.rendered(false);
    auto rm = read<toy::Cli>(r->outcome.matches);
    ASSERT_TRUE(rm.ok());
    EXPECT_EQ(rm->workers_config_file, std::filesystem::path("./w.json"));
    EXPECT_EQ(must_pick<toy::Delete>(must_pick<toy::Workers>(rm->command).command).name, "n1");
}

TEST(CliParse, PassThroughAfterDoubleDash) {
    EnvGuard env({});
    // The first `--` is dropped and everything behind it is kept as it is, including a second
    // `--`, a word spelled like the known option `--port`, and bytes that aren't valid UTF-8. An
    // ordinary positional such as the name for `workers delete` refuses such bytes.
    auto r = run({"workers", "dev", "--port", "8080", "--", "--port", "x", std::string("\xff\xfe"), "--"});
    ASSERT_EQ(r->outcome.kind, Outcome::Kind::Parsed) << r->outcome.rendered(false);
    auto cli = read<toy::Cli>(r->outcome.matches);
    ASSERT_TRUE(cli.ok());
    auto& dev = must_pick<toy::Dev>(must_pick<toy::Workers>(cli->command).command);
    EXPECT_EQ(dev.port, 8080);
    EXPECT_EQ(dev.passthrough, (std::vector<std::string>{"--port", "x", "\xff\xfe", "--"}));
    // Without `--` the pass-through positional is not reachable.
    EXPECT_EQ(usage_error_text({"workers", "dev", "x"}).substr(0, 36), "error: unexpected argument 'x' found");
}

TEST(CliParse, HyphenValuesAndNegativeNumbers) {
    EnvGuard env({});
    // A negative number and a lone `-` pass as separate values although they begin with a hyphen.
    // A word like `-x` looks like an option and is accepted for this argument only in the `=`
    // form, where it can't be mistaken for one.
    auto r = run({"workers", "list", "--worker-id", "-5"});
    ASSERT_EQ(r->outcome.kind, Outcome::Kind::Parsed) << r->outcome.rendered(false);
    r = run({"workers", "list", "--worker-id=-x"});
    ASSERT_EQ(r->outcome.kind, Outcome::Kind::Parsed) << r->outcome.rendered(false);
    r = run({"workers", "list", "--worker-id", "-"});
    ASSERT_EQ(r->outcome.kind, Outcome::Kind::Parsed) << r->outcome.rendered(false);
    // An empty value is handed to the value parser, which reports it.
    r = run({"workers", "list", "--worker-id", "w", "--page-size="});
    ASSERT_EQ(r->outcome.kind, Outcome::Kind::UsageError);
    EXPECT_EQ(r->outcome.error->message,
              "invalid value '' for '--page-size <PAGE_SIZE>': page size must be a positive integer");
    // Short option with attached value.
    r = run({"api", "/p", "-d{}"});
    ASSERT_EQ(r->outcome.kind, Outcome::Kind::Parsed);
    EXPECT_EQ(must_pick<toy::Api>(read<toy::Cli>(r->outcome.matches)->command).data, "{}");
}

TEST(CliParse, FreeTextOptionsTakeAnyNextWord) {
    EnvGuard env({});
    struct Case {
        std::vector<std::string> words;
        std::string data;
    };
    // Options for free text take the next word without looking at it, so a document that starts
    // with `---` or a value of `--` needs no special form.
    std::vector<Case> cases = {
        {{"api", "/p", "--data", "-x"}, "-x"},
        {{"api", "/p", "-d", "--"}, "--"},
        {{"api", "/p", "--data", "---\ntitle: Hello\n---\n"}, "---\ntitle: Hello\n---\n"},
        // A word naming another option is still the value.
        {{"api", "/p", "--data", "--spec"}, "--spec"},
        {{"api", "/p", "--data=-x"}, "-x"},
        {{"api", "/p", "--data=--"}, "--"},
    };
    for (const auto& c : cases) {
        auto r = run(c.words);
        ASSERT_EQ(r->outcome.kind, Outcome::Kind::Parsed) << c.words[2] << r->outcome.rendered(false);
        auto cli = read<toy::Cli>(r->outcome.matches);
        ASSERT_TRUE(cli.ok());
        const auto& api = must_pick<toy::Api>(cli->command);
        EXPECT_EQ(api.data, c.data) << c.words[3];
        // If `--spec` had been read as a flag as well as a value, this would be true.
        EXPECT_FALSE(api.spec);
    }
    // The same rule has to hold for a free-text option in a nested subcommand.
    auto r = run({"tools", "call", "x", "-d", "-x"});
    ASSERT_EQ(r->outcome.kind, Outcome::Kind::Parsed) << r->outcome.rendered(false);
    EXPECT_EQ(must_pick<toy::Call>(must_pick<toy::Tools>(read<toy::Cli>(r->outcome.matches)->command).command).data,
              "-x");

    // Other options still refuse a word that looks like an option; a free-text option at the
    // end still lacks its value.
    EXPECT_EQ(usage_error_text({"workers", "list", "--worker-id", "-x"}),
              "error: a value is required for '--worker-id <WORKER_ID>' but none was supplied\n\n"
              "Usage: vlx workers list [OPTIONS] --worker-id <WORKER_ID>\n\n"
              "For more information, try '--help'.\n");
    r = run({"api", "/p", "--data"});
    ASSERT_EQ(r->outcome.kind, Outcome::Kind::UsageError);
    EXPECT_EQ(r->outcome.error->message, "a value is required for '--data <JSON|@PATH|@->' but none was supplied");
}

TEST(CliParse, EnvironmentFallbacks) {
    {
        // The guard is built before the first parse and ends with the block, so the next block
        // starts from the original environment. `development` is an alias and resolves to `Dev`,
        // which shows that a fallback goes through the same value parser as a typed word.
        EnvGuard env({{"VELLIX_ENV", "development"}});
        auto r = run({"debug"});
        ASSERT_EQ(r->outcome.kind, Outcome::Kind::Parsed);
        EXPECT_EQ(read<toy::Cli>(r->outcome.matches)->env, toy::Env::Dev);
        // The matches remember where a value came from, so code can tell a fallback from a typed
        // option.
        EXPECT_EQ(r->outcome.matches.source("env"), ValueSource::Env);
        // The command line wins.
        r = run({"--env", "local", "debug"});
        EXPECT_EQ(read<toy::Cli>(r->outcome.matches)->env, toy::Env::Local);
        // A value from the environment counts as an argument: no help on empty.
        r = run({});
        ASSERT_EQ(r->outcome.kind, Outcome::Kind::UsageError);
        EXPECT_EQ(r->outcome.error->kind, UsageErrorKind::MissingSubcommand);
        // The same holds one level down: the variable belongs to a global option, yet it also
        // turns the help for a bare `workers` into an error that names the full command path.
        r = run({"workers"});
        ASSERT_EQ(r->outcome.kind, Outcome::Kind::UsageError);
        EXPECT_EQ(r->outcome.error->message, "'vlx workers' requires a subcommand but one was not provided");
    }
    {
        // The value is wrong only in its capital letter. It is refused with the message a typed
        // `--env Prod` would get, even though `debug` was the only word.
        EnvGuard env({{"VELLIX_ENV", "Prod"}});
        auto r = run({"debug"});
        ASSERT_EQ(r->outcome.kind, Outcome::Kind::UsageError);
        EXPECT_EQ(r->outcome.error->message, "invalid value 'Prod' for '--env <ENV>'");
        // Help and version win over an invalid fallback.
        EXPECT_EQ(run({"debug", "--help"})->outcome.kind, Outcome::Kind::Help);
        EXPECT_EQ(run({"-V"})->outcome.kind, Outcome::Kind::Version);
    }
    {
        // A fallback value never demands another argument.
        EnvGuard env({{"VELLIX_API_VERSION", "2025-01-01"}});
        // Help for `api` is a flag in the matches, so this parses. The version from the
        // environment is present beside it and must not make the missing path an error.
        auto r = run({"api", "--help"});
        ASSERT_EQ(r->outcome.kind, Outcome::Kind::Parsed) << r->outcome.rendered(false);
        auto cli = read<toy::Cli>(r->outcome.matches);
        EXPECT_TRUE(must_pick<toy::Api>(cli->command).help);
        EXPECT_EQ(must_pick<toy::Api>(cli->command).vellix_version, "2025-01-01");
        // A typed value replaces the fallback here too.
        r = run({"api", "/p", "--vellix-version", "x"});
        EXPECT_EQ(must_pick<toy::Api>(read<toy::Cli>(r->outcome.matches)->command).vellix_version, "x");
        // But a bare `api` is no longer empty.
        r = run({"api"});
        EXPECT_EQ(r->outcome.kind, Outcome::Kind::Parsed);
        r = run({"api", "ls"});
        EXPECT_EQ(r->outcome.kind, Outcome::Kind::Parsed);
    }
}

TEST(CliParse, HelpVersionAndHelpOnEmpty) {
    EnvGuard env({});
    struct Case {
        std::vector<std::string> words;
        Outcome::Kind kind;
        bool after_help;  // the after-long-help block is shown
    };
    // Help that was asked for differs from help shown because nothing useful was given. `-v
    // workers` still counts as empty, since `-v` adds nothing to what `workers` was asked to do.
    // `-h` gives the short form without the closing block, while `--help` and the `help`
    // subcommand give the long one.
    std::vector<Case> cases = {
        {{}, Outcome::Kind::HelpOnEmpty, false},
        {{"--help"}, Outcome::Kind::Help, true},
        {{"-h"}, Outcome::Kind::Help, false},
        {{"help"}, Outcome::Kind::Help, true},
        {{"workers"}, Outcome::Kind::HelpOnEmpty, false},
        {{"-v", "workers"}, Outcome::Kind::HelpOnEmpty, false},
        {{"api"}, Outcome::Kind::HelpOnEmpty, false},
        {{"tools", "call"}, Outcome::Kind::HelpOnEmpty, false},
        {{"help", "api"}, Outcome::Kind::Help, true},
        {{"workers", "--version"}, Outcome::Kind::Version, false},
        {{"workers", "dev", "-V"}, Outcome::Kind::Version, false},
    };
    for (const auto& c : cases) {
        auto r = run(c.words);
        ASSERT_EQ(r->outcome.kind, c.kind) << testing::PrintToString(c.words) << r->outcome.rendered(false);
        std::string text = r->outcome.rendered(false);
        // The version text has no usage or closing block, so the checks below don't apply to it.
        // `workers --version` prints the same line as the root would.
        if (c.kind == Outcome::Kind::Version) {
            EXPECT_EQ(text, "vlx 0.23.38\n");
            EXPECT_EQ(r->outcome.exit_code(), 0);
            continue;
        }
        // Requested help succeeds with 0 and goes to standard output. Help on empty input is
        // treated as a mistake: it exits with 2 and stays off standard output, so a script reading
        // the output doesn't take it for a result.
        EXPECT_EQ(r->outcome.exit_code(), c.kind == Outcome::Kind::Help ? 0 : 2);
        EXPECT_EQ(r->outcome.to_stdout(), c.kind == Outcome::Kind::Help);
        // Either heading counts, because the closing block isn't the same for each command.
        bool has_block = text.find("Environment Variables:") != std::string::npos ||
                         text.find("Request Body Sources:") != std::string::npos;
        EXPECT_EQ(has_block, c.after_help) << text;
    }
    // Asking for help on an unknown command is a usage error and not a help outcome. The first 40
    // characters cover the message, the blank line and the `U` of `Usage`, so a tip in between
    // would fail the check.
    EXPECT_EQ(usage_error_text({"help", "nope"}).substr(0, 40), "error: unrecognized subcommand 'nope'\n\nU");
}

TEST(CliHelp, RootLayout) {
    EnvGuard env({});
    Command tree = toy::build();
    // The renderer adds styling, which is stripped so that the layout can be compared as plain
    // text. The row for `--workers-config-file` is too long for the first column, so its
    // description moves to the next line and keeps the column set by the shorter rows. Hidden
    // options and commands such as `--env` and `tools` don't appear.
    EXPECT_EQ(strip_ansi_escapes(render_help(tree, HelpKind::Long)),
              "Vellix CLI (Beta)\n"
              "\n"
              "Usage: vlx [OPTIONS] <COMMAND>\n"
              "\n"
              "Commands:\n"
              "  api      Call the public Vellix API (beta)\n"
              "  workers  Manage workers (Beta)\n"
              "  token    Print the token\n"
              "  help     Print this message or the help of the given subcommand(s)\n"
              "\n"
              "Options:\n"
              "  -v, --verbose  Show full error details\n"
              "      --workers-config-file <WORKERS_CONFIG_FILE>\n"
              "                 Path to workers.json config file [env: VELLIX_WORKERS_CONFIG_FILE]\n"
              "  -h, --help     Print help (see a summary with '-h')\n"
              "  -V, --version  Print version\n"
              "\n"
              "Environment Variables:\n"
              "  VELLIX_ENV                  Environment to target\n");
}

TEST(CliHelp, ShortAndLongHelpOfCommands) {
    EnvGuard env({});
    Command tree = toy::build();
    // The path names the commands below the root, without the program name. A visible alias is
    // printed beside its command, as in `list, ls`. The alias `rm` works when typed but must not
    // be shown.
    std::string list_help = strip_ansi_escapes(*render_help_at(tree, {"workers"}, HelpKind::Short));
    EXPECT_NE(list_help.find("  list, ls "), std::string::npos) << list_help;
    EXPECT_EQ(list_help.find("delete, rm"), std::string::npos) << list_help;
    EXPECT_NE(list_help.find("  delete "), std::string::npos) << list_help;

    std::string runs = strip_ansi_escapes(*render_help_at(tree, {"workers", "list"}));
    // Looking for the text only at position 0 makes this a check of the beginning: the description
    // comes first and the usage line follows after one blank line.
    EXPECT_EQ(runs.rfind("List runs for a worker\n\nUsage: vlx workers list [OPTIONS] --worker-id <WORKER_ID>\n", 0),
              0u)
        << runs;
    EXPECT_NE(runs.find("--page-size <PAGE_SIZE>"), std::string::npos);
    EXPECT_NE(runs.find("[default: 100]"), std::string::npos);

    // Long about and long help only under --help; the -h line points to it.
    std::string token_short = strip_ansi_escapes(*render_help_at(tree, {"token"}, HelpKind::Short));
    std::string token_long = strip_ansi_escapes(*render_help_at(tree, {"token"}, HelpKind::Long));
    EXPECT_EQ(token_short.find("Longer text."), std::string::npos);
    EXPECT_EQ(token_short.find("The file holds one line."), std::string::npos);
    EXPECT_NE(token_short.find("Print help (see more with '--help')"), std::string::npos) << token_short;
    EXPECT_EQ(token_long.rfind("Print the token\n\nLonger text.\n", 0), 0u) << token_long;
    EXPECT_NE(token_long.find("      --token-file <TOKEN_FILE>\n          Read the token from a file\n\n          "
                              "The file holds one line.\n"),
              std::string::npos)
        << token_long;

    // Two-line usage override and a command without the automatic help flag.
    std::string call = strip_ansi_escapes(*render_help_at(tree, {"tools", "call"}));
    EXPECT_NE(call.find("Usage: vlx tools call <NAME> [--data <DATA>]\n       vlx tools call <NAME> --help [--json]\n"),
              std::string::npos)
        << call;
    // The automatic help row must be gone, while the command's own `-h, --help` row is still
    // listed. Finding both would mean that the flag is declared twice.
    EXPECT_EQ(call.find("Print help\n"), std::string::npos);
    EXPECT_NE(call.find("-h, --help"), std::string::npos);

    // Hidden commands are not listed until made visible; they keep their slot.
    tree.find_subcommand("tools")->hidden(false);
    std::string root = strip_ansi_escapes(render_help(tree, HelpKind::Short));
    // Comparing the positions checks the order: `tools` returns between its neighbours and isn't
    // added at the end.
    auto workers = root.find("  workers "), tools = root.find("  tools "), token = root.find("  token ");
    EXPECT_TRUE(workers < tools && tools < token) << root;
    EXPECT_EQ(root.find("completions"), std::string::npos);
    EXPECT_EQ(root.find("--env"), std::string::npos);
    EXPECT_EQ(root.find("--apps-config-file"), std::string::npos);
    // The lookup gives access to the argument inside the tree, so changing its flag affects the
    // next rendering without building the tree again.
    tree.find_arg("apps_config_file")->hidden = false;
    EXPECT_NE(strip_ansi_escapes(render_help(tree, HelpKind::Short)).find("--apps-config-file"), std::string::npos);
}

TEST(CliHelp, HelpBlockFormatter) {
    // `line` indents by two spaces while `raw` keeps the text as given, here with four. `section`
    // puts a blank line before its heading. The width 23 counts from after the indent:
    // `VELLIX_HOME` has 11 characters and gets 12 spaces. The block ends without a line break.
    std::string block = HelpBlock()
                            .heading("Scope:")
                            .line("A narrow control surface")
                            .blank()
                            .raw("    vlx experiments enable kelt")
                            .section("Environment Variables:")
                            .env_rows(23, {{"VELLIX_HOME", "Override config directory path"}})
                            .str();
    EXPECT_EQ(block, "\x1b[1;4mScope:\x1b[0m\n  A narrow control surface\n\n    vlx experiments enable kelt\n\n"
                     "\x1b[1;4mEnvironment Variables:\x1b[0m\n  VELLIX_HOME            Override config directory path");
    // The column is as wide as the longest name plus two spaces. With `abc` that makes five, so
    // `a` is followed by four spaces and `abc` by two.
    EXPECT_EQ(HelpBlock().aligned_rows({{"a", "x"}, {"abc", "y"}}).str(), "  a    x\n  abc  y");
}

// The help as text for people keeps the renderer's styles; any other escape or control character
// in a declaration is scrubbed, and a help text found by its path is the same text.
TEST(CliHelp, HelpTextKeepsOnlyTheRenderersStyles) {
    Command root("vlx");
    root.about("Root");
    Command sub("odd");
    // The description mixes a title sequence, which isn't a style, with a colour sequence, which
    // is. The heading adds the renderer's own styling.
    sub.about("Odd \x1b]0;title\x07 and \x1b[31mred\x1b[0m").after_long_help(HelpBlock().heading("Notes:").str());
    root.add_subcommand(std::move(sub));
    const std::string rendered = render_help(*root.find_subcommand("odd"), HelpKind::Long);
    // The raw rendering has to contain the style first, otherwise finding it in the scrubbed text
    // would prove nothing about what scrubbing keeps.
    ASSERT_NE(rendered.find("\x1b[1;4mNotes:\x1b[0m"), std::string::npos);
    const std::string shown = help_text(*root.find_subcommand("odd"), HelpKind::Long).bytes();
    // Only the escape and bell characters of the title sequence are replaced, each by U+FFFD, and
    // its letters stay as harmless text. Completion answers drop the whole sequence instead. The
    // colour passes through unchanged.
    EXPECT_NE(shown.find("Odd \xEF\xBF\xBD]0;title\xEF\xBF\xBD and \x1b[31mred\x1b[0m"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\x1b[1;4mNotes:\x1b[0m"), std::string::npos) << shown;
    EXPECT_EQ(help_text_at(root, {"odd"})->bytes(), shown);
    // An unknown path gives no text, so callers have to test the result before using it.
    EXPECT_FALSE(help_text_at(root, {"missing"}));
}

TEST(CliRead, ReadingErrorsAndGetters) {
    EnvGuard env({});
    Command tree = toy::build();
    // A parse result without a subcommand: the reader reports it.
    Matches bare(&tree);
    auto cli = read<toy::Cli>(bare);
    ASSERT_FALSE(cli.ok());
    EXPECT_EQ(cli.error().message(), "a subcommand is required but one was not provided");

    Matches unknown(&tree);
    // `nope` is attached to the matches of a real command, so the name alone makes the reader
    // fail.
    unknown.set_subcommand("nope", std::make_unique<Matches>(tree.find_subcommand("debug")));
    EXPECT_EQ(read<toy::Cli>(unknown).error().message(), "the subcommand 'nope' wasn't recognized");

    Matches comp(&tree);
    // The subcommand is known but its required `shell` was never filled in. The reader names the
    // argument by its identifier, where the parser would show `<SHELL>`.
    comp.set_subcommand("completions", std::make_unique<Matches>(tree.find_subcommand("completions")));
    EXPECT_EQ(read<toy::Cli>(comp).error().message(), "the following required argument was not provided: shell");

    auto r = run({"completions", "zsh"});
    // This refers to data inside `r`, so `r` must not be reassigned or destroyed while `sub` is in
    // use.
    const Matches& sub = r->outcome.matches.subcommand()->matches;
    EXPECT_EQ(*sub.get_one<std::string>("shell"), "zsh");
    EXPECT_EQ(sub.get_raw("shell"), std::vector<std::string>{"zsh"});
    // A declared flag that wasn't given reads as false. Asking for a name that was never declared
    // ends the process instead.
    EXPECT_FALSE(r->outcome.matches.get_flag("verbose"));
}

TEST(CliRead, MismatchedAccessIsFatal) {
    EnvGuard env({});
    Command tree = toy::build();
    Matches m(&tree);
    // `env` exists but doesn't hold an `int`, and `nope` doesn't exist. Both are errors in the
    // program and not in the user's input, so they abort with a message. GoogleTest runs the
    // statement in a child process, which lets this test go on afterwards.
    EXPECT_DEATH((void)m.get_one<int>("env"), "Mismatch between definition and access of `env`");
    EXPECT_DEATH((void)m.get_flag("nope"), "Mismatch between definition and access of `nope`");
}

TEST(CliParse, ExternalSubcommandsForLenientPreParse) {
    Command bare("vlx");
    // With this setting an unknown word is accepted as a subcommand, and what follows it is kept
    // unparsed. Options before that word are still parsed, so `-v` has to be declared, while
    // `--bogus` behind `kelt` causes no error.
    bare.allow_external_subcommands();
    Arg v = detail::make_arg("verbose", ArgKind::Flag);
    v.short_name = 'v';
    bare.add_arg(v);
    std::vector<std::string> words = {"-v", "kelt", "--bogus"};
    Outcome out = parse(bare, words);
    ASSERT_EQ(out.kind, Outcome::Kind::Parsed) << out.rendered(false);
    EXPECT_EQ(out.matches.subcommand()->name, "kelt");
    EXPECT_EQ(out.matches.subcommand()->matches.external_words(), std::vector<std::string>{"--bogus"});
}

// Subcommands are declared when first looked into; what the parent set on them stays.
struct Inner {
    // Counts how often the declaration runs. It is shared by the whole process, so the test resets
    // it before building the tree.
    static inline int described = 0;
    bool x = false;
    // Sets a description, hides the command and adds the alias `in`. The first two compete with
    // what the parent and the test set from outside, while the alias is known only once this
    // function has run.
    static void describe(Args<Inner>& a) {
        ++described;
        a.flag(&Inner::x, "x");
        a.command().about("from inner").hidden().visible_alias("in");
    }
};
struct Outer {
    ChosenSubcommand<Inner> command;
    // Registers the subcommand by name and gives it a description without running
    // `Inner::describe`.
    static void describe(Args<Outer>& a) { a.subcommands(&Outer::command).add<Inner>("inner").about("from outer"); }
};

TEST(CliCommand, SubcommandsAreDeclaredOnFirstUse) {
    Inner::described = 0;
    Command root = build<Outer>("o");
    EXPECT_EQ(Inner::described, 0);
    Command* inner = root.find_subcommand("inner");
    // Changing visibility must not trigger the declaration. The setting has to be remembered,
    // because the later declaration calls `hidden()` and would otherwise undo it.
    inner->hidden(false);
    EXPECT_EQ(Inner::described, 0);
    EXPECT_EQ(inner->get_about(), "from outer");
    EXPECT_FALSE(inner->is_hidden());
    EXPECT_EQ(inner->aliases().size(), 1u);
    // Reading the alias requires the declaration, so after these getters it has run once. The
    // outer description and visibility have both survived it.
    EXPECT_EQ(Inner::described, 1);
    // The command is called by an alias that only its own declaration supplies, so the parser has
    // to find it there.
    std::vector<std::string> words = {"in", "--x"};
    Outcome out = parse(root, words);
    ASSERT_EQ(out.kind, Outcome::Kind::Parsed) << out.rendered(false);
    EXPECT_TRUE(must_pick<Inner>(read<Outer>(out.matches)->command).x);
    // Parsing and reading use the declaration already made. A second run would add the same flag
    // and alias again.
    EXPECT_EQ(Inner::described, 1);
}

struct Detach {
    std::optional<std::string> database;
    std::optional<std::string> data_source;
    static void describe(Args<Detach>& a) {
        // The condition names the other argument by its identifier `data_source`, not by the
        // spelling `--data-source` that users type.
        a.pos(&Detach::database, "database").required_unless({"data_source"});
        a.opt(&Detach::data_source, "data_source").value_name("DATABASE");
    }
};

TEST(CliParse, RequiredUnless) {
    Command root = build<Detach>("detach");
    // One tree serves three parses in a row, so nothing may be left over from an earlier one. The
    // empty list fails, and either argument alone is enough.
    for (auto [words, ok] : std::vector<std::pair<std::vector<std::string>, bool>>{{{}, false},
                                                                                   {{"db"}, true},
                                                                                   {{"--data-source", "ds"}, true}}) {
        Outcome out = parse(root, words);
        EXPECT_EQ(out.kind, ok ? Outcome::Kind::Parsed : Outcome::Kind::UsageError) << out.rendered(false);
        if (!ok) {
            // The context lists what is missing in the form shown to users, separate from the
            // message, so code can read it without taking the text apart.
            EXPECT_EQ(out.error->context, std::vector<std::string>{"<DATABASE>"});
        }
    }
}

TEST(CliParse, ValueParserFrameOutsideTheParser) {
    // The parser returns either a value or the reason for refusing. The caller adds the standard
    // opening with the value and argument name, so the reason should read well after a colon.
    ValueParser<int> even([](std::string_view s) -> ValueOrMessage<int> {
        if (s == "2") return 2;
        return ValueOrMessage<int>::failure("must be even. Hint: try 2");
    });
    Command root = build<Detach>("detach");
    // The result holds either the value or a usage error. `std::get` throws when the other one is
    // present, so reading it also checks which case occurred.
    auto ok = run_value_parser(even, "2", root.find_arg("data_source"), &root);
    EXPECT_EQ(std::get<int>(ok), 2);
    auto bad = run_value_parser(even, "3", root.find_arg("data_source"), &root);
    EXPECT_EQ(std::get<UsageError>(bad).message,
              "invalid value '3' for '--data-source <DATABASE>': must be even. Hint: try 2");
    // Without an argument there is no name to show, and `...` takes its place. The command is
    // still passed, since the rendered error needs it for the usage line.
    auto no_arg = run_value_parser(even, "3", nullptr, &root);
    EXPECT_EQ(std::get<UsageError>(no_arg).message, "invalid value '3' for '...': must be even. Hint: try 2");
    // The bad byte is reported as invalid UTF-8 and not as `must be even`, so this check takes
    // precedence over the parser's own reason.
    auto utf8 = run_value_parser(even, "\xff", nullptr, &root);
    EXPECT_EQ(std::get<UsageError>(utf8).kind, UsageErrorKind::InvalidUtf8);
    EXPECT_NE(std::get<UsageError>(utf8).render().find("Usage:"), std::string::npos);
    // An enumeration reads such a word lossily and refuses it as unknown.
    auto lossy = run_value_parser(one_of<int>({{"one", 1}}),
                                  "o\xff"
                                  "e",
                                  nullptr, &root);
    EXPECT_EQ(std::get<UsageError>(lossy).kind, UsageErrorKind::InvalidValue);
    EXPECT_EQ(std::get<UsageError>(lossy).message, "invalid value 'o\xEF\xBF\xBD"
                                                   "e' for '...'");
}

TEST(CliParse, GateErrorUsesRootUsage) {
    EnvGuard env({});
    Command tree = toy::build();
    // Builds the error without parsing anything. `tools` is in the tree, yet the text matches that
    // for a word the parser doesn't know, with the root's usage line and no tip.
    UsageError e = unrecognized_subcommand_error(tree, "tools");
    EXPECT_EQ(strip_ansi_escapes(e.render()),
              "error: unrecognized subcommand 'tools'\n\nUsage: vlx [OPTIONS] <COMMAND>\n\n"
              "For more information, try '--help'.\n");
}

TEST(CliSimilarity, JaroSuggestions) {
    // Two swapped letters must stay above 0.7 and a word with nothing in common below it.
    EXPECT_GT(similarity("workres", "workers"), 0.7);
    EXPECT_LT(similarity("zzz", "workers"), 0.7);
    EXPECT_DOUBLE_EQ(similarity("abc", "abc"), 1.0);
    // Under the Jaro formula `list` and `last` both score (3/3 + 3/4 + 3/3) / 3, about 0.92,
    // against `lst`. They come back in the order given, and `get` is dropped.
    EXPECT_EQ(similar_names("lst", {"list", "get", "last"}), (std::vector<std::string>{"list", "last"}));
}

}  // namespace
}  // namespace vlx::cli
