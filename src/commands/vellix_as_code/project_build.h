// The intents of an as-code run: a project directory's build writes them to
// dist/intents.json; a .json file holds them directly.
#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

#include "error.h"

namespace vlx::vellix_as_code {

// Checks the project (package.json, node_modules), runs "<pm> run build" in
// it under a spinner and returns the path of dist/intents.json. A failed build
// reports the last 30 lines of its standard error (or, when that is blank,
// of its standard output).
Result<std::filesystem::path> build_project(const std::filesystem::path& dir);

// The non-empty array of intents in the file: a top-level array, or the
// "intents" array of a top-level object.
Result<nlohmann::json> read_intents_file(const std::filesystem::path& path);

}  // namespace vlx::vellix_as_code
