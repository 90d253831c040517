// Arguments of `vlx workers webhooks`: list and verification enable/disable.
#pragma once

#include <optional>
#include <string>

#include "cli/command.h"
#include "commands/shared/arguments/output_args.h"

namespace vlx::workers::webhooks {

// Holds the parsed arguments of the webhook commands as structs nested like the subcommands, the
// choice at each branch being kept as the type of the chosen struct. A worker ID that was not
// given stays an empty optional. The accessors of `VerificationCommand` spare a handler from
// telling its two branches apart to reach their common arguments.
struct ListArgs {
    std::optional<std::string> worker_id;  // any text: not checked as a worker ID
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<ListArgs>& a);
};

// Serves both `verification enable` and `verification disable`.
struct VerificationArgs {
    std::string key;
    std::optional<std::string> worker_id;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<VerificationArgs>& a);
};

// A type of its own, though its content equals that of `VerificationDisable`, so that the chosen
// type alone tells the two commands apart.
struct VerificationEnable {
    VerificationArgs args;
    static void describe(cli::Args<VerificationEnable>& a);
};
struct VerificationDisable {
    VerificationArgs args;
    static void describe(cli::Args<VerificationDisable>& a);
};

struct VerificationCommand {
    cli::ChosenSubcommand<VerificationEnable, VerificationDisable> command;
    // True for `enable`.
    bool enable() const {
        return command.visit([](const VerificationEnable&) { return true; },
                             [](const VerificationDisable&) { return false; });
    }
    // The reference points into this object and lasts no longer than it does. The written-out
    // return types keep the lambdas from returning a copy.
    const VerificationArgs& args() const {
        return command.visit([](const VerificationEnable& v) -> const VerificationArgs& { return v.args; },
                             [](const VerificationDisable& v) -> const VerificationArgs& { return v.args; });
    }
    static void describe(cli::Args<VerificationCommand>& a);
};

struct Args {
    cli::ChosenSubcommand<ListArgs, VerificationCommand> command;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::workers::webhooks
