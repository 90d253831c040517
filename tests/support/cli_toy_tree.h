// A small command tree shaped like the program's own, for the tests of the
// command-line layer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/help.h"
#include "cli/powershell.h"
#include "util/value_or_message.h"

namespace toy {

namespace cli = vlx::cli;

enum class Env { Local, Dev, Stg, Prod };

// Each row ties an accepted word to its enum value. The dev, stg and prod rows also carry a longer
// spelling, while `local` has just the one.
inline cli::ValueParser<Env> env_parser() {
    return cli::one_of<Env>({{"local", Env::Local},
                             {"dev", Env::Dev, {"development"}},
                             {"stg", Env::Stg, {"staging"}},
                             {"prod", Env::Prod, {"production"}}});
}

// Takes ASCII digits only, so a sign, a space or a decimal point fails with the "positive integer"
// message. Leading zeros are accepted: "007" gives 7.
inline vlx::ValueOrMessage<std::uint64_t> parse_page_size(std::string_view s) {
    using R = vlx::ValueOrMessage<std::uint64_t>;
    std::uint64_t n = 0;
    if (s.empty()) return R::failure("page size must be a positive integer");
    for (char c : s) {
        if (c < '0' || c > '9') return R::failure("page size must be a positive integer");
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        // Stopping above 1000 keeps a very long digit string from overflowing `n`, and the range
        // check below then refuses it. The rest of the text goes unread: "1001x" stops at 1001 and
        // gets the range message, while "1000x" reaches the `x` and gets the "positive integer"
        // one.
        if (n > 1000) break;
    }
    // Zero is caught here, not in the loop, because "0" and "000" are made of valid digits.
    if (n == 0 || n > 100) return R::failure("page size must be between 1 and 100");
    return n;
}

// Arguments meant to be shared: a list command holds this struct as a member and flattens it, as
// `RunsList` does, instead of declaring them again.
struct Pagination {
    std::uint64_t page_size = 0;
    std::optional<std::string> cursor;
    static void describe(cli::Args<Pagination>& a) {
        // The default is given as text, like a typed value, and must be one that `parse_page_size`
        // accepts; 100 is the top of its range. The 0 in the member's initializer lies outside
        // that range.
        a.opt(&Pagination::page_size, "page_size", parse_page_size)
            .default_value("100")
            .help("Number of results to return per page");
        a.opt(&Pagination::cursor, "cursor").help("Cursor to resume pagination from");
        // This text describes the shared group. The command that flattens it gets its own text
        // where it is added, here "List runs for a worker".
        a.command().about("Shared CLI arguments for cursor-paginated list commands");
    }
};

struct ApiLs {
    bool json = false;
    bool plain = false;
    bool help = false;
    static void describe(cli::Args<ApiLs>& a) {
        // The conflict between the two output forms is declared once, on `json`; `plain` does not
        // repeat it.
        a.flag(&ApiLs::json, "json").help("Output the live endpoint index as JSON").conflicts_with("plain");
        a.flag(&ApiLs::plain, "plain").help("Output as tab-separated values with no headers");
        a.flag(&ApiLs::help, "help").short_name('h').help("Print help for `vlx api ls`");
    }
};

// A command that works in two ways: with a path and its request options, or through its `ls`
// sub-command. The options that shape a request all require `path`, so none of them stands alone.
struct Api {
    std::optional<std::string> path;
    std::vector<std::string> inputs;
    std::optional<std::string> data;
    bool spec = false;
    bool docs = false;
    std::optional<std::filesystem::path> file;
    std::optional<std::string> vellix_version;
    bool help = false;
    // Optional, unlike the same member in `Workers`, `Tools` and `Cli`, because `api` also runs
    // with a path and no sub-command. It is empty in that case.
    std::optional<cli::ChosenSubcommand<ApiLs>> command;
    static void describe(cli::Args<Api>& a) {
        a.subcommands(&Api::command)
            .add<ApiLs>("ls")
            .about("List supported public API endpoints")
            .after_long_help(cli::HelpBlock().heading("Notes:").line("ls notes").str());
        a.pos(&Api::path, "path").value_name("PATH").help("The public Vellix API path to call");
        a.pos(&Api::inputs, "inputs")
            .value_name("INPUT")
            .help("Inline request inputs")
            .completer([](std::string_view word, const cli::CompletionContext&) {
                std::vector<cli::Candidate> out;
                // `rfind(word, 0) == 0` is a prefix test. An empty word offers all three
                // candidates, "Accept:" the first two, and "Accept:t" only "Accept:text/plain".
                for (std::string v : {"Accept:application/json", "Accept:text/plain", "page_size==100"})
                    if (v.rfind(word, 0) == 0) out.push_back({v, std::nullopt, std::nullopt});
                return out;
            })
            .requires_arg("path")
            .conflicts_with({"spec", "docs"});
        a.opt(&Api::data, "data")
            .free_text()
            .short_name('d')
            .value_name("JSON|@PATH|@-")
            .help("Use a JSON string, @path, or @- as the request body")
            .requires_arg("path")
            .conflicts_with({"spec", "docs"});
        // `spec` and `docs` exclude each other, declared on this side alone. Inline inputs and
        // `data` conflict with both, since those two print documentation and have no use for a
        // request body.
        a.flag(&Api::spec, "spec").help("Print a reduced OpenAPI fragment").requires_arg("path").conflicts_with("docs");
        a.flag(&Api::docs, "docs").help("Print the docs").requires_arg("path");
        a.opt(&Api::file, "file").value_name("PATH").help("Read the file").requires_arg("path");
        // The value can also come from the environment variable, so it may be present when the
        // command line does not mention it.
        a.opt(&Api::vellix_version, "vellix_version")
            .value_name("VERSION")
            .help("Override the Vellix-Version header")
            .env("VELLIX_API_VERSION")
            .requires_arg("path");
        a.flag(&Api::help, "help").short_name('h').help("Print help for `vlx api`");
        // The built-in help flag is turned off because this struct declares its own `help` with
        // the short name `h`.
        a.command().disable_help_flag().help_on_empty().subcommand_negates_reqs().after_long_help(
            cli::HelpBlock().heading("Request Body Sources:").line("stdin JSON").str());
    }
};

struct RunsList {
    std::string worker_id;
    Pagination pagination;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<RunsList>& a) {
        a.opt(&RunsList::worker_id, "worker_id").required().help("The worker ID");
        // Flattening makes the page size and cursor arguments of `list` itself, while their values
        // land in the nested `pagination` member.
        a.flatten(&RunsList::pagination);
        a.flag(&RunsList::json, "json").help("Output as JSON").conflicts_with("plain");
        a.flag(&RunsList::plain, "plain").help("Output as tab-separated values with no headers");
    }
};

