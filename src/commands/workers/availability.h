// `vlx workers availability`: whether the workspace may use Workers and custom
// blocks, whether the user may create a worker, and the user's membership.
#pragma once

#include <string>

#include "commands/workers/args.h"
#include "commands/workers/setup.h"
#include "error.h"
#include "records/availability.h"

namespace vlx::workers {

Status run_availability(const AvailabilityArgs& args, const CommandContext& ctx);

// The four values on one tab-separated line, the boolean as true or false.
std::string availability_plain_line(const WorkersAvailabilityResponse& availability);

}  // namespace vlx::workers
