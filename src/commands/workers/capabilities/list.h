// `vlx workers capabilities list`: the capabilities a deployed worker declares.
#pragma once

#include "commands/workers/capabilities/args.h"
#include "commands/workers/setup.h"
#include "error.h"
#include "records/capabilities.h"

namespace vlx::workers::capabilities {

Status run_list(const ListArgs& args, const CommandContext& ctx);

// TYPE | KEY, with a DEFINITION ID column when any capability has one, written to standard
// output one capability at a time.
Status write_table(const json::RawList<Capability>& capabilities);

}  // namespace vlx::workers::capabilities