// The command's struct, distinct from the enumerator `Env::Dev`; the scoped enum keeps the two
// names apart.
struct Dev {
    std::optional<std::uint16_t> port;
    std::vector<std::string> passthrough;
    static void describe(cli::Args<Dev>& a) {
        // The range starts at 1, so port 0 is refused although `std::uint16_t` can hold it. With
        // no port given the member stays empty.
        a.opt(&Dev::port, "port", cli::u16_range(1, 65535)).help("Port");
        a.pos(&Dev::passthrough, "passthrough", cli::os_string()).last().help("Arguments passed through");
    }
};

struct Delete {
    std::string name;
    bool yes = false;
    static void describe(cli::Args<Delete>& a) {
        a.pos(&Delete::name, "name").required().help("Worker name");
        a.flag(&Delete::yes, "yes").help("Skip confirmation");
    }
};

struct Workers {
    // A new sub-command needs its type in this list and an `add` call below that gives it a name.
    cli::ChosenSubcommand<RunsList, Dev, Delete> command;
    static void describe(cli::Args<Workers>& a) {
        auto set = a.subcommands(&Workers::command);
        set.add<RunsList>("list").about("List runs for a worker").visible_alias("ls");
        set.add<Dev>("dev").about("Start a dev server");
        set.add<Delete>("delete").about("Delete a worker").alias("rm");
        // A fresh `ChosenSubcommand` holds its first alternative, so without this rule a bare
        // `workers` could be taken for `list`.
        a.command().subcommand_required();
    }
};

