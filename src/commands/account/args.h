// Arguments of the account commands: auth token, login, tokens rotate,
// whoami, logout, nuke and experiments.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "cli/command.h"

namespace vlx {

// "Environment Variables:" closing the help of auth, auth token, tools call and tools list.
std::string account_env_block();

struct AuthTokenArgs {
    bool json = false;
    bool plain = false;
    static void describe(cli::Args<AuthTokenArgs>& a);
};

struct AuthCommand {
    std::variant<AuthTokenArgs> command;
    static void describe(cli::Args<AuthCommand>& a);
};

// `vlx login poll`: finishes a login started with --no-browser.
struct LoginPoll {};
using LoginCommand = std::variant<LoginPoll>;

struct LoginArgs {
    bool no_browser = false;
    std::optional<LoginCommand> command;
    static void describe(cli::Args<LoginArgs>& a);
};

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

struct WhoamiArgs {
    bool json = false;
    bool plain = false;
    std::optional<std::string> vellix_version;
    static void describe(cli::Args<WhoamiArgs>& a);
};

struct LogoutArgs {
    bool all_environments = false;
    static void describe(cli::Args<LogoutArgs>& a);
};

struct NukeArgs {
    bool yes = false;
    static void describe(cli::Args<NukeArgs>& a);
};

struct ExperimentsEnable {
    std::string name;
    static void describe(cli::Args<ExperimentsEnable>& a);
};
struct ExperimentsDisable {
    std::string name;
    static void describe(cli::Args<ExperimentsDisable>& a);
};

struct ExperimentsCommand {
    std::variant<ExperimentsEnable, ExperimentsDisable> command;
    static void describe(cli::Args<ExperimentsCommand>& a);
};

}  // namespace vlx
