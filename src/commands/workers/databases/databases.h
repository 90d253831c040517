// `vlx workers databases`: the databases a worker's manifest declares and
// their bindings (list); attaching an existing database to a declared key
// (attach) and releasing a binding (detach).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/workers/databases/args.h"
#include "commands/workers/setup.h"
#include "error.h"

namespace vlx::workers::databases {

// The worker and the credentials every subcommand starts with, in this order.
struct DatabasesTarget {
    std::string worker_id;
    ApiCredentials credentials;
};

Result<DatabasesTarget> resolve_target(const std::optional<std::string>& worker_id, const CommandContext& ctx);

// The data source of the database named on the command line.
Result<std::string> resolve_data_source(std::string_view database, const CommandContext& ctx);

// The link of a bound data source: "<base URL>/ds/<collection ID>".
std::string data_source_url(std::string_view base_url, std::string_view collection_id);

Status run(const Args& command, const CommandContext& ctx);

}  // namespace vlx::workers::databases
