/*
 * Declares the arguments of `vlx api` and `vlx api ls`, with their long help and shell completion.
 * The rules between arguments are set here, so that request inputs cannot be mixed with the
 * documentation lookups. Completion of paths and methods runs during parsing and gets its HTTP
 * client from a function passed along with the word. Method completion also parses the typed
 * command line a second time to learn which path it belongs to.
 */
#include "commands/api/args.h"

#include <chrono>

#include "cli/complete.h"
#include "cli/help.h"
#include "cli/parser.h"
#include "cli/powershell.h"
#include "commands/context.h"
#include "commands/shared/arguments/env_help.h"
#include "commands/shared/arguments/public_api_args.h"
#include "commands/shared/completion/completers.h"
#include "public_api/path_completion.h"

namespace vlx::api {

namespace {

// The precedence listed in this text matters because the forms overlap: `archived:=true` also
// contains the colon of a header and the equals sign of a string assignment, and `page_size==100`
// contains a single equals sign. The typed and query forms therefore have to be tried before the
// shorter ones. This is help text only, so a change to how inputs are parsed has to be repeated
// here.
std::string api_request_block() {
    cli::HelpBlock block;
    block.heading("Request Body Sources:")
        .line("The JSON request body comes from one of these sources:")
        .line("- stdin JSON")
        .line("- `-d, --data <JSON|@PATH|@->`")
        .line("- inline body inputs such as `path=value` and `path:=json`")
        .section("Request Input Syntax:")
        .line("Extra arguments after <PATH> are parsed as inline request inputs.")
        .blank()
        .line("Header:Value   Request header                 Accept:application/json")
        .line("name==value    Query parameter                page_size==100")
        .line("path=value     Body string assignment         parent[page_id]=abc123")
        .line("path:=json     Body typed JSON assignment     archived:=true")
        .blank()
        .line("Parser precedence:")
        .line("1. path:=json")
        .line("2. name==value")
        .line("3. Header:Value")
        .line("4. path=value")
        .blank()
        .line("Body paths support nested objects and arrays:")
        .line("properties[foo]=bar")
        .line("properties[count]:=10")
        .line("children[][paragraph][rich_text][0][text][content]=Hello")
        .blank()
        .line("Method selection:")
        .line("- GET by default")
        .line("- POST automatically when stdin JSON, `--data`, or inline body inputs are present")
        .line("- -X/--method always wins")
        .blank()
        .line("Notes:")
        .line("- Use := for numbers, booleans, arrays, objects, and null.")
        .line("- Use = to always store a JSON string.")
        .line("- Use `--data @body.json` to read JSON from a file.")
        .line("- Use `--data @-` to read JSON from stdin as the `--data` source.")
        .line("- `--data` and inline body inputs cannot be combined.")
        .line("- Implicit stdin is ignored when either is provided.")
        .blank()
        .line("Shell Completion:")
        .line("- PATH completions come from the live or cached OpenAPI spec.")
        .line("- -X/--method only suggests methods supported by the selected path.")
        .section(shared::arguments::ENV_HEADING)
        .env_rows(28, {shared::arguments::API_BASE_URL_ROW, shared::arguments::api_docs_base_url_row(),
                       shared::arguments::API_TOKEN_OVERRIDE_ROW, shared::arguments::API_VERSION_ROW,
                       shared::arguments::ENV_OTHER_COMMANDS_ROW, shared::arguments::HOME_API_ROW,
                       shared::arguments::KEYRING_ROW, shared::arguments::WORKERS_CONFIG_FILE_ROW,
                       shared::arguments::WORKSPACE_ID_OTHER_COMMANDS_ROW, shared::arguments::XDG_CACHE_HOME_ROW,
                       shared::arguments::XDG_CONFIG_HOME_ROW});
    return block.str();
}

// Completion waits at most this long for the description when its cache is not fresh.
constexpr std::chrono::milliseconds kCompletionTimeout{2000};

// Completion runs while the command line is parsed, before the dispatcher has made the command's
// context: the client of a context left as the dispatcher leaves it.
Result<http::HttpClient> api_completion_client() { return CommandContext().http(kCompletionTimeout); }

// The methods of the path already typed on the command line being completed.
std::vector<cli::Candidate> complete_api_method_arg(std::string_view word, const cli::CompletionContext& ctx) {
    std::vector<std::string> words = completions::raw_completion_words();
    // The test for empty words also protects the subspan below, which needs at least one word to
    // skip.
    if (words.empty() || ctx.root == nullptr) return {};
    // The completer is handed only the word being completed, so the path has to come from parsing
    // the whole line again. The first word is the program's name and is left out.
    cli::Outcome outcome = cli::parse(*ctx.root, std::span<const std::string>(words).subspan(1));
    // A half-typed line may not parse. That gives no suggestions and prints no error into the
    // user's shell.
    if (outcome.kind != cli::Outcome::Kind::Parsed) return {};
    auto sub = outcome.matches.subcommand();
    // The same parse covers the whole program, so a line for another command is turned away here.
    if (!sub || sub->name != "api") return {};
    const std::string* path = sub->matches.get_one<std::string>("path");
    // Without a path there is nothing to look methods up for. For `vlx api /v1/users/me`, the path
    // is `/v1/users/me` and its methods are offered.
    if (path == nullptr) return {};
    // The client function is passed uncalled, so a client is made only if the completion asks for
    // one.
    return complete_api_method(*path, word, api_completion_client);
}

std::string api_ls_block() {
    cli::HelpBlock block;
    block.heading("Notes:")
        .line("`vlx api ls` reads the live public OpenAPI spec and does not require authentication.")
        .line("It may use a cached copy of `openapi.json` when available.")
        .section(shared::arguments::ENV_HEADING)
        .env_rows(28, {shared::arguments::api_ls_docs_base_url_row(), shared::arguments::HOME_API_LS_ROW,
                       shared::arguments::XDG_CACHE_HOME_ROW});
    return block.str();
}

}  // namespace

void api::ListArgs::describe(cli::Args<ListArgs>& a) {
    a.flatten(&ListArgs::output,
              shared::arguments::OutputArgs::with_help({.json = "Output the live endpoint index as JSON"}));
    a.flag(&ListArgs::help, "help").short_name('h').help("Print help for `vlx api ls`");
    // The built-in help flag is turned off because `help` is declared above as a field of this
    // struct, leaving the command itself to answer it.
    a.command().disable_help_flag().after_long_help(api_ls_block());
}

void Args::describe(cli::Args<Args>& a) {
    a.subcommands(&Args::command).add<api::ListArgs>("ls").about("List supported public API endpoints");
    a.pos(&Args::path, "path")
        .value_name("PATH")
        .help("The public Vellix API path to call")
        .completer([](std::string_view word, const cli::CompletionContext&) {
            // The completion context is not needed here, since a path can be completed from the
            // typed word alone.
            return complete_api_path(word, api_completion_client);
        });
    // Inline inputs describe a request, and `--spec` and `--docs` only look things up, so the
    // combination is refused and not silently ignored. The same holds for `--data` and `--file`
    // below.
    a.pos(&Args::inputs, "inputs")
        .value_name("INPUT")
        .help("Inline request inputs such as headers, query params, and body fields")
        .requires_arg("path")
        .conflicts_with({"spec", "docs"});
    a.opt(&Args::data, "data")
        .free_text()
        .short_name('d')
        .value_name("JSON|@PATH|@-")
        .help("Use a JSON string, @path, or @- as the request body")
        .completer([](std::string_view word, const cli::CompletionContext& ctx) {
            return shared::completion::complete_at_paths(word, ctx, true);
        })
        .requires_arg("path")
        .conflicts_with({"spec", "docs"});
    // Unlike the request inputs, the method does not conflict with `--spec` or `--docs`: run hands
    // it to both lookups, and to endpoint help, along with the path.
    a.opt(&Args::method, "method")
        .short_name('X')
        .value_name("METHOD")
        .help("Override the inferred HTTP method")
        .completer(complete_api_method_arg)
        .requires_arg("path");
    // The conflict between the two lookups is declared on this flag and not repeated on `--docs`.
    // In run, `--docs` is tested first.
    a.flag(&Args::spec, "spec")
        .help("Print a reduced OpenAPI fragment for the selected endpoint")
        .requires_arg("path")
        .conflicts_with("docs");
    a.flag(&Args::docs, "docs")
        .help("Print the full official markdown docs for the selected endpoint")
        .requires_arg("path");
    a.opt(&Args::file, "file")
        .value_name("PATH")
        .help("Read the file contents into a multipart `file` form field")
        .requires_arg("path")
        .conflicts_with({"spec", "docs"});
    // The shared helper returns the argument it adds, so the need for a path can be chained on
    // here without affecting other commands that use it.
    shared::arguments::add_version_arg(a, &Args::vellix_version).requires_arg("path");
    // No path is required here, because run accepts both forms: `vlx api -h` prints the general
    // help and `vlx api /v1/users/me -h` the help of that endpoint.
    a.flag(&Args::help, "help").short_name('h').help("Print help for `vlx api` or for a specific endpoint");
    // These settings work together. Turning off the built-in flag leaves `-h` to the field above,
    // a bare `vlx api` shows help, and choosing `ls` lifts the requirements that belong to the
    // request form. The path itself is not marked as required, so run makes its own check for a
    // missing one.
    a.command().disable_help_flag().help_on_empty().subcommand_negates_reqs().after_long_help(api_request_block());
}

}  // namespace vlx::api
