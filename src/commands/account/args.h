// Arguments of the account commands: auth token, login, whoami and logout.
#pragma once

#include <optional>
#include <string>

#include "cli/command.h"
#include "commands/shared/arguments/output_args.h"

namespace vlx::account {

struct AuthTokenArgs {
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<AuthTokenArgs>& a);
};

struct AuthArgs {
    cli::ChosenSubcommand<AuthTokenArgs> command;
    static void describe(cli::Args<AuthArgs>& a);
};

// `vlx login poll`: finishes a login started with --no-browser.
struct LoginPoll {};
using LoginCommand = cli::ChosenSubcommand<LoginPoll>;

struct LoginArgs {
    bool no_browser = false;
    std::optional<LoginCommand> command;
    static void describe(cli::Args<LoginArgs>& a);
};

struct WhoamiArgs {
    shared::arguments::OutputArgs output;
    std::optional<std::string> vellix_version;
    static void describe(cli::Args<WhoamiArgs>& a);
};

struct LogoutArgs {
    bool all_environments = false;
    static void describe(cli::Args<LogoutArgs>& a);
};

}  // namespace vlx::account
