// Start-up and command dispatch: one invocation runs exactly one command.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/context.h"
#include "commands/experiments/experiments.h"
#include "commands/tree.h"
#include "config/environment.h"
#include "error.h"

namespace vlx {

// Runs one invocation with the process arguments (the program path first) and
// returns the exit status.
int run_main(const std::vector<std::string>& args);

// Refuses a top-level experimental group whose experiment is off: writes the
// report and returns the exit status, or returns none when the group may run.
std::optional<int> gate_experimental_group(std::string_view group, const shared::experiments::Enabled& experiments,
                                           const std::optional<CliError>& held_error, const cli::Command& root);

// The project configuration path for the command (see CommandContext).
std::optional<std::filesystem::path> project_config_path(const Cli& cli);

// `--env` / VELLIX_ENV when given, else the `environment` of the project
// file, else prod.
Environment start_environment(const std::optional<Environment>& env, const ProjectConfig& project);

// Writes the registration script of the shell for `vlx` to standard output.
Status run_completions(const diagnostics::CompletionsArgs& args, const CommandContext& ctx);

}  // namespace vlx
