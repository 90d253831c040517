/*
 * Declares the flags, subcommands and long help of the account commands to the argument parser.
 * The describe functions bind struct members through pointers to members, so parsing fills the
 * same structs that the run functions read afterwards. The environment variable sections are put
 * together from shared rows, with a separate list for each command.
 */
#include "commands/account/args.h"

#include "commands/shared/arguments/env_help.h"
#include "commands/shared/arguments/public_api_args.h"

namespace vlx::account {

namespace {

std::string login_env_block() {
    return shared::arguments::env_block_of({shared::arguments::API_TOKEN_ROW, shared::arguments::BASE_URL_LOGIN_ROW,
                                            shared::arguments::ENV_ROW, shared::arguments::KEYRING_ROW,
                                            shared::arguments::WORKERS_CONFIG_FILE_ROW,
                                            shared::arguments::WORKSPACE_ID_ROW});
}

// Whoami calls the public API, so it lists the API base URL and version rows, which the login list
// leaves out.
std::string whoami_env_block() {
    return shared::arguments::env_block_of(
        {shared::arguments::API_BASE_URL_ROW, shared::arguments::API_TOKEN_OVERRIDE_ROW,
         shared::arguments::API_VERSION_ROW, shared::arguments::ENV_SAVED_TOKENS_ROW, shared::arguments::HOME_AUTH_ROW,
         shared::arguments::KEYRING_ROW, shared::arguments::WORKERS_CONFIG_FILE_ROW,
         shared::arguments::WORKSPACE_ID_ROW, shared::arguments::XDG_CONFIG_HOME_ROW});
}

std::string logout_env_block() { return shared::arguments::env_block_of({shared::arguments::ENV_ROW}, 23); }

}  // namespace

void AuthTokenArgs::describe(cli::Args<AuthTokenArgs>& a) {
    a.flatten(&AuthTokenArgs::output,
              shared::arguments::OutputArgs::with_help({.plain = "Output as plain text for piping"}));
}

void AuthArgs::describe(cli::Args<AuthArgs>& a) {
    a.subcommands(&AuthArgs::command)
        .add<AuthTokenArgs>("token")
        .about("Print the current authentication token")
        .after_long_help(shared::arguments::api_env_block());
    // A bare `vlx auth` is refused here, which is why AuthArgs can hold its chosen subcommand
    // directly and not in an optional.
    a.command().subcommand_required().after_long_help(shared::arguments::api_env_block());
}

void LoginArgs::describe(cli::Args<LoginArgs>& a) {
    a.flag(&LoginArgs::no_browser, "no_browser").help("Skip the browser and use the two-step login flow instead");
    // The subcommand stays optional: an empty LoginArgs::command means a new login, and run_login
    // tests for that. Hidden keeps `poll` out of the help while it still parses.
    a.subcommands(&LoginArgs::command)
        .add<LoginPoll>("poll")
        .about("Poll for login completion after a non-interactive login")
        .hidden();
    a.command().after_long_help(login_env_block());
}

void WhoamiArgs::describe(cli::Args<WhoamiArgs>& a) {
    a.flatten(&WhoamiArgs::output,
              shared::arguments::OutputArgs::with_help({.json = "Output the raw /v1/users/me response as JSON"}));
    shared::arguments::add_version_arg(a, &WhoamiArgs::vellix_version);
    a.command().after_long_help(whoami_env_block());
}

void LogoutArgs::describe(cli::Args<LogoutArgs>& a) {
    // Left unset, run_logout clears only the environment of the command context.
    a.flag(&LogoutArgs::all_environments, "all_environments").help("Log out of all environments").hidden();
    a.command().after_long_help(logout_env_block());
}

}  // namespace vlx::account
