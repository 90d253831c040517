// The human block of `vlx workers availability`.
#pragma once

#include <string>

#include "records/availability.h"

namespace vlx::workers {

// Four lines "<label padded to 27> <value>\n"; values as the service names them,
// "yes"/"no" for whether the user can create a worker.
std::string format_workers_availability(const WorkersAvailabilityResponse& availability);

}  // namespace vlx::workers
