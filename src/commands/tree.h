// The whole command line of `vlx`: the global options, the registry of top-level commands, and
// the tree built from them for parsing, help and completion.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "cli/command.h"
#include "commands/account/args.h"
#include "commands/api/args.h"
#include "commands/apps/args.h"
#include "commands/datasources/args.h"
#include "commands/diagnostics/args.h"
#include "commands/experiments/args.h"
#include "commands/experiments/experiments.h"
#include "commands/files/args.h"
#include "commands/kelt/args.h"
#include "commands/pages/args.h"
#include "commands/shared/arguments/general_args.h"
#include "commands/shared/experiments/gate.h"
#include "commands/skills/args.h"
#include "commands/tokens/args.h"
#include "commands/tools/args.h"
#include "commands/update/args.h"
#include "commands/vellix_as_code/args.h"
#include "commands/workers/args.h"
#include "config/environment.h"

namespace vlx {

// A top-level command: the arguments it is parsed into and how the tree shows it.
template <class A>
struct TopLevel {
    using Args = A;
    std::string_view name;
    std::string_view about;
    bool hidden = false;
    bool subcommand_required = false;
    std::string (*after_long_help)() = nullptr;
};

// Every top-level command, in the order of `vlx --help`. The parsed command (a
// cli::ChosenSubcommand of their arguments), their names, the tree and the experiment gate's check
// follow from this one list; dispatch visits the parsed command, so the compiler refuses a command
// that dispatch does not run.
inline constexpr std::tuple TOP_LEVEL_COMMANDS{
    TopLevel<api::Args>{"api", "Call the public Vellix API (beta)"},
    TopLevel<account::AuthArgs>{"auth", "Inspect authentication credentials"},
    TopLevel<datasources::Args>{"datasources", "Manage data sources"},
    TopLevel<files::Args>{"files", "Manage file uploads (beta)"},
    TopLevel<pages::Args>{"pages", "Manage pages"},
    TopLevel<vellix_as_code::Args>{"vellix-as-code", "Manage Vellix-as-Code projects (beta)"},
    TopLevel<tools::Args>{.name = "tools", .about = "Quibo 2.0 tools", .hidden = true, .subcommand_required = true},
    TopLevel<account::LoginArgs>{"login", "Log in to Vellix"},
    TopLevel<tokens::Args>{"tokens", "Manage internal connection API tokens"},
    TopLevel<account::LogoutArgs>{"logout", "Log out of Vellix"},
    TopLevel<account::WhoamiArgs>{"whoami", "Show the authenticated Vellix user"},
    TopLevel<diagnostics::CompletionsArgs>{
        .name = "completions", .about = "Generate shell completions", .hidden = true},
    TopLevel<diagnostics::DebugArgs>{
        .name = "debug", .about = "Print debug information", .hidden = true, .after_long_help = diagnostics::env_block},
    TopLevel<diagnostics::DoctorArgs>{.name = "doctor",
                                      .about = "Check the health of your Vellix CLI setup",
                                      .after_long_help = diagnostics::env_block},
    TopLevel<experiments::Args>{
        .name = "experiments", .about = "Manage experimental features", .hidden = true, .subcommand_required = true},
    TopLevel<diagnostics::NukeArgs>{.name = "nuke",
                                    .about = "Remove all Vellix CLI data (keychain tokens, config, workspace cache)",
                                    .hidden = true},
    TopLevel<update::Args>{"update", "Update vlx to the latest version"},
    TopLevel<skills::Args>{.name = "skills", .about = "Manage skills (alpha)", .hidden = true},
    TopLevel<apps::Args>{
        .name = "apps", .about = "Manage apps (experimental)", .hidden = true, .subcommand_required = true},
    TopLevel<workers::Args>{.name = "workers", .about = "Manage workers (Beta)", .subcommand_required = true},
    TopLevel<kelt::Args>{.name = "kelt",
                         .about = "Manage Vellix KELT (alpha)",
                         .hidden = true,
                         .subcommand_required = true,
                         .after_long_help = kelt::help_block},
};

namespace detail {
template <class Registry>
struct ParsedCommand;
template <class... Entries>
struct ParsedCommand<const std::tuple<Entries...>> {
    using type = cli::ChosenSubcommand<typename Entries::Args...>;
};
}  // namespace detail

// One alternative per top-level command, in the order of the registry.
using CliCommand = detail::ParsedCommand<decltype(TOP_LEVEL_COMMANDS)>::type;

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
cli::Command build_cli_command(const shared::experiments::Enabled& experiments);

// The tree that shell completion walks: `build_cli_command` without the
// groups whose experiment is off, which the start-up refuses to run.
cli::Command build_completion_tree(const shared::experiments::Enabled& experiments);

// The canonical name of a top-level command alternative.
std::string_view command_name(const CliCommand& command);

}  // namespace vlx
