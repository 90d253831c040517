// The custom-block dev shell package, run through npx or pnpm: as the local
// dev shell (`workers customblocks dev`) and as the converter of a sampled data
// source (`workers customblocks sample`).
//
// The runner shares the terminal: while this program waits for it, Ctrl-C and
// Ctrl-\ are the runner's alone. A runner that fails ends this program with its
// exit code (128 + the signal when a signal ended it) and no report of ours.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "commands/workers/customblocks/args.h"
#include "commands/workers/setup.h"
#include "error.h"
#include "project/package_manager.h"
#include "util/process.h"

namespace vlx::workers::customblocks {

inline constexpr std::string_view DEV_SHELL_PACKAGE = "@rozedodu/dizide-ziduru-rez-izide";

// "npx" for npm, "pnpm" for pnpm.
std::string_view package_runner(PackageManager manager);

// "--yes" or "dlx", the package, then "--port <port>", "--json" and the
// passthrough words as given.
std::vector<std::string> dev_shell_args(PackageManager manager, const std::optional<std::uint16_t>& port, bool json,
                                        std::span<const std::string> passthrough);

// The words joined by single spaces, invalid UTF-8 replaced.
std::string join_command_args(std::span<const std::string> args);

// A runner that could not be started: "Could not find <runner>." with its
// install hint when it is not installed, else "Failed to run <runner>".
CliError runner_start_error(std::string_view runner, int start_error, CliError cause);

// Starts the runner in `dir` (trying "<runner>.cmd" once when the runner is
// not found) with the standard streams of `spec`; `start_error` as spawn_process.
Result<ChildProcess> start_package_runner(std::string_view runner, std::vector<std::string> args,
                                          const std::filesystem::path& dir, ProcessSpec spec);

// Runs the dev shell with the program's own standard streams and waits for it.
Status run_dev_shell(std::string_view runner, std::vector<std::string> args, const std::filesystem::path& dir);

// Hands the sample (its compact JSON text) to the package's `convert` command
// on its standard input (from a second thread) and answers the data source
// document it prints: an object whose `rows`, when present, is an array and
// whose `schema`, when present, is an object.
Result<nlohmann::json> convert_sample(const std::string& sample, const std::filesystem::path& dir);

Status run_dev(const DevArgs& args, const CommandContext& ctx);

}  // namespace vlx::workers::customblocks
