// Arguments of `vlx workers oauth`: show-redirect-url, start and token.
#pragma once

#include <optional>
#include <string>

#include "cli/command.h"
#include "commands/shared/arguments/output_args.h"

namespace vlx::workers::oauth {

struct ShowRedirectUrlArgs {
    static void describe(cli::Args<ShowRedirectUrlArgs>& a);
};

struct StartArgs {
    // Empty when the option is not given; run_start passes it to resolve_worker_id together with
    // the project configuration.
    std::optional<std::string> worker_id;
    std::string key;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<StartArgs>& a);
};

struct TokenArgs {
    std::optional<std::string> worker_id;
    std::string key;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<TokenArgs>& a);
};

struct Args {
    // Holds one of the listed argument types. Each needs both a registration in describe() and a
    // handler in run(), so extend all three places together.
    cli::ChosenSubcommand<ShowRedirectUrlArgs, StartArgs, TokenArgs> command;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::workers::oauth
