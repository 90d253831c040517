// `vlx workers get`: one worker as a block of labelled lines, a plain line or JSON.
#pragma once

#include <string>

#include "commands/workers/args.h"
#include "commands/workers/setup.h"
#include "error.h"
#include "records/workers.h"

namespace vlx::workers {

Status run_get(const GetArgs& args, const CommandContext& ctx);

// Six lines, each a label padded to 13 columns and the value made safe to show.
std::string worker_details(const Worker& worker);
// workerId, name, spaceId, createdAt, updatedAt, updatedByName or "-".
std::string worker_plain_line(const Worker& worker);

}  // namespace vlx::workers
