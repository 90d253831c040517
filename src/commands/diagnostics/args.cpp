/*
 * Declares the arguments of completions and nuke and builds the environment variable blocks that
 * close the help of the diagnostic commands.
 */
#include "commands/diagnostics/args.h"

#include "cli/help.h"
#include "commands/shared/arguments/env_help.h"

namespace vlx::diagnostics {

namespace {

// The same rows as env_block but without ENV_ROW.
std::string nuke_env_block() {
    return shared::arguments::env_block_of({shared::arguments::HOME_CONFIG_DIR_ROW, shared::arguments::KEYRING_ROW,
                                            shared::arguments::XDG_CONFIG_HOME_CONFIG_ROW},
                                           23);
}

}  // namespace

void CompletionsArgs::describe(cli::Args<CompletionsArgs>& a) {
    // As the argument is required, the Bash default in the struct does not stand in for a missing
    // shell.
    a.pos(&CompletionsArgs::shell, "shell", shared::arguments::completion_shell_value_parser())
        .value_name("SHELL")
        .help("Shell to generate completions for")
        .required();
}

void NukeArgs::describe(cli::Args<NukeArgs>& a) {
    // The field starts as false, so the prompt is skipped only when the flag is given.
    a.flag(&NukeArgs::yes, "yes").help("Skip confirmation prompt");
    a.command().after_long_help(nuke_env_block());
}

std::string env_block() {
    return shared::arguments::env_block_of(
        {shared::arguments::ENV_ROW, shared::arguments::HOME_CONFIG_DIR_ROW, shared::arguments::KEYRING_ROW,
         shared::arguments::XDG_CONFIG_HOME_CONFIG_ROW},
        23);
}

}  // namespace vlx::diagnostics
