// Arguments of `vlx api` and its `ls` subcommand.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "commands/shared/arguments/output_args.h"

namespace vlx::api {

// `vlx api ls`.
struct ListArgs {
    shared::arguments::OutputArgs output;
    bool help = false;
    static void describe(cli::Args<ListArgs>& a);
};

using Command = cli::ChosenSubcommand<api::ListArgs>;

struct Args {
    // Must hold a value before `run_raw_request` is called, since it dereferences this without a
    // test.
    std::optional<std::string> path;
    // The words as typed, parsed in order; an assignment to the body builds on what earlier words
    // put there.
    std::vector<std::string> inputs;
    std::optional<std::string> data;
    // Checked and upper-cased only when the request is built.
    std::optional<std::string> method;
    bool spec = false;
    bool docs = false;
    std::optional<std::filesystem::path> file;
    std::optional<std::string> vellix_version;
    bool help = false;
    std::optional<Command> command;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::api
