// `vlx datasources resolve`: the data sources of one database.
#pragma once

#include <string>

#include "commands/datasources/args.h"
#include "commands/shared/data_sources/data_source_ids.h"
#include "error.h"
#include "output.h"

namespace vlx::datasources {

Status run_resolve(const ResolveArgs& args, const CommandContext& ctx);

// The output of one mode; `database_id` as given.
// Each data source is decoded where it is printed: the JSON text and plain lines are written as
// they are made, the table measured first and then written.
Status print_database_data_sources(std::string_view database_id, const json::SentList<DatabaseDataSource>& sources,
                                   OutputMode mode);

}  // namespace vlx::datasources
