#include "commands/account/args.h"

#include "cli/help.h"

namespace vlx {

namespace {

constexpr std::string_view kEnvHeading = "Environment Variables:";
constexpr std::string_view kEnvTarget = "Environment to target: local, dev, stg, prod (same as --env)";
constexpr std::string_view kKeyring =
    "Set to 0 to store auth in ~/.config/vellix/auth.json (owner-only) instead of the OS keychain";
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

std::string rotate_env_block() {
    return cli::HelpBlock()
        .heading(kEnvHeading)
        .env_rows(28, {{"VELLIX_API_BASE_URL", "Base URL for public API requests (default varies by --env)"},
                       {"VELLIX_API_TOKEN", "Current token to rotate when --token-file isn't set"},
                       {"VELLIX_CLIENT_ID", "The connection's client ID (same as --client-id)"},
                       {"VELLIX_ENV", kEnvTarget},
                       {"VELLIX_KEY_ID", "Signing key ID (same as --key-id)"},
                       {"VELLIX_PRIVATE_KEY_PATH", "Path to the PEM private key (same as --private-key)"}})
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

std::string nuke_env_block() {
    return cli::HelpBlock()
        .heading(kEnvHeading)
        .env_rows(23, {{"VELLIX_HOME", "Override config directory path"},
                       {"VELLIX_KEYRING", kKeyring},
                       {"XDG_CONFIG_HOME", "XDG base directory for config (fallback)"}})
        .str();
}

}  // namespace

std::string account_env_block() {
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
    a.flag(&AuthTokenArgs::json, "json").help("Output as JSON").conflicts_with("plain");
    a.flag(&AuthTokenArgs::plain, "plain").help("Output as plain text for piping");
}

void AuthCommand::describe(cli::Args<AuthCommand>& a) {
    a.subcommands(&AuthCommand::command)
        .add<AuthTokenArgs>("token")
        .about("Print the current authentication token")
        .after_long_help(account_env_block());
    a.command().subcommand_required().after_long_help(account_env_block());
}

void LoginArgs::describe(cli::Args<LoginArgs>& a) {
    a.flag(&LoginArgs::no_browser, "no_browser").help("Skip the browser and use the two-step login flow instead");
    a.subcommands(&LoginArgs::command)
        .add<LoginPoll>("poll")
        .about("Poll for login completion after a non-interactive login")
        .hidden();
    a.command().after_long_help(login_env_block());
}

void TokensRotateArgs::describe(cli::Args<TokensRotateArgs>& a) {
    a.opt(&TokensRotateArgs::client_id, "client_id")
        .value_name("ID")
        .help("The connection's client ID, from the Developer portal")
        .env("VELLIX_CLIENT_ID");
    a.opt(&TokensRotateArgs::private_key, "private_key")
        .value_name("PATH")
        .help("PEM private key whose public key is registered on the connection")
        .env("VELLIX_PRIVATE_KEY_PATH");
    a.opt(&TokensRotateArgs::key_id, "key_id")
        .value_name("ID")
        .help("Signing key ID. Without it, Vellix tries each of the connection's keys")
        .env("VELLIX_KEY_ID");
    a.opt(&TokensRotateArgs::token_file, "token_file")
        .value_name("PATH")
        .help("Read the current token from this file and replace it with the new one")
        .long_help(
            "Read the current token from this file and replace it with the new one\n\nWithout it, the current "
            "token comes from VELLIX_API_TOKEN and the new one is printed to stdout.");
    a.flag(&TokensRotateArgs::json, "json").help("Output as JSON").conflicts_with("plain");
    a.flag(&TokensRotateArgs::plain, "plain").help("Output as plain text for piping");
    a.command()
        .override_usage("vlx tokens rotate --client-id <ID> --private-key <PATH> [OPTIONS]")
        .after_long_help(rotate_env_block());
}

void TokensCommand::describe(cli::Args<TokensCommand>& a) {
    a.subcommands(&TokensCommand::command)
        .add<TokensRotateArgs>("rotate")
        .about("Exchange an internal connection's API token for a new one");
    a.command().subcommand_required();
}

void WhoamiArgs::describe(cli::Args<WhoamiArgs>& a) {
    a.flag(&WhoamiArgs::json, "json").help("Output the raw /v1/users/me response as JSON").conflicts_with("plain");
    a.flag(&WhoamiArgs::plain, "plain").help("Output as tab-separated values with no headers");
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

void NukeArgs::describe(cli::Args<NukeArgs>& a) {
    a.flag(&NukeArgs::yes, "yes").help("Skip confirmation prompt");
    a.command().after_long_help(nuke_env_block());
}

void ExperimentsEnable::describe(cli::Args<ExperimentsEnable>& a) {
    a.pos(&ExperimentsEnable::name, "name").value_name("NAME").help("Experiment name").required();
}

void ExperimentsDisable::describe(cli::Args<ExperimentsDisable>& a) {
    a.pos(&ExperimentsDisable::name, "name").value_name("NAME").help("Experiment name").required();
}

void ExperimentsCommand::describe(cli::Args<ExperimentsCommand>& a) {
    auto set = a.subcommands(&ExperimentsCommand::command);
    set.add<ExperimentsEnable>("enable").about("Enable an experiment");
    set.add<ExperimentsDisable>("disable").about("Disable an experiment");
}

}  // namespace vlx
