// Arguments of `vlx vellix-as-code`: create a project, apply it, and list,
// show or remove the saved states.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cli/command.h"
#include "commands/vellix_as_code/state/args.h"

namespace vlx::vellix_as_code {

struct NewArgs {
    std::optional<std::string> directory;
    bool force = false;
    bool git = false;
    bool no_git = false;
    bool install = false;
    bool no_install = false;
    static void describe(cli::Args<NewArgs>& a);
};

struct ApplyArgs {
    std::filesystem::path script;
    std::string name = "default";
    std::optional<std::filesystem::path> state;
    std::optional<std::string> vellix_version;
    bool json = false;
    static void describe(cli::Args<ApplyArgs>& a);
};

using Command = cli::ChosenSubcommand<NewArgs, ApplyArgs, state::ListArgs, state::Args>;

struct Args {
    Command command;
    static void describe(cli::Args<Args>& a);
};

// The help block of `vellix-as-code` and `apply`: examples, notes and the
// environment variables the as-code commands read.
std::string help_block();

}  // namespace vlx::vellix_as_code
