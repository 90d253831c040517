// `vlx datasources resolve`: the data sources of one database.
#pragma once

#include <span>
#include <string>

#include "commands/datasources/args.h"
#include "commands/shared/data_sources/data_source_ids.h"
#include "error.h"
#include "output.h"

namespace vlx::datasources {

Status run_resolve(const ResolveArgs& args, const CommandContext& ctx);

// The output of one mode; `database_id` as given.
Status print_database_data_sources(std::string_view database_id, std::span<const DatabaseDataSource> sources,
                                   OutputMode mode);

}  // namespace vlx::datasources
