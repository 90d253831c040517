#include "commands/account/args.h"

#include "cli/help.h"
#include "commands/shared/env_help.h"

namespace vlx::account {

namespace {

constexpr std::string_view kEnvHeading = ENV_HEADING;
constexpr std::string_view kEnvTarget = ENV_TARGET_HELP;
constexpr std::string_view kKeyring = KEYRING_HELP;
constexpr std::string_view kWorkersConfig = "Path to workers.json config file (same as --workers-config-file)";
constexpr std::string_view kWorkspaceId = "Workspace ID to operate on (overrides config default)";
constexpr std::string_view kTokenOverridesKeychain = "API token for authentication (overrides keychain)";

std::string login_env_block() {
    return cli::HelpBlock()
        .heading(kEnvHeading)
        .env_rows(28, {{"VELLIX_API_TOKEN", kTokenOverridesKeychain},
                       {"VELLIX_BASE_URL", "Base URL for login requests (default varies by --env)"},
                       {"VELLIX_ENV", kEnvTarget},
                       {"VELLIX_KEYRING", kKeyring},
                       {"VELLIX_WORKERS_CONFIG_FILE", kWorkersConfig},
                       {"VELLIX_WORKSPACE_ID", kWorkspaceId}})
        .str();
}

std::string whoami_env_block() {
    return cli::HelpBlock()
        .heading(kEnvHeading)
        .env_rows(28, {{"VELLIX_API_BASE_URL", "Base URL for public API requests (default varies by --env)"},
                       {"VELLIX_API_TOKEN", "Override the token used for authentication"},
                       {"VELLIX_API_VERSION", "Vellix-Version header to send (same as --vellix-version)"},
                       {"VELLIX_ENV", "Environment to target for saved workspace tokens (same as --env)"},
                       {"VELLIX_HOME", "Override the CLI state root for config/auth state"},
                       {"VELLIX_KEYRING", kKeyring},
                       {"VELLIX_WORKERS_CONFIG_FILE", kWorkersConfig},
                       {"VELLIX_WORKSPACE_ID", kWorkspaceId},
                       {"XDG_CONFIG_HOME", "XDG base directory for config/auth state (fallback)"}})
        .str();
}

std::string logout_env_block() {
    return cli::HelpBlock().heading(kEnvHeading).env_rows(23, {{"VELLIX_ENV", kEnvTarget}}).str();
}

}  // namespace

std::string env_block() {
    return cli::HelpBlock()
        .heading(kEnvHeading)
        .env_rows(28, {{"VELLIX_API_BASE_URL", "Base URL for non-login API requests (default varies by --env)"},
                       {"VELLIX_API_TOKEN", kTokenOverridesKeychain},
                       {"VELLIX_ENV", kEnvTarget},
                       {"VELLIX_KEYRING", kKeyring},
                       {"VELLIX_WORKERS_CONFIG_FILE", kWorkersConfig},
                       {"VELLIX_WORKSPACE_ID", kWorkspaceId}})
        .str();
}

void AuthTokenArgs::describe(cli::Args<AuthTokenArgs>& a) {
    a.flatten(&AuthTokenArgs::output, OutputArgs::with_help({.plain = "Output as plain text for piping"}));
}

void AuthArgs::describe(cli::Args<AuthArgs>& a) {
    a.subcommands(&AuthArgs::command)
        .add<AuthTokenArgs>("token")
        .about("Print the current authentication token")
        .after_long_help(env_block());
    a.command().subcommand_required().after_long_help(env_block());
}

void LoginArgs::describe(cli::Args<LoginArgs>& a) {
    a.flag(&LoginArgs::no_browser, "no_browser").help("Skip the browser and use the two-step login flow instead");
    a.subcommands(&LoginArgs::command)
        .add<LoginPoll>("poll")
        .about("Poll for login completion after a non-interactive login")
        .hidden();
    a.command().after_long_help(login_env_block());
}

void WhoamiArgs::describe(cli::Args<WhoamiArgs>& a) {
    a.flatten(&WhoamiArgs::output, OutputArgs::with_help({.json = "Output the raw /v1/users/me response as JSON"}));
    a.opt(&WhoamiArgs::vellix_version, "vellix_version")
        .value_name("VERSION")
        .help("Override the Vellix-Version header")
        .env("VELLIX_API_VERSION");
    a.command().after_long_help(whoami_env_block());
}

void LogoutArgs::describe(cli::Args<LogoutArgs>& a) {
    a.flag(&LogoutArgs::all_environments, "all_environments").help("Log out of all environments").hidden();
    a.command().after_long_help(logout_env_block());
}

}  // namespace vlx::account
