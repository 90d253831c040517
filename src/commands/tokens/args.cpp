#include "commands/tokens/args.h"

#include "cli/help.h"
#include "commands/shared/arguments/env_help.h"

namespace vlx::tokens {

namespace {

std::string rotate_env_block() {
    return shared::arguments::env_block_of(
        {shared::arguments::API_BASE_URL_ROW, shared::arguments::API_TOKEN_ROTATE_ROW, shared::arguments::CLIENT_ID_ROW,
         shared::arguments::ENV_ROW, shared::arguments::KEY_ID_ROW, shared::arguments::PRIVATE_KEY_PATH_ROW});
}

}  // namespace

void RotateArgs::describe(cli::Args<RotateArgs>& a) {
    a.opt(&RotateArgs::client_id, "client_id")
        .value_name("ID")
        .help("The connection's client ID, from the Developer portal")
        .env("VELLIX_CLIENT_ID");
    a.opt(&RotateArgs::private_key, "private_key")
        .value_name("PATH")
        .help("PEM private key whose public key is registered on the connection")
        .env("VELLIX_PRIVATE_KEY_PATH");
    a.opt(&RotateArgs::key_id, "key_id")
        .value_name("ID")
        .help("Signing key ID. Without it, Vellix tries each of the connection's keys")
        .env("VELLIX_KEY_ID");
    a.opt(&RotateArgs::token_file, "token_file")
        .value_name("PATH")
        .help("Read the current token from this file and replace it with the new one")
        .long_help("Read the current token from this file and replace it with the new one\n\nWithout it, the current "
                   "token comes from VELLIX_API_TOKEN and the new one is printed to stdout.");
    a.flatten(&RotateArgs::output,
              shared::arguments::OutputArgs::with_help({.plain = "Output as plain text for piping"}));
    a.command()
        .override_usage("vlx tokens rotate --client-id <ID> --private-key <PATH> [OPTIONS]")
        .after_long_help(rotate_env_block());
}

void Args::describe(cli::Args<Args>& a) {
    a.subcommands(&Args::command)
        .add<RotateArgs>("rotate")
        .about("Exchange an internal connection's API token for a new one");
    a.command().subcommand_required();
}

}  // namespace vlx::tokens