struct Call {
    std::optional<std::string> name;
    std::optional<std::string> data;
    bool help = false;
    bool json = false;
    static void describe(cli::Args<Call>& a) {
        // Offers the words of the command line being completed, to show what completers see.
        a.pos(&Call::name, "name")
            .help("Tool name to call")
            .completer([](std::string_view, const cli::CompletionContext&) {
                std::vector<cli::Candidate> out;
                // Both parameters are ignored: the candidates come from the whole command line, so
                // a word `call` is offered as "word:call". The description holds a carriage return
                // and a line feed, which gives the tests a candidate whose text spans two lines.
                for (auto& w : vlx::completions::raw_completion_words())
                    out.push_back({"word:" + w, "a word\r\nsecond line", std::nullopt});
                return out;
            });
        a.opt(&Call::data, "data")
            .free_text()
            .short_name('d')
            .value_name("DATA")
            .help("JSON input")
            .requires_arg("name")
            .conflicts_with("help");
        a.flag(&Call::help, "help").short_name('h').help("Print detailed help");
        // JSON here is a form of the tool's help, so it needs a name and `help` together, as the
        // second usage line below shows.
        a.flag(&Call::json, "json").help("Output tool help as JSON").requires_arg({"help", "name"});
        a.command()
            .override_usage("vlx tools call <NAME> [--data <DATA>]\n       vlx tools call <NAME> --help [--json]")
            .disable_help_flag()
            .help_on_empty();
    }
};

struct Tools {
    cli::ChosenSubcommand<Call> command;
    static void describe(cli::Args<Tools>& a) {
        a.subcommands(&Tools::command).add<Call>("call").about("Call a tool");
        a.command().subcommand_required();
    }
};

struct Completions {
    // Kept as the plain name, not an enum; the parser limits it to the five shells listed below.
    std::string shell;
    static void describe(cli::Args<Completions>& a) {
        a.pos(&Completions::shell, "shell",
              cli::one_of_names({{"bash"}, {"elvish"}, {"fish"}, {"powershell"}, {"zsh"}}))
            .required()
            .help("Shell to generate completions for");
    }
};

// Has no members and no `describe`, so the tree also covers a command without arguments of its
// own.
struct Debug {};

struct Token {
    std::optional<std::filesystem::path> token_file;
    static void describe(cli::Args<Token>& a) {
        // The long text repeats the short one as its first line, then adds a paragraph.
        a.opt(&Token::token_file, "token_file")
            .help("Read the token from a file")
            .long_help("Read the token from a file\n\nThe file holds one line.");
    }
};

// The root of the tree. Its options are all global, so they can also be given after a
// sub-command's name.
struct Cli {
    std::optional<Env> env;
    bool verbose = false;
    bool unsafe_verbose = false;
    std::optional<std::filesystem::path> workers_config_file;
    std::optional<std::filesystem::path> apps_config_file;
    cli::ChosenSubcommand<Api, Workers, Tools, Completions, Debug, Token> command;

    static void describe(cli::Args<Cli>& a) {
        a.opt(&Cli::env, "env", env_parser()).help("Environment to use").env("VELLIX_ENV").global().hidden();
        a.flag(&Cli::verbose, "verbose").short_name('v').help("Show full error details").global();
        // Showing auth headers takes two flags: this one is refused unless `verbose` is given too.
        a.flag(&Cli::unsafe_verbose, "unsafe_verbose")
            .help("Show auth headers")
            .global()
            .hidden()
            .requires_arg("verbose");
        a.opt(&Cli::workers_config_file, "workers_config_file")
            .help("Path to workers.json config file")
            .env("VELLIX_WORKERS_CONFIG_FILE")
            .global();
        a.opt(&Cli::apps_config_file, "apps_config_file")
            .help("Path to app.json config file")
            .env("VELLIX_APPS_CONFIG_FILE")
            .global()
            .hidden();
        auto set = a.subcommands(&Cli::command);
        set.add<Api>("api").about("Call the public Vellix API (beta)");
        set.add<Workers>("workers").about("Manage workers (Beta)");
        set.add<Tools>("tools").about("Quibo 2.0 tools").hidden();
        set.add<Completions>("completions").about("Generate shell completions").hidden();
        set.add<Debug>("debug").about("Print debug information").hidden();
        set.add<Token>("token").about("Print the token").long_about("Print the token\n\nLonger text.");
        a.command()
            .subcommand_required()
            .version("0.23.38")
            .about("Vellix CLI (Beta)")
            .after_long_help(cli::HelpBlock()
                                 .heading("Environment Variables:")
                                 .env_rows(28, {{"VELLIX_ENV", "Environment to target"}})
                                 .str());
    }
};

// Returns a new tree by value on each call, so a test can change its own without affecting
// another's.
inline cli::Command build() { return cli::build<Cli>("vlx"); }

}  // namespace toy
