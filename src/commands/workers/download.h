// `vlx workers download`: a worker's last deployed source restored into a new
// or empty directory, with a fresh project file pointing at that worker.
#pragma once

#include <filesystem>
#include <optional>

#include "commands/workers/args.h"
#include "commands/workers/setup.h"
#include "error.h"
#include "records/uploads.h"

namespace vlx::workers {

// The project file's path inside a restored project: the workers config path
// (workers.json when none is given), which must be project-relative (plain
// names and "." only, ending in a file name).
Result<std::filesystem::path> source_recovery_config_path(const ExplicitConfigPath& explicit_path);

// Nothing there yet, or an empty directory (apart from `ignored`); never a
// link, a file, or (unless allowed) the working directory.
Status check_download_destination(const std::filesystem::path& dir, const std::optional<std::filesystem::path>& ignored,
                                  bool allow_current_dir);

// `allow_current_dir`: an empty working directory may receive the project
// (the dispatcher never allows it).
Result<WorkerSourceDownloadOutput> download_worker_source(const DownloadArgs& args, const CommandContext& ctx,
                                                          const std::optional<std::string>& workspace_id,
                                                          bool allow_current_dir);

Status print_download_result(const WorkerSourceDownloadOutput& result, OutputMode mode);

Status run_download(const DownloadArgs& args, const CommandContext& ctx);

}  // namespace vlx::workers
