/*
 * Declares the command line of the three OAuth subcommands by binding each option, positional and
 * output flag to a field of its argument struct. The last function registers the three structs as
 * alternatives of one command, which the dispatcher later visits.
 */
#include "commands/workers/oauth/args.h"

#include "commands/shared/arguments/arg_pieces.h"
#include "commands/workers/args_common.h"

namespace vlx::workers::oauth {

void ShowRedirectUrlArgs::describe(cli::Args<ShowRedirectUrlArgs>& a) { a.command().after_long_help(env_block()); }

void StartArgs::describe(cli::Args<StartArgs>& a) {
    shared::arguments::worker_id_option(a, &StartArgs::worker_id);
    // Required, because the key is a plain string: the run function could not tell a missing key
    // from an empty one.
    a.pos(&StartArgs::key, "key").value_name("KEY").help("The OAuth capability key").required();
    a.flatten(&StartArgs::output);
    a.command().after_long_help(env_block());
}

void TokenArgs::describe(cli::Args<TokenArgs>& a) {
    shared::arguments::worker_id_option(a, &TokenArgs::worker_id);
    a.pos(&TokenArgs::key, "key").value_name("KEY").help("The OAuth capability key").required();
    // Only the help of the plain mode is replaced here, since this command prints a bare token in
    // that mode.
    a.flatten(&TokenArgs::output,
              shared::arguments::OutputArgs::with_help({.plain = "Output as plain text (just the token, for piping)"}));
    a.command().after_long_help(env_block());
}

void Args::describe(cli::Args<Args>& a) {
    auto set = a.subcommands(&Args::command);
    set.add<ShowRedirectUrlArgs>("show-redirect-url")
        .about("Print the OAuth redirect URL to configure with your provider");
    set.add<StartArgs>("start").about("Start an OAuth flow for a capability");
    set.add<TokenArgs>("token").about("Get an OAuth access token for a capability (for debugging)");
}

}  // namespace vlx::workers::oauth
