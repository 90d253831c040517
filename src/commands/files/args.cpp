/*
 * Tells the parser which flags, positionals and help text the file upload subcommands have. Each
 * `describe` binds options to the members of its own argument struct and ends with the same output
 * and version flags. The group's `describe` then registers the subcommands and attaches the long
 * help, which is put together by two helpers.
 */
#include "commands/files/args.h"

#include "cli/help.h"
#include "commands/shared/arguments/env_help.h"
#include "commands/shared/arguments/general_args.h"
#include "commands/shared/arguments/public_api_args.h"

namespace vlx::files {

namespace {

// The files commands list the output flags before the version.
template <class T>
void output_and_version(cli::Args<T>& a) {
    // T needs members named `output` and `vellix_version`; the create, get and list structs have
    // both.
    a.flatten(&T::output);
    shared::arguments::add_version_arg(a, &T::vellix_version);
}

const std::string& files_help_block() {
    // Built on the first call and kept for the whole run, because the same text is attached to
    // `create`, to `get` and to the group itself.
    static const std::string text = [] {
        cli::HelpBlock block;
        block.heading("Examples:")
            .line("vlx files create < file.png")
            .line("vlx files create --filename photo.png --content-type image/png < /tmp/blob")
            .line("vlx files create --external-url https://www.example.com/photo.png")
            .line("vlx files get <upload-id>")
            .line("vlx files list")
            .section("Notes:")
            .line("- `vlx files create` always stages stdin bytes as a multipart upload.")
            .line("- `vlx files create` is quiet on success except for the TTY progress bar on byte uploads.")
            .line("- `--external-url` creates an external-url upload instead of reading stdin.")
            .line("- `vlx files list` currently returns only the first page; pagination is not implemented yet.")
            .line("- Byte uploads show a progress bar on stderr when stderr is a TTY.");
        return shared::arguments::add_public_api_env(block).str();
    }();
    return text;
}

// Only `list` uses this text, so it is built for that one call and returned by value.
std::string files_list_help_block() {
    return cli::HelpBlock()
        .heading("Pagination:")
        .line("`vlx files list` currently returns only the first page of results.")
        .line("Follow-up pagination flags and auto-pagination are not implemented yet.")
        .section(shared::arguments::ENV_HEADING)
        .env_rows(28, {shared::arguments::API_BASE_URL_ROW, shared::arguments::API_DOCS_BASE_URL_ROW,
                       shared::arguments::API_TOKEN_OVERRIDE_ROW, shared::arguments::API_VERSION_ROW,
                       shared::arguments::HOME_ROW})
        .str();
}

}  // namespace

void CreateArgs::describe(cli::Args<CreateArgs>& a) {
    // No option here is required or declared to conflict with another; run_upload takes the import
    // path whenever `external_url` is set, and reads stdin otherwise.
    a.opt(&CreateArgs::filename, "filename")
        .value_name("NAME")
        .help("Override the uploaded filename when reading file bytes from stdin");
    a.opt(&CreateArgs::content_type, "content_type").value_name("MIME").help("Override the uploaded MIME type");
    a.opt(&CreateArgs::external_url, "external_url")
        .value_name("URL")
        .help("Import a publicly accessible HTTPS file instead of reading bytes from stdin");
    output_and_version(a);
}

void GetArgs::describe(cli::Args<GetArgs>& a) {
    // `required` covers a missing argument; an ID given as an empty string is refused later, in
    // run_get.
    a.pos(&GetArgs::upload_id, "upload_id").value_name("UPLOAD_ID").help("The file upload id to retrieve").required();
    output_and_version(a);
}

void ListArgs::describe(cli::Args<ListArgs>& a) { output_and_version(a); }

void Args::describe(cli::Args<Args>& a) {
    auto set = a.subcommands(&Args::command);
    set.add<CreateArgs>("create")
        .about("Create a file upload from stdin or an external URL")
        .after_long_help(files_help_block());
    set.add<GetArgs>("get").about("Retrieve a file upload by id").after_long_help(files_help_block());
    // `ls` is a second name for the same entry, so both spellings end up as ListArgs.
    set.add<ListArgs>("list").about("List file uploads").visible_alias("ls").after_long_help(files_list_help_block());
    a.command().subcommand_required().after_long_help(files_help_block());
}

}  // namespace vlx::files
