#include "commands/diagnostics/args.h"

#include "cli/help.h"
#include "commands/shared/env_help.h"

namespace vlx::diagnostics {

namespace {

std::string nuke_env_block() {
    return cli::HelpBlock()
        .heading(ENV_HEADING)
        .env_rows(23, {{"VELLIX_HOME", "Override config directory path"},
                       {"VELLIX_KEYRING", KEYRING_HELP},
                       {"XDG_CONFIG_HOME", "XDG base directory for config (fallback)"}})
        .str();
}

}  // namespace

void CompletionsArgs::describe(cli::Args<CompletionsArgs>& a) {
    a.pos(&CompletionsArgs::shell, "shell", completion_shell_value_parser())
        .value_name("SHELL")
        .help("Shell to generate completions for")
        .required();
}

void NukeArgs::describe(cli::Args<NukeArgs>& a) {
    a.flag(&NukeArgs::yes, "yes").help("Skip confirmation prompt");
    a.command().after_long_help(nuke_env_block());
}

std::string env_block() {
    return cli::HelpBlock()
        .heading(ENV_HEADING)
        .env_rows(23, {{"VELLIX_ENV", ENV_TARGET_HELP},
                       {"VELLIX_HOME", "Override config directory path"},
                       {"VELLIX_KEYRING", KEYRING_HELP},
                       {"XDG_CONFIG_HOME", "XDG base directory for config (fallback)"}})
        .str();
}

}  // namespace vlx::diagnostics
