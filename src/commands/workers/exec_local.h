// Running a capability on this machine from the worker project in the working
// directory, with the project's own tsx launcher (used by `workers exec
// --local` and `workers sync trigger --local`).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.h"

namespace vlx::workers {

// The variables to add to the local run: none with `no_dotenv`; else those of
// `dotenv`, or of `.env` in `working_dir` (a missing default file gives none).
Result<std::vector<std::pair<std::string, std::string>>> load_exec_env(
    const std::optional<std::filesystem::path>& dotenv, bool no_dotenv, const std::filesystem::path& working_dir);

// The one-line script handed to `tsx -e`: imports the absolute path `entry`
// (as a file URL in a JSON string literal, so any path stays one string and
// one path) and runs the capability `key` with `input`, printing its result as
// JSON.
Result<std::string> local_capability_script(const std::string& entry, std::string_view key,
                                            const nlohmann::json& input);

// Runs the capability with `node_modules/.bin/tsx` of the working directory
// (no shell, no standard input), shows the child's standard error, and prints
// its trimmed standard output when it succeeds.
Status run_local_capability(std::string_view key, const nlohmann::json& input,
                            const std::optional<std::filesystem::path>& dotenv, bool no_dotenv);

}  // namespace vlx::workers
