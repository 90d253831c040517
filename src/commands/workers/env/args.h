// The environment-variable subcommands shared by `vlx workers env` and
// `vlx apps env`: set, list, unset, pull and push.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/command.h"

namespace vlx {

// "Environment Variables:" closing the help of the workers commands.
std::string workers_env_block();

struct EnvSetArgs {
    std::optional<std::string> worker_id;
    std::vector<std::string> vars;
    static void describe(cli::Args<EnvSetArgs>& a);
};

struct EnvListArgs {
    std::optional<std::string> worker_id;
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<EnvListArgs>& a);
};

struct EnvUnsetArgs {
    std::optional<std::string> worker_id;
    std::string key;
    static void describe(cli::Args<EnvUnsetArgs>& a);
};

struct EnvPullArgs {
    std::optional<std::string> worker_id;
    std::filesystem::path file;
    bool no_file = false;
    bool yes = false;
    static void describe(cli::Args<EnvPullArgs>& a);
};

struct EnvPushArgs {
    std::optional<std::string> worker_id;
    std::filesystem::path file;
    bool yes = false;
    static void describe(cli::Args<EnvPushArgs>& a);
};

struct EnvCommand {
    std::variant<EnvSetArgs, EnvListArgs, EnvUnsetArgs, EnvPullArgs, EnvPushArgs> command;
    static void describe(cli::Args<EnvCommand>& a);
};

}  // namespace vlx
