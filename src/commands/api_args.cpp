/*
 * Declares the command lines of `vlx api` and `vlx api ls`, binding each argument to a struct
 * field together with its help and its conflicts. The rules here settle which arguments may meet,
 * so a bad combination is refused while parsing. Almost everything hangs on `path`: the request
 * options and the two documentation flags require it.
 */
#include "commands/api_args.h"

namespace vlx {

void api::ListArgs::describe(cli::Args<ListArgs>& a) {
    a.flag(&ListArgs::json, "json").help("Output the live endpoint index as JSON").conflicts_with("plain");
    a.flag(&ListArgs::plain, "plain").help("Output as tab-separated values with no headers");
    a.flag(&ListArgs::help, "help").short_name('h').help("Print help for `vlx api ls`");
    // The built-in help flag is turned off because the struct binds its own `help` field to the
    // same `-h`.
    a.command().disable_help_flag();
}

void ApiArgs::describe(cli::Args<ApiArgs>& a) {
    a.subcommands(&ApiArgs::command).add<api::ListArgs>("ls").about("List supported public API endpoints");
    a.pos(&ApiArgs::path, "path").value_name("PATH").help("The public Vellix API path to call");
    // Words that build a request make no sense beside `spec` or `docs`, which print documentation.
    // `data` and `file` carry the same conflict, while `method` and `vellix_version` do not.
    a.pos(&ApiArgs::inputs, "inputs")
        .value_name("INPUT")
        .help("Inline request inputs such as headers, query params, and body fields")
        .requires_arg("path")
        .conflicts_with({"spec", "docs"});
    a.opt(&ApiArgs::data, "data")
        .short_name('d')
        .value_name("JSON|@PATH|@-")
        .help("Use a JSON string, @path, or @- as the request body")
        .requires_arg("path")
        .conflicts_with({"spec", "docs"});
    a.opt(&ApiArgs::method, "method")
        .short_name('X')
        .value_name("METHOD")
        .help("Override the inferred HTTP method")
        .requires_arg("path");
    a.flag(&ApiArgs::spec, "spec")
        .help("Print a reduced OpenAPI fragment for the selected endpoint")
        .requires_arg("path")
        .conflicts_with("docs");
    a.flag(&ApiArgs::docs, "docs").help("Print the full official markdown docs for the selected endpoint").requires_arg("path");
    a.opt(&ApiArgs::file, "file")
        .value_name("PATH")
        .help("Read the file contents into a multipart `file` form field")
        .requires_arg("path")
        .conflicts_with({"spec", "docs"});
    a.opt(&ApiArgs::vellix_version, "vellix_version")
        .value_name("VERSION")
        .help("Override the Vellix-Version header")
        .env("VELLIX_API_VERSION")
        .requires_arg("path");
    a.flag(&ApiArgs::help, "help").short_name('h').help("Print help for `vlx api` or for a specific endpoint");
    // With subcommand_negates_reqs, `ls` can be used without meeting the parent's argument
    // requirements.
    a.command().disable_help_flag().help_on_empty().subcommand_negates_reqs();
}

}  // namespace vlx
