// Help pieces shared by the argument descriptions of the workers commands.
#pragma once

#include <string>

#include "commands/shared/arguments/output_args.h"

namespace vlx::workers {

// "Environment Variables:" of the workers commands.
std::string env_block();

// `--json`/`--plain` of the commands that download a worker's project.
inline constexpr shared::arguments::OutputArgs::Help DOWNLOAD_OUTPUT_HELP = {
    .json = "Output the local path and worker identity as JSON",
    .plain = "Output tab-separated values without headers"};

}  // namespace vlx::workers
