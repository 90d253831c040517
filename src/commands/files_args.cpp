/*
 * Declares the options and long help of `vlx files`. Each argument is tied to a struct member
 * through a member pointer. FilesArgs::describe registers the subcommands and attaches the group's
 * help, while get and list declare their own options and share the version and output ones through
 * one template.
 */
#include "commands/files_args.h"

#include "cli/help.h"
#include "commands/general_args.h"

namespace vlx {

namespace {

// T is deduced from `a` and the member pointers say which fields to bind, so FilesGetArgs and
// FilesListArgs share this without a common base. conflicts_with refers to the plain flag by its
// string name, so the two strings must change together.
template <class T>
void vellix_version_and_output(cli::Args<T>& a, std::optional<std::string> T::*version, bool T::*json,
                               bool T::*plain) {
    a.opt(version, "vellix_version")
        .value_name("VERSION")
        .help("Override the Vellix-Version header")
        .env("VELLIX_API_VERSION");
    a.flag(json, "json").help("Output as JSON").conflicts_with("plain");
    a.flag(plain, "plain").help("Output as tab-separated values with no headers");
}

std::string files_help_block() {
    cli::HelpBlock block;
    block.heading("Examples:")
        .line("vlx files create < file.png")
        .line("vlx files create --filename photo.png --content-type image/png < /tmp/blob")
        .line("vlx files create --external-url https://www.example.com/image.png")
        .line("vlx files get <upload-id>")
        .line("vlx files list")
        .section("Notes:")
        .line("- `vlx files create` always stages stdin bytes as a multipart upload.")
        .line("- `vlx files create` is quiet on success except for the TTY progress bar on byte uploads.")
        .line("- `--external-url` creates an external-url upload instead of reading stdin.")
        .line("- `vlx files list` currently returns only the first page; pagination is not implemented yet.")
        .line("- Byte uploads show a progress bar on stderr when stderr is a TTY.")
        .section("Environment Variables:");
    // The environment heading has to be the last section opened, because this call adds rows
    // without a heading of its own.
    append_public_api_env_rows(block);
    return block.str();
}

}  // namespace

void append_public_api_env_rows(cli::HelpBlock& block) {
    block.env_rows(28, {{"VELLIX_API_BASE_URL", "Base URL for public API requests (default varies by --env)"},
                        {"VELLIX_API_DOCS_BASE_URL", "Base URL for OpenAPI lookups used to resolve the latest version"},
                        {"VELLIX_API_TOKEN", "Override the token used for authentication"},
                        {"VELLIX_API_VERSION", "Vellix-Version header to send (same as --vellix-version)"},
                        {"VELLIX_ENV", "Environment to target for other CLI commands (same as --env)"},
                        {"VELLIX_HOME", "Override the CLI state root for cache and config"},
                        {"XDG_CACHE_HOME", "XDG base directory for cached OpenAPI specs (fallback)"},
                        {"XDG_CONFIG_HOME", "XDG base directory for config/auth state (fallback)"}});
}

void FilesGetArgs::describe(cli::Args<FilesGetArgs>& a) {
    a.pos(&FilesGetArgs::upload_id, "upload_id")
        .value_name("UPLOAD_ID")
        .help("The file upload id to retrieve")
        .required();
    vellix_version_and_output(a, &FilesGetArgs::vellix_version, &FilesGetArgs::json, &FilesGetArgs::plain);
}

void FilesListArgs::describe(cli::Args<FilesListArgs>& a) {
    vellix_version_and_output(a, &FilesListArgs::vellix_version, &FilesListArgs::json, &FilesListArgs::plain);
}

void FilesArgs::describe(cli::Args<FilesArgs>& a) {
    auto set = a.subcommands(&FilesArgs::command);
    set.add<FilesCreateArgs>("create");
    set.add<FilesGetArgs>("get");
    set.add<FilesListArgs>("list").visible_alias("ls");
    // FilesCommand is a std::variant, so before parsing it already holds its first alternative,
    // FilesCreateArgs. Requiring a subcommand keeps a bare `vlx files` from passing for `create`.
    a.command().subcommand_required().after_long_help(files_help_block());
}

}  // namespace vlx
