// Arguments of `vlx tokens`: rotate a connection's token.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "cli/command.h"

namespace vlx {

struct TokensRotateArgs {
    std::optional<std::string> client_id;
    std::optional<std::filesystem::path> private_key;
    std::optional<std::string> key_id;
    std::optional<std::filesystem::path> token_file;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<TokensRotateArgs>& a);
};

struct TokensCommand {
    std::variant<TokensRotateArgs> command;
    static void describe(cli::Args<TokensCommand>& a);
};

}  // namespace vlx
