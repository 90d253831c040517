// Arguments of `vlx tokens`: rotate a connection's token.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cli/command.h"
#include "commands/shared/arguments/output_args.h"

namespace vlx::tokens {

struct RotateArgs {
    std::optional<std::string> client_id;
    std::optional<std::filesystem::path> private_key;
    std::optional<std::string> key_id;
    std::optional<std::filesystem::path> token_file;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<RotateArgs>& a);
};

struct Args {
    cli::ChosenSubcommand<RotateArgs> command;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::tokens
