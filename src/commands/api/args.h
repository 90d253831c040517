// Arguments of `vlx api` and its `ls` subcommand.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/command.h"

namespace vlx {

namespace api {

// `vlx api ls`.
struct ListArgs {
    bool json = false;
    bool plain = false;
    bool help = false;
    static void describe(cli::Args<ListArgs>& a);
};

}  // namespace api

using ApiCommand = std::variant<api::ListArgs>;

struct ApiArgs {
    std::optional<std::string> path;
    std::vector<std::string> inputs;
    std::optional<std::string> data;
    std::optional<std::string> method;
    bool spec = false;
    bool docs = false;
    std::optional<std::filesystem::path> file;
    std::optional<std::string> vellix_version;
    bool help = false;
    std::optional<ApiCommand> command;
    static void describe(cli::Args<ApiArgs>& a);
};

}  // namespace vlx
