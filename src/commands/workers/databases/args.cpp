#include "commands/workers/databases/args.h"

#include "commands/shared/completers.h"
#include "cli/help.h"
#include "commands/shared/arg_pieces.h"
#include "commands/workers/env/args.h"

namespace vlx {

namespace {

constexpr std::string_view kConfiguredWorkerHelp =
    "The ID of the worker (reads from the configured workers file if omitted)";
constexpr std::string_view kDatabaseKeyHelp = "The database key declared in the worker manifest";

}  // namespace

std::string workers_api_env_block() {
    return cli::HelpBlock()
        .heading("Environment Variables:")
        .env_rows(28, {{"VELLIX_API_BASE_URL", "Base URL for non-login API requests (default varies by --env)"},
                       {"VELLIX_API_TOKEN", "API token for authentication (overrides keychain)"},
                       {"VELLIX_ENV", "Environment to target: local, dev, stg, prod (same as --env)"},
                       {"VELLIX_KEYRING",
                        "Set to 0 to store auth in ~/.config/vellix/auth.json (owner-only) instead of the OS keychain"},
                       {"VELLIX_WORKERS_CONFIG_FILE", "Path to workers.json config file (same as --workers-config-file)"},
                       {"VELLIX_WORKSPACE_ID", "Workspace ID to operate on (overrides config default)"}})
        .str();
}

// -- databases --------------------------------------------------------------------

void DatabasesAttachArgs::describe(cli::Args<DatabasesAttachArgs>& a) {
    using S = DatabasesAttachArgs;
    a.pos(&S::database_key, "database_key").value_name("DATABASE_KEY").help(std::string(kDatabaseKeyHelp)).required();
    a.pos(&S::database, "database", value_check(ids::parse_database_id_arg))
        .value_name("DATABASE")
        .help("The Vellix data source ID, or a link to the database")
        .required();
    worker_id_option(a, &S::worker_id, kConfiguredWorkerHelp);
    a.flag(&S::yes, "yes").help("Attach without confirmation");
    output_flags(a, &S::json, &S::plain);
    a.command().after_long_help(workers_env_block());
}

void DatabasesDetachArgs::describe(cli::Args<DatabasesDetachArgs>& a) {
    using S = DatabasesDetachArgs;
    a.pos(&S::database_key, "database_key")
        .value_name("DATABASE_KEY")
        .help(std::string(kDatabaseKeyHelp))
        .required_unless({"data_source"});
    a.opt(&S::data_source, "data_source", value_check(ids::parse_database_id_arg))
        .value_name("DATABASE")
        .help("Detach by the attached Vellix data source ID or database link instead of a manifest key")
        .conflicts_with("database_key");
    worker_id_option(a, &S::worker_id, kConfiguredWorkerHelp);
    a.flag(&S::yes, "yes").help("Detach without confirmation");
    output_flags(a, &S::json, &S::plain);
    a.command().after_long_help(workers_env_block());
}

void DatabasesListArgs::describe(cli::Args<DatabasesListArgs>& a) {
    worker_id_positional(a, &DatabasesListArgs::worker_id, kConfiguredWorkerHelp);
    output_flags(a, &DatabasesListArgs::json, &DatabasesListArgs::plain);
    a.command().after_long_help(workers_env_block());
}

void DatabasesCommand::describe(cli::Args<DatabasesCommand>& a) {
    auto set = a.subcommands(&DatabasesCommand::command);
    set.add<DatabasesAttachArgs>("attach").about("Attach an existing Vellix database to a worker database key");
    set.add<DatabasesDetachArgs>("detach").about("Detach a bound Vellix database from a worker database key");
    set.add<DatabasesListArgs>("list")
        .about("List a worker's declared databases and their binding status")
        .visible_alias("ls");
}

// -- oauth ------------------------------------------------------------------------

void OauthShowRedirectUrlArgs::describe(cli::Args<OauthShowRedirectUrlArgs>& a) {
    a.command().after_long_help(workers_env_block());
}

void OauthStartArgs::describe(cli::Args<OauthStartArgs>& a) {
    worker_id_option(a, &OauthStartArgs::worker_id);
    a.pos(&OauthStartArgs::key, "key").value_name("KEY").help("The OAuth capability key").required();
    output_flags(a, &OauthStartArgs::json, &OauthStartArgs::plain);
    a.command().after_long_help(workers_env_block());
}

void OauthTokenArgs::describe(cli::Args<OauthTokenArgs>& a) {
    worker_id_option(a, &OauthTokenArgs::worker_id);
    a.pos(&OauthTokenArgs::key, "key").value_name("KEY").help("The OAuth capability key").required();
    output_flags(a, &OauthTokenArgs::json, &OauthTokenArgs::plain, JSON_FLAG_HELP,
                 "Output as plain text (just the token, for piping)");
    a.command().after_long_help(workers_env_block());
}

void OauthCommand::describe(cli::Args<OauthCommand>& a) {
    auto set = a.subcommands(&OauthCommand::command);
    set.add<OauthShowRedirectUrlArgs>("show-redirect-url")
        .about("Print the OAuth redirect URL to configure with your provider");
    set.add<OauthStartArgs>("start").about("Start an OAuth flow for a capability");
    set.add<OauthTokenArgs>("token").about("Get an OAuth access token for a capability (for debugging)");
}

// -- webhooks ---------------------------------------------------------------------

void WebhooksListArgs::describe(cli::Args<WebhooksListArgs>& a) {
    a.pos(&WebhooksListArgs::worker_id, "worker_id").value_name("WORKER_ID").help(std::string(WORKER_ID_ARG_HELP));
    output_flags(a, &WebhooksListArgs::json, &WebhooksListArgs::plain);
    a.command().after_long_help(workers_api_env_block());
}

void WebhooksVerificationArgs::describe(cli::Args<WebhooksVerificationArgs>& a) {
    a.pos(&WebhooksVerificationArgs::key, "key").value_name("KEY").help("The webhook capability key").completer(complete_webhook_keys).required();
    worker_id_option(a, &WebhooksVerificationArgs::worker_id);
    output_flags(a, &WebhooksVerificationArgs::json, &WebhooksVerificationArgs::plain);
    a.command().after_long_help(workers_env_block());
}

void WebhooksVerificationEnable::describe(cli::Args<WebhooksVerificationEnable>& a) {
    a.flatten(&WebhooksVerificationEnable::args);
}

void WebhooksVerificationDisable::describe(cli::Args<WebhooksVerificationDisable>& a) {
    a.flatten(&WebhooksVerificationDisable::args);
}

void WebhooksVerificationCommand::describe(cli::Args<WebhooksVerificationCommand>& a) {
    auto set = a.subcommands(&WebhooksVerificationCommand::command);
    set.add<WebhooksVerificationEnable>("enable").about("Run synchronous verification for incoming requests");
    set.add<WebhooksVerificationDisable>("disable")
        .about("Skip synchronous verification and deliver POST requests asynchronously");
}

void WebhooksCommand::describe(cli::Args<WebhooksCommand>& a) {
    auto set = a.subcommands(&WebhooksCommand::command);
    set.add<WebhooksListArgs>("list").about("List webhook URLs for a worker").visible_alias("ls");
    set.add<WebhooksVerificationCommand>("verification")
        .about("Enable or disable synchronous verification for a webhook")
        .subcommand_required();
}

}  // namespace vlx
