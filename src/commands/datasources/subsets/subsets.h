// `vlx datasources subsets`: the Kelt subsets of a synced data source's views (list).
#pragma once

#include "commands/context.h"
#include "commands/datasources/subsets/args.h"
#include "error.h"

namespace vlx::datasources::subsets {

Status run(const Args& args, const CommandContext& ctx);

}  // namespace vlx::datasources::subsets
