/*
 * Declares the command line of the webhook commands: each `describe` ties the fields of an
 * argument struct to positionals, options and subcommands, and nesting them builds the tree from
 * `list` and `verification` down to `enable` and `disable`.
 */
#include "commands/workers/webhooks/args.h"

#include "commands/shared/arguments/arg_pieces.h"
#include "commands/shared/arguments/env_help.h"
#include "commands/shared/completion/completers.h"
#include "commands/workers/args_common.h"

namespace vlx::workers::webhooks {

void ListArgs::describe(cli::Args<ListArgs>& a) {
    a.pos(&ListArgs::worker_id, "worker_id")
        .value_name("WORKER_ID")
        .help(std::string(shared::arguments::WORKER_ID_ARG_HELP));
    a.flatten(&ListArgs::output);
    a.command().after_long_help(shared::arguments::api_env_block());
}

void VerificationArgs::describe(cli::Args<VerificationArgs>& a) {
    a.pos(&VerificationArgs::key, "key")
        .value_name("KEY")
        .help("The webhook capability key")
        .completer(shared::completion::complete_webhook_keys)
        .required();
    // The worker ID is an option here, unlike in `list`, because the key holds the positional
    // place.
    shared::arguments::worker_id_option(a, &VerificationArgs::worker_id);
    a.flatten(&VerificationArgs::output);
    a.command().after_long_help(env_block());
}

// Flattening puts the shared key, worker ID and output arguments directly on `enable`; `disable`
// does the same, so both accept the same command line.
void VerificationEnable::describe(cli::Args<VerificationEnable>& a) { a.flatten(&VerificationEnable::args); }

void VerificationDisable::describe(cli::Args<VerificationDisable>& a) { a.flatten(&VerificationDisable::args); }

void VerificationCommand::describe(cli::Args<VerificationCommand>& a) {
    auto set = a.subcommands(&VerificationCommand::command);
    set.add<VerificationEnable>("enable").about("Run synchronous verification for incoming requests");
    set.add<VerificationDisable>("disable").about(
        "Skip synchronous verification and deliver POST requests asynchronously");
}

void Args::describe(cli::Args<Args>& a) {
    auto set = a.subcommands(&Args::command);
    set.add<ListArgs>("list").about("List webhook URLs for a worker").visible_alias("ls");
    // `verification` has no action of its own, hence the required subcommand.
    set.add<VerificationCommand>("verification")
        .about("Enable or disable synchronous verification for a webhook")
        .subcommand_required();
}

}  // namespace vlx::workers::webhooks
