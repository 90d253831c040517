// The local JSON data source file of a custom-block project: the converted
// sample written whole, its rows appended to the file's (rows whose string
// `id` the file already holds are skipped), the file's rows replaced, or the
// file overwritten, as the file, the sample and --row-only / --overwrite allow.
//
// A regular file (also one reached through a symbolic link) is replaced
// atomically and keeps its mode; anything else that is already there, such as
// /dev/stdout or a pipe, is written in place.
#pragma once

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "commands/workers/customblocks/sample_plan.h"
#include "error.h"

namespace vlx::workers::customblocks {

// The file's data source document: none when there is no file (or no regular
// file) there, or, with `overwrite`, when it is not a data source document.
Result<std::optional<nlohmann::json>> load_sample_file(const std::filesystem::path& path, bool overwrite);

// Loads, plans, writes and reports on standard error.
Status write_sample_file(const std::filesystem::path& path, const nlohmann::json& sample, bool row_only,
                         bool overwrite);

}  // namespace vlx::workers::customblocks
