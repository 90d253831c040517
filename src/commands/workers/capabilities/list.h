// `vlx workers capabilities list`: the capabilities a deployed worker declares.
#pragma once

#include <string>
#include <vector>

#include "commands/workers/capabilities/args.h"
#include "commands/workers/setup.h"
#include "error.h"
#include "records/capabilities.h"

namespace vlx::workers::capabilities {

Status run_list(const ListArgs& args, const CommandContext& ctx);

// TYPE | KEY, with a DEFINITION ID column when any capability has one.
std::string table(const std::vector<Capability>& capabilities);
// The type and key of each capability, one line each.
std::string plain_lines(const std::vector<Capability>& capabilities);

}  // namespace vlx::workers::capabilities
