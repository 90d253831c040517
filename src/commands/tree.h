// The whole command line of `vlx`: the global options, the 21 top-level
// commands, and the tree built from them for parsing, help and completion.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "cli/command.h"
#include "commands/account/args.h"
#include "commands/api/args.h"
#include "commands/apps/args.h"
#include "commands/datasources/args.h"
#include "commands/diagnostics/args.h"
#include "commands/experiments/args.h"
#include "commands/experiments/experiments.h"
#include "commands/files/args.h"
#include "commands/shared/general_args.h"
#include "commands/kelt/args.h"
#include "commands/pages/args.h"
#include "commands/skills/args.h"
#include "commands/tokens/args.h"
#include "commands/tools/args.h"
#include "commands/update/args.h"
#include "commands/vellix_as_code/args.h"
#include "commands/workers/args.h"
#include "config/environment.h"

namespace vlx {

// One alternative per top-level command, in definition order.
using CliCommand = std::variant<api::Args, account::AuthArgs, datasources::Args, files::Args, pages::Args, vellix_as_code::Args, tools::Args,
                                account::LoginArgs, tokens::Args, account::LogoutArgs, account::WhoamiArgs, diagnostics::CompletionsArgs, diagnostics::DebugArgs,
                                diagnostics::DoctorArgs, experiments::Args, diagnostics::NukeArgs, update::Args, skills::Args, apps::Args,
                                workers::Args, kelt::Args>;

struct Cli {
    std::optional<Environment> env;
    bool verbose = false;
    bool unsafe_verbose = false;
    std::optional<std::filesystem::path> workers_config_file;
    std::optional<std::filesystem::path> apps_config_file;
    CliCommand command;
    static void describe(cli::Args<Cli>& a);
};

inline constexpr std::string_view PROGRAM_NAME = "vlx";

// The full tree, every experimental part hidden. Environment fallbacks are
// read now.
cli::Command build_cli_tree();

// The tree to parse and complete with: the parts of each enabled experiment
// made visible, and the app wording under `apps env` with `apps`.
cli::Command build_cli_command(const experiments::Enabled& experiments);

// The tree that shell completion walks: `build_cli_command` without the
// groups whose experiment is off, which the start-up refuses to run.
cli::Command build_completion_tree(const experiments::Enabled& experiments);

// The canonical name of a top-level command alternative.
std::string_view command_name(const CliCommand& command);

}  // namespace vlx
