// The environment-variable subcommands shared by `vlx workers env` and
// `vlx apps env`: set, list, unset, pull and push.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "commands/shared/arguments/output_args.h"

namespace vlx::workers::env {

struct SetArgs {
    std::optional<std::string> worker_id;
    // Unparsed KEY=VALUE texts, one element for each argument.
    std::vector<std::string> vars;
    static void describe(cli::Args<SetArgs>& a);
};

struct ListArgs {
    std::optional<std::string> worker_id;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<ListArgs>& a);
};

struct UnsetArgs {
    std::optional<std::string> worker_id;
    std::string key;
    static void describe(cli::Args<UnsetArgs>& a);
};

struct PullArgs {
    std::optional<std::string> worker_id;
    std::filesystem::path file;
    // When set, `file` is to be ignored, although it still holds its default.
    bool no_file = false;
    // Skips the question both before overwriting a file and before printing values to standard
    // output.
    bool yes = false;
    static void describe(cli::Args<PullArgs>& a);
};

struct PushArgs {
    std::optional<std::string> worker_id;
    std::filesystem::path file;
    bool yes = false;
    static void describe(cli::Args<PushArgs>& a);
};

struct Args {
    // Holds the subcommand the user chose. A new one needs a type in this list, an entry in
    // describe and a case in the visitor of run.
    cli::ChosenSubcommand<SetArgs, ListArgs, UnsetArgs, PullArgs, PushArgs> command;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::workers::env
